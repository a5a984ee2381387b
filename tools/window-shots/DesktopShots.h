#pragma once

#include <QString>

#include <functional>

class QPixmap;

// The states where the window meets the desktop, each in a new window: the location pop-up
// offering the file manager's front window, a search whose every find lies in a system folder
// (the progress line says how many were not shown), and the Share submenu when the desktop has
// no way of sharing.
void desktopShots(
    const QString& suffix, const std::function<void(const QPixmap&, const QString&)>& save);
