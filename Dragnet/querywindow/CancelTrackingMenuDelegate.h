#pragma once

#include <QMenu>
#include <QObject>

namespace trawler {

// Turns a one-item menu into a button: when the menu is about to open, its first item is
// performed at once and the menu is closed again before it is drawn.
class CancelTrackingMenuDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void becomeDelegateOf(QMenu* menu);
    void menuWillOpen(QMenu* menu);
};

} // namespace trawler
