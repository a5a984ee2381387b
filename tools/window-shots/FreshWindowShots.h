#pragma once

#include <QString>

#include <functional>

class QPixmap;

// The states a user meets in the first minutes, each in a new window so that no earlier state
// hides them: the first search with one and with two results, a card selected and the window
// resized; a context menu opened from the keyboard; Return pressed right after typing; a search
// stopped with Escape; words no command knows; recognised and unknown command words together.
void freshWindowShots(
    const QString& suffix, const std::function<void(const QPixmap&, const QString&)>& save);
