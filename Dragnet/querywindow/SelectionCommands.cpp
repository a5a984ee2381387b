/*
 * Carries out the window's selection commands and keeps the enabled state of their menu items in
 * step with the selection. Each menu action is wired to a member function, which asks the provider
 * for the relevant rows at that moment, so no selection is stored here and none can go stale.
 * Validation takes the question "is anything relevant?" as a callable, so one answer can serve a
 * whole pass over the items. The menus have to be set before the commands are connected, because
 * connecting reads the commands menu.
 */
#include "Dragnet/querywindow/SelectionCommands.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/querywindow/PopupButtonMenuCopier.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/results/UINode.h"
#include "Platform/desktop/Clipboard.h"
#include "Platform/desktop/FileViewer.h"
#include "Platform/desktop/Trash.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Toolbelt/widgets/AppKitExtensions.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QShortcut>

namespace trawler {

namespace {
    QString nameOf(const std::string& path)
    {
        // The name is what follows the last slash: "/home/docs/a.txt" gives "a.txt", and a path
        // without a slash is returned whole.
        const std::string::size_type slash = path.find_last_of('/');
        return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
    }
} // namespace

SelectionCommands::SelectionCommands(SelectionProvider provider, QObject* parent)
    : QObject(parent)
    , provider(std::move(provider))
{
}

void SelectionCommands::setMenus(QMenu* commands, QMenu* sharing)
{
    commandsMenu = commands;
    sharingSubMenu = sharing;
}

void SelectionCommands::connectSelectionCommands(
    QueryWindowMenuBar& menus, const std::vector<QWidget*>& resultAreas)
{
    const std::pair<QAction*, void (SelectionCommands::*)()> commands[] = {
        { menus.openAction, &SelectionCommands::openAction },
        { menus.showInFileManagerAction, &SelectionCommands::showInFinderAction },
        { menus.propertiesAction, &SelectionCommands::getInfoAction },
        { menus.moveToTrashAction, &SelectionCommands::moveToTrashAction },
        { menus.copyPathAction, &SelectionCommands::copyPathAction },
        { menus.previewAction, &SelectionCommands::showQuickLookPanelAction },
    };
    for (const auto& [item, command] : commands) {
        // The member pointer is copied into the lambda because the table it comes from is local
        // and gone when the action fires.
        connect(item, &QAction::triggered, this, [this, command = command] { (this->*command)(); });
        answerMenuItem(item);
    }

    // Delete moves to the Trash only where the results are: anywhere else it edits text.
    for (QWidget* area : resultAreas) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), area);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Goes through the action instead of calling the command, so Delete does nothing while the
        // menu item is disabled.
        connect(shortcut, &QShortcut::activated, menus.moveToTrashAction, &QAction::trigger);
    }

    // A right click makes the clicked row relevant while its menu is open.
    if (QMenu* menu = commandsMenu) {
        connect(menu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
        // Queued because Qt hides a menu before it triggers the chosen action: validating right
        // here could disable that action before it runs.
        connect(menu, &QMenu::aboutToHide, this,
            [this] { platform::queueCall(this, [this] { validateMenuItems(); }); });
    }
}

void SelectionCommands::answerMenuItem(QAction* item)
{
    // Held as a QPointer, so an action deleted elsewhere turns null and is dropped at the next
    // validation.
    answeredMenuItems.emplace_back(item);
    item->setEnabled(validateMenuItem(item));
}

bool SelectionCommands::validateMenuItem(const QAction* item) const
{
    return validateMenuItem(item, [this] { return !provider.relevantItems().empty(); });
}

bool SelectionCommands::validateMenuItem(
    const QAction* item, const std::function<bool()>& anythingRelevant) const
{
    const bool inSelectionMenu = commandsMenu && item->associatedObjects().contains(commandsMenu);
    // An item without the property yields 0, which differs from the tag, so untagged items outside
    // the menu stay enabled.
    const bool actsOnSelection
        = item->property(PopupButtonMenuCopier::tagProperty).toInt() == selectionTag;
    if (inSelectionMenu || actsOnSelection)
        return anythingRelevant();
    return true;
}

