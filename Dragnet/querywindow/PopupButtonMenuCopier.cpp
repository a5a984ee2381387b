#include "Dragnet/querywindow/PopupButtonMenuCopier.h"

#include <QAction>

namespace trawler {

void PopupButtonMenuCopier::becomeDelegateOf(QMenu* menu)
{
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
}

void PopupButtonMenuCopier::menuNeedsUpdate(QMenu* menu)
{
    // A tool button's menu has no title item of its own, so everything in it is an old copy.
    const auto old = menu->actions();
    for (QAction* action : old) {
        menu->removeAction(action);
        if (action->parent() == menu)
            action->deleteLater();
    }

    const bool enabled = delegate && !delegate->relevantItems().empty();
    if (!menuToCopy)
        return;
    for (QAction* source : menuToCopy->actions()) {
        if (source->isSeparator() || source->text().isEmpty()) {
            menu->addSeparator();
            continue;
        }
        if (source->menu())
            continue;
        auto* copy = new QAction(source->text(), menu);
        // The copy shows the shortcut; the window's own item answers it, or the key would be
        // ambiguous while a copy exists.
        copy->setShortcut(source->shortcut());
        copy->setShortcutContext(Qt::WidgetShortcut);
        copy->setProperty(tagProperty, source->property(tagProperty));
        copy->setData(source->data());
        copy->setEnabled(enabled);
        connect(copy, &QAction::triggered, source, [source] { source->trigger(); });
        menu->addAction(copy);
    }
}

} // namespace trawler
