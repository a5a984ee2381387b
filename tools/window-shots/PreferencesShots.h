#pragma once

#include <QString>

#include <functional>

class QPixmap;

// The preference window on each of its tabs, with a few remembered folders and ignored entries,
// and the ignore list with an entry being edited.
void preferencesShots(
    const QString& suffix, const std::function<void(const QPixmap&, const QString&)>& save);
