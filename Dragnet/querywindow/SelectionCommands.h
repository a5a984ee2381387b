#pragma once

#include "Dragnet/querywindow/URLServicesRequestor.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace trawler {

class QueryWindowMenuBar;
class UINode;

// What the selection commands need of their window; each part is asked when a command runs.
struct SelectionProvider {
    // The rows the commands act on, in order (the window's `relevantItems`).
    std::function<std::vector<std::shared_ptr<UINode>>()> relevantItems;
    // Drops the rows with these paths from the window's result views.
    std::function<void(const std::vector<std::string>& paths)> removeRows;
    // Shows the preview of the selected results, or hides it.
    std::function<void()> showQuickLookPanel;
    // The window the alerts belong to; may give nothing.
    std::function<QWidget*()> window;
};

// The commands that act on the results the user picked in a query window (open, show in the
// file manager, properties, Trash, copy the paths, preview) and the validation of the menu
// items that run them. It knows the window only through its `SelectionProvider`, so that it
// works, and is tested, without one. GUI thread only.
class SelectionCommands : public QObject {
    Q_OBJECT
public:
    // Marks a menu item outside the selection-commands menu that acts on the selection.
    static constexpr int selectionTag = 1000;

    explicit SelectionCommands(SelectionProvider provider, QObject* parent = nullptr);

    // The menu of the selection commands (the results' context menu) and its Share submenu,
    // given by the window's menu bar before the view appears.
    void setMenus(QMenu* commands, QMenu* sharing);
    QMenu* selectionCommandsMenu() const { return commandsMenu; }
    QMenu* selectionCommandsSharingSubMenu() const { return sharingSubMenu; }

    // The commands. Each reads the relevant items once and handles them in order.
    void showQuickLookPanelAction();
    void openAction();
    void copyPathAction();
    void moveToTrashAction();
    void showInFinderAction();
    void getInfoAction();

    // Whether a menu item that runs one of the commands may be chosen now: not while nothing is
    // relevant, when it is an item of the selection-commands menu or carries `selectionTag`
    // (PopupButtonMenuCopier::tagProperty).
    bool validateMenuItem(const QAction* item) const;
    // Connects the menu bar's selection items to the commands, and Delete, where it is pressed
    // inside one of `resultAreas`, to Move to Trash.
    void connectSelectionCommands(
        QueryWindowMenuBar& menus, const std::vector<QWidget*>& resultAreas);
    // Adds an item to those whose enabled state follows `validateMenuItem`.
    void answerMenuItem(QAction* item);
    // Validates every answered item again; the relevant items are read once, when an item asks.
    void validateMenuItems();
    // The same, when the caller knows already whether anything is relevant.
    void validateMenuItems(bool anythingRelevant);

    // Who hands the window's selection to another application: the first relevant item as a
    // file URL, when the file-URL type is asked for and something is relevant.
    std::optional<URLServicesRequestor> validRequestor(
        const QString& sendType, const QString& returnType) const;

private:
    void validateMenuItems(const std::function<bool()>& anythingRelevant);
    bool validateMenuItem(const QAction* item, const std::function<bool()>& anythingRelevant) const;
    void showTrashFailures(const QStringList& failures);

    SelectionProvider provider;
    QPointer<QMenu> commandsMenu;
    QPointer<QMenu> sharingSubMenu;
    std::vector<QPointer<QAction>> answeredMenuItems;
};

} // namespace trawler
