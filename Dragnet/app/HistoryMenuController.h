#pragma once

#include "Platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace trawler {

// Fills the History menu of every query window with the queries searched, newest first, and runs
// a chosen one again in the key query window. Each menu starts with two fixed items (Clear
// History and a separator) that stay as they are. While history is off the menus show a disabled
// hint instead, and every preferences change empties the stored history. One for the process;
// GUI thread only.
class HistoryMenuController : public QObject {
    Q_OBJECT
public:
    static inline const QString disabledHint
        = QStringLiteral("To enable: Preferences -> General -> Keep History");
    static constexpr int fixedItemCount = 2;
    // A longer query is shown shortened in the middle to this many characters (its item's tool
    // tip holds it whole): the menu never grows as wide as the screen.
    static constexpr qsizetype longestTitle = 60;
    // The query as its item shows it.
    static QString shownTitle(const QString& query);

    explicit HistoryMenuController(QObject* parent = nullptr);
    ~HistoryMenuController() override;

    // Observes the history and the preferences, and fills the menus at once.
    void awakeFromNib();
    // Takes a window's History menu (its two fixed items in place): its first item empties the
    // history, and the menu is kept filled from now on.
    void addHistoryMenu(QMenu* menu);

    // Rebuilds everything below the fixed items of every menu.
    void historyChanged();
    // Enabled: the first item only while history is on, every other item always.
    bool validateMenuItem(QAction* item) const;
    void clearAction();
    // Puts the item's query into the key query window and searches.
    void historyMenuItemAction(QAction* sender);

    std::vector<QPointer<QMenu>> historyMenus;
    // The application's key window (tests put their own).
    std::function<QWidget*()> keyWindow;

private:
    void rebuild(QMenu* menu, bool enabled, const QStringList& queries);
    static bool historyEnabled();

    std::vector<platform::NotificationCenter::Token> observers;
};

} // namespace trawler
