/*
 * Mirrors the stored query history into the registered menus and sends a chosen query back to the
 * key window's search. A history notice leads to `historyChanged()`, which drops destroyed menus
 * and rebuilds the rest from one reading of the store. Items are told apart by position: the first
 * is the clear command, and whatever lies beyond `fixedItemCount` is replaced on each rebuild. A
 * menu must therefore have its two fixed items before it is added.
 */
#include "Dragnet/app/HistoryMenuController.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/store/History.h"
#include "Platform/foundation/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace trawler {

HistoryMenuController::HistoryMenuController(QObject* parent)
    : QObject(parent)
    , keyWindow([] { return QApplication::activeWindow(); })
{
    setObjectName(QStringLiteral("HistoryMenuController"));
}

HistoryMenuController::~HistoryMenuController()
{
    for (const auto token : observers)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// Without defaults the history counts as off.
bool HistoryMenuController::historyEnabled()
{
    const auto defaults = platform::UserDefaults::standard();
    return defaults && defaults->boolForKey(History::historyEnabledKey);
}

// Meant to be called once: a second call would register both observers again. They hold a guarded
// pointer, and the destructor removes them by token.
void HistoryMenuController::awakeFromNib()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    QPointer<HistoryMenuController> self(this);
    observers.push_back(center.addObserver(History::HistoryChanged, [self](const auto&) {
        if (self)
            self->historyChanged();
    }));
    historyChanged();
    observers.push_back(
        center.addObserver(PreferencesKeys::PreferencesDidChangeNotification, [self](const auto&) {
            if (!self || historyEnabled())
                return;
            // Switched off: what was kept goes too (the store's notice rebuilds the menus).
            History::clear();
            // Brings up the disabled hint even when clearing an already empty history announces
            // nothing.
            self->historyChanged();
        }));
}

// Lengths are in UTF-16 units, and the ellipsis takes one of the 60. A query of 100 units keeps 29
// at the head and 30 at the tail: 29 + 1 + 30 = 60. If both cuts would split a surrogate pair, 28
// + 1 + 29 = 58 remain.
QString HistoryMenuController::shownTitle(const QString& query)
{
    if (query.size() <= longestTitle)
        return query;
    qsizetype head = (longestTitle - 1) / 2;
    qsizetype tail = longestTitle - 1 - head;
    // Never half a character: a surrogate pair stays whole or goes whole.
    if (query[head - 1].isHighSurrogate())
        --head;
    if (query[query.size() - tail].isLowSurrogate())
        --tail;
    return query.left(head) + QChar(0x2026) + query.right(tail);
}

void HistoryMenuController::addHistoryMenu(QMenu* menu)
{
    if (!menu)
        return;
    // Registered before the first validation below, because `validateMenuItem()` recognises a
    // clear item by looking through this list.
    historyMenus.emplace_back(menu);
    // The shortened titles show the whole query as their tool tip.
    menu->setToolTipsVisible(true);
    const QList<QAction*> fixed = menu->actions();
    if (!fixed.isEmpty()) {
        QAction* clear = fixed.constFirst();
        connect(clear, &QAction::triggered, this, &HistoryMenuController::clearAction);
        clear->setEnabled(validateMenuItem(clear));
    }
    // Menus have no validation of their own: each item is asked when the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, guarded = QPointer<QMenu>(menu)] {
        if (!guarded)
            return;
        for (QAction* item : guarded->actions()) {
            // The hint is passed over because `validateMenuItem()` answers true for anything but a
            // first item and would enable it.
            if (!item->isSeparator() && item->property("historyHint").isNull())
                item->setEnabled(validateMenuItem(item));
        }
    });
    rebuild(menu, historyEnabled(), History::queries());
}

void HistoryMenuController::historyChanged()
{
    std::erase_if(historyMenus, [](const QPointer<QMenu>& menu) { return menu.isNull(); });
    const bool enabled = historyEnabled();
    const QStringList queries = enabled ? History::queries() : QStringList();
    for (const QPointer<QMenu>& menu : historyMenus)
        rebuild(menu, enabled, queries);
}

void HistoryMenuController::rebuild(QMenu* menu, bool enabled, const QStringList& queries)
{
    // Removes from the end until the two fixed items are left: a menu of 7 loses 5. An action is
    // deleted only when this menu is its parent; one owned elsewhere is merely taken out.
    while (menu->actions().size() > fixedItemCount) {
        QAction* last = menu->actions().constLast();
        menu->removeAction(last);
        if (last->parent() == menu)
            delete last;
    }
    if (!enabled) {
        QAction* hint = menu->addAction(disabledHint);
        hint->setProperty("historyHint", true);
        hint->setEnabled(false);
        return;
    }
    // However many the caller hands over, the menu stays as long as the history may be.
    for (const QString& query : queries.mid(0, History::maxHistoryItems)) {
        // Shown as stored, shortened when long: no "&" may turn into a mnemonic.
        QString title = shownTitle(query);
        // Done after shortening, so the doubled signs do not count towards the 60 and no cut can
        // separate them. "R&D" becomes "R&&D", which the menu shows as "R&D"; the item's data
        // keeps the query unescaped and whole.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu->addAction(title);
        item->setData(query);
        if (query.size() > longestTitle)
            item->setToolTip(query);
        connect(item, &QAction::triggered, this, [this, item] { historyMenuItemAction(item); });
    }
}

// Compares with the first action of each living menu, so one check serves the clear items of all
// registered windows.
bool HistoryMenuController::validateMenuItem(QAction* item) const
{
    for (const QPointer<QMenu>& menu : historyMenus) {
        if (menu && !menu->actions().isEmpty() && menu->actions().constFirst() == item)
            return historyEnabled();
    }
    return true;
}

void HistoryMenuController::clearAction() { History::clear(); }

// Does nothing when the key window has no query controller or content controller. The type check
// turns away actions that carry no query, such as the hint, which would otherwise start a search
// for empty text.
void HistoryMenuController::historyMenuItemAction(QAction* sender)
{
    auto* window = QueryWindowController::controllerOf(keyWindow ? keyWindow() : nullptr);
    if (!window || !window->windowContentController)
        return;
    if (!sender || sender->data().metaType() != QMetaType::fromType<QString>())
        return;
    window->windowContentController->changeCurrentSearchTextAndSearch(sender->data().toString());
}

} // namespace trawler
