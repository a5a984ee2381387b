// The selection commands of a query window and the validation of their menu items.
#include "Dragnet/core/Logger.h"
#include "Dragnet/querywindow/PopupButtonMenuCopier.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"
#include "Platform/desktop/Clipboard.h"
#include "Platform/desktop/FileViewer.h"
#include "Platform/desktop/Trash.h"
#include "Toolbelt/widgets/AppKitExtensions.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>

#include <optional>

namespace trawler {

namespace {
    // The text after the last slash, for messages: "/a/b.txt" gives "b.txt", a path without a
    // slash comes back whole, and one that ends in a slash gives an empty text.
    QString nameOf(const std::string& path)
    {
        const std::string::size_type slash = path.find_last_of('/');
        return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
    }
} // namespace

// Pairs each menu action with its command and passes it through `answerMenuItem`, so that the
// action has a right enabled state at once and joins every later validation pass.
void QueryWindowContentController::connectSelectionCommands(QueryWindowMenuBar& menus)
{
    const std::pair<QAction*, void (QueryWindowContentController::*)()> commands[] = {
        { menus.openAction, &QueryWindowContentController::openAction },
        { menus.showInFileManagerAction, &QueryWindowContentController::showInFinderAction },
        { menus.propertiesAction, &QueryWindowContentController::getInfoAction },
        { menus.moveToTrashAction, &QueryWindowContentController::moveToTrashAction },
        { menus.copyPathAction, &QueryWindowContentController::copyPathAction },
        { menus.previewAction, &QueryWindowContentController::showQuickLookPanelAction },
    };
    for (const auto& [item, command] : commands) {
        // The member pointer is copied into the lambda, because the `commands` array it comes from
        // is gone once this method returns.
        connect(item, &QAction::triggered, this, [this, command = command] { (this->*command)(); });
        answerMenuItem(item);
    }

    // Delete moves to the Trash only where the results are: anywhere else it edits text.
    for (QWidget* area : { resultsOutlineViewContainer_, resultsCollectionContainer_ }) {
        // The shortcut works while the area or a widget inside it has the focus. It triggers the
        // menu's action instead of calling the command, so key and menu take the same path.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), area);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, menus.moveToTrashAction, &QAction::trigger);
    }

    // A right click makes the clicked row relevant while its menu is open.
    if (QMenu* menu = selectionCommandsMenu_) {
        connect(menu, &QMenu::aboutToShow, this, [this] { validateSelectionCommands(); });
        // The signal comes before the menu has gone, so the new validation waits for the next turn
        // of the event loop. Done at once, it could still count the clicked row as relevant.
        connect(menu, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { validateSelectionCommands(); }); });
    }
}

// Keeps the item for later passes and sets its state now. The list holds guarded pointers, so an
// item may be deleted elsewhere without being taken off the list first.
void QueryWindowContentController::answerMenuItem(QAction* item)
{
    answeredMenuItems.emplace_back(item);
    item->setEnabled(validateMenuItem(item));
}

// For a single item: the relevant items are read afresh on each call. A pass over many items uses
// the overload below, with an answer they share.
bool QueryWindowContentController::validateMenuItem(const QAction* item) const
{
    return validateMenuItem(item, [this] { return !relevantItems().empty(); });
}

// An item depends on the selection if it sits in the selection menu or carries `selectionTag` in
// its tag property. Any other item is enabled without `anythingRelevant` being called, which keeps
// the costlier question for those that need it.
bool QueryWindowContentController::validateMenuItem(
    const QAction* item, const std::function<bool()>& anythingRelevant) const
{
    const bool inSelectionMenu
        = selectionCommandsMenu_ && item->associatedObjects().contains(selectionCommandsMenu_);
    const bool actsOnSelection
        = item->property(PopupButtonMenuCopier::tagProperty).toInt() == selectionTag;
    if (inSelectionMenu || actsOnSelection)
        return anythingRelevant();
    return true;
}

