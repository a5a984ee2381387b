#pragma once

#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace trawler {

// Fills a query window's Share menus, each time one is about to open, with the desktop's ways
// of sharing the first result the window's commands act on, and shares that result when one is
// chosen. A top-level menu keeps its first item; a submenu is filled from empty. When the desktop
// offers no way for that result, a disabled item says why. GUI thread only.
class SharingMenuController : public QObject {
    Q_OBJECT
public:
    explicit SharingMenuController(QObject* parent = nullptr);

    void becomeDelegateOf(QMenu* menu);
    // Refills the menu.
    void menuNeedsUpdate(QMenu* menu);
    // Shares the first relevant item, as it is at the moment of the choice.
    void selectSharingServiceAction(QAction* sender);

    WeakContentController delegate;
    // Shows a failure (a modal alert; tests put their own).
    std::function<void(const QString& message)> showAlert;

private:
    std::optional<QUrl> firstRelevantFile() const;
};

} // namespace trawler
