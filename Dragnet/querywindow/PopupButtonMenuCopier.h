#pragma once

#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

namespace trawler {

// Fills the menu of a window's action button, each time it is about to open, with a fresh copy
// of another menu (the selection commands), enabled only when the window has something to act
// on. A copy triggers its source action, so the source's own enabled state still applies.
class PopupButtonMenuCopier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Refills `menu` whenever it is about to show.
    void becomeDelegateOf(QMenu* menu);
    void menuNeedsUpdate(QMenu* menu);

    QPointer<QMenu> menuToCopy;
    WeakContentController delegate;

    // The property under which an action carries its tag, copied with the action.
    static constexpr const char* tagProperty = "tag";
};

} // namespace trawler