void QueryWindowContentController::validateSelectionCommands()
{
    // The relevant items are read once for the whole pass, and only when an item asks.
    std::optional<bool> relevant;
    // The first item that asks fills `relevant`, and the others get the stored answer: with six
    // such items, `relevantItems()` runs once, not six times. Capturing by reference works because
    // the pass ends before this method returns.
    validateSelectionCommands([&] {
        if (!relevant)
            relevant = !relevantItems().empty();
        return *relevant;
    });
}

void QueryWindowContentController::validateSelectionCommands(
    const std::function<bool()>& anythingRelevant)
{
    // Deleted items have to go first, since the loop below uses each pointer without testing it.
    std::erase_if(answeredMenuItems, [](const QPointer<QAction>& item) { return item.isNull(); });
    for (const QPointer<QAction>& item : answeredMenuItems)
        item->setEnabled(validateMenuItem(item, anythingRelevant));
}

// Works through the list as it was when the command began; with nothing relevant it does nothing.
void QueryWindowContentController::openAction()
{
    for (const auto& node : relevantItems())
        node->openAction();
}

void QueryWindowContentController::copyPathAction()
{
    Logger::LogFunc();
    QString text;
    std::vector<std::string> paths;
    for (const auto& node : relevantItems()) {
        // The line break goes in front of every path but the first, so "/a/x" and "/a/y" become
        // two lines with no empty line at the end.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromStdString(node->path());
        paths.push_back(node->path());
    }
    // Pasted into a file manager, the same items arrive as files, with their exact names.
    platform::clipboard()->setMimeData(platform::copiedFiles(paths, text));
}

// Tries every relevant item even after one fails, sorting them into moved paths and failure lines.
// With three items of which the second fails, two rows leave the results and the alert names one
// item.
void QueryWindowContentController::moveToTrashAction()
{
    std::vector<std::string> moved;
    QStringList failures;
    const auto trash = platform::trash();
    for (const auto& node : relevantItems()) {
        // A result that tests true is an error; an empty one means that the item was moved.
        if (const auto error = trash->moveToTrash(node->path()))
            failures.append(
                QStringLiteral("\u201C%1\u201D: %2")
                    .arg(nameOf(node->path()), QString::fromStdString(error->description)));
        else
            moved.push_back(node->path());
    }
    // Only what is in the Trash leaves the results: a row whose file stayed stays too.
    if (!moved.empty()) {
        // Both result views drop the paths, whichever is in front, so that switching areas doesn't
        // bring back a row whose file has gone.
        resultsOutlineViewVC_->removeItemsFromResultsWithPaths(moved);
        resultsCollectionVC_->removeItemsFromResultsWithPaths(moved);
    }
    if (!failures.isEmpty())
        showTrashFailures(failures);
}

// Expects at least one failure. The headline gives the count, and the details hold one line for
// each item with its name and the reason.
void QueryWindowContentController::showTrashFailures(const QStringList& failures)
{
    const QString message = failures.size() == 1
        ? QStringLiteral("An item could not be moved to the Trash.")
        : QStringLiteral("%1 items could not be moved to the Trash.").arg(failures.size());
    std::unique_ptr<QMessageBox> box = toolbelt::alert(message, QStringLiteral("OK"), std::nullopt,
        std::nullopt, failures.join(QLatin1Char('\n')));
    box->setObjectName(QStringLiteral("trashFailureAlert"));
    // The flags are passed along because `setParent` with a parent alone clears the window flags,
    // which would make the box an embedded child of the window instead of a dialog.
    box->setParent(window(), box->windowFlags());
    // Closing the box deletes it. This has to be set because `release()` below takes it away from
    // the `unique_ptr`.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Not exec(): the window goes on while the alert is up.
    box.release()->open();
}

// Asks the viewer once for each item, with a list of one, instead of handing over all items
// together. `getInfoAction` does the same for properties.
void QueryWindowContentController::showInFinderAction()
{
    const auto viewer = platform::fileViewer();
    for (const auto& node : relevantItems())
        viewer->showItems({ node->path() });
}

void QueryWindowContentController::getInfoAction()
{
    const auto viewer = platform::fileViewer();
    for (const auto& node : relevantItems())
        viewer->showItemProperties({ node->path() });
}

} // namespace trawler