void SelectionCommands::validateMenuItems()
{
    // Filled by the first item that asks and reused for the rest; if none asks, the provider is
    // not called at all.
    std::optional<bool> relevant;
    validateMenuItems([&] {
        if (!relevant)
            relevant = !provider.relevantItems().empty();
        return *relevant;
    });
}

void SelectionCommands::validateMenuItems(bool anythingRelevant)
{
    validateMenuItems([anythingRelevant] { return anythingRelevant; });
}

void SelectionCommands::validateMenuItems(const std::function<bool()>& anythingRelevant)
{
    // Deleted actions have to go first, since the loop below dereferences every entry.
    std::erase_if(answeredMenuItems, [](const QPointer<QAction>& item) { return item.isNull(); });
    for (const QPointer<QAction>& item : answeredMenuItems)
        item->setEnabled(validateMenuItem(item, anythingRelevant));
}

void SelectionCommands::showQuickLookPanelAction() { provider.showQuickLookPanel(); }

void SelectionCommands::openAction()
{
    for (const auto& node : provider.relevantItems())
        node->openAction();
}

void SelectionCommands::copyPathAction()
{
    Logger::LogFunc();
    QString text;
    std::vector<std::string> paths;
    for (const auto& node : provider.relevantItems()) {
        // The separator goes before each path but the first, so two paths give one line break and
        // none trails.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromStdString(node->path());
        paths.push_back(node->path());
    }
    // Pasted into a file manager, the same items arrive as files, with their exact names.
    platform::clipboard()->setMimeData(platform::copiedFiles(paths, text));
}

void SelectionCommands::moveToTrashAction()
{
    // A failure does not end the loop: if the second of three items fails, the first and third are
    // in `moved` and `failures` has one line. Rows are removed only after the loop.
    std::vector<std::string> moved;
    QStringList failures;
    const auto trash = platform::trash();
    for (const auto& node : provider.relevantItems()) {
        if (const auto error = trash->moveToTrash(node->path()))
            failures.append(
                QStringLiteral("\u201C%1\u201D: %2")
                    .arg(nameOf(node->path()), QString::fromStdString(error->description)));
        else
            moved.push_back(node->path());
    }
    // Only what is in the Trash leaves the results: a row whose file stayed stays too.
    if (!moved.empty())
        provider.removeRows(moved);
    if (!failures.isEmpty())
        showTrashFailures(failures);
}

void SelectionCommands::showTrashFailures(const QStringList& failures)
{
    const QString message = failures.size() == 1
        ? QStringLiteral("An item could not be moved to the Trash.")
        : QStringLiteral("%1 items could not be moved to the Trash.").arg(failures.size());
    std::unique_ptr<QMessageBox> box = toolbelt::alert(message, QStringLiteral("OK"), std::nullopt,
        std::nullopt, failures.join(QLatin1Char('\n')));
    box->setObjectName(QStringLiteral("trashFailureAlert"));
    // The flags are passed along because setting a parent without them would turn the dialog into
    // a plain child widget. Without a window it stays a top-level box.
    if (QWidget* window = provider.window())
        box->setParent(window, box->windowFlags());
    // Qt deletes the box when it closes, which is why the unique pointer gives it up below;
    // otherwise it would be destroyed on return, while still open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Not exec(): the window goes on while the alert is up.
    box.release()->open();
}

void SelectionCommands::showInFinderAction()
{
    const auto viewer = platform::fileViewer();
    for (const auto& node : provider.relevantItems())
        viewer->showItems({ node->path() });
}

void SelectionCommands::getInfoAction()
{
    const auto viewer = platform::fileViewer();
    for (const auto& node : provider.relevantItems())
        viewer->showItemProperties({ node->path() });
}

std::optional<URLServicesRequestor> SelectionCommands::validRequestor(
    const QString& sendType, const QString&) const
{
    if (sendType != URLServicesRequestor::fileURLType())
        return std::nullopt;
    // Read once, so the emptiness check and the first item come from the same list.
    const auto items = provider.relevantItems();
    if (items.empty())
        return std::nullopt;
    return URLServicesRequestor({ items.front()->path() });
}

} // namespace trawler
