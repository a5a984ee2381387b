#include "Dragnet/querywindow/CancelTrackingMenuDelegate.h"
#include "Platform/dispatch/QueuedCall.h"

#include <QAction>

namespace trawler {

void CancelTrackingMenuDelegate::becomeDelegateOf(QMenu* menu)
{
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuWillOpen(menu); });
}

void CancelTrackingMenuDelegate::menuWillOpen(QMenu* menu)
{
    const auto actions = menu->actions();
    if (!actions.isEmpty())
        actions.first()->trigger();
    // The menu is being shown by the caller of this notice; closing it now would be undone.
    platform::queueCall(menu, [menu] { menu->close(); });
}

} // namespace trawler
