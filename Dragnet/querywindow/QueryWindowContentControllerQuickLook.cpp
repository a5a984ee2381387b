// How a query window answers the preview panel and hands its selection to other applications.
#include "Dragnet/querywindow/CancelTrackingMenuDelegate.h"
#include "Dragnet/querywindow/PopupButtonMenuCopier.h"
#include "Dragnet/querywindow/PreviewPanel.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace trawler {

namespace {
    // The selected rows of the area in front: the cards if they show, otherwise the list. The
    // count and the items of the preview both come from here, so their indexes refer to the same
    // order.
    std::vector<std::shared_ptr<UINode>> previewRows(const QueryWindowContentController& window)
    {
        if (!window.cardsAreShown())
            return window.resultsOutlineViewVC()->allResultsOutlineViewSelections();
        return window.resultsCollectionVC()->selectedItems();
    }
} // namespace

// Works as a toggle: a visible panel is hidden, otherwise it comes to the front for this window.
// The signal goes out in both cases.
void QueryWindowContentController::showQuickLookPanel()
{
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    if (panel->isVisible())
        panel->orderOut();
    else
        panel->makeKeyAndOrderFront(this);
    Q_EMIT quickLookPanelRequested();
}

void QueryWindowContentController::connectQuickLookButton(QMenu* menu)
{
    if (!menu || menu->actions().isEmpty())
        return;
    // The button is the face of the window's one-item Quick Look menu: pressed, the menu
    // performs its item at once without showing, and the button is enabled as that item is,
    // only while something is selected.
    QAction* preview = menu->actions().constFirst();
    // The tag has to be set before `answerMenuItem`, which reads it to decide that this item
    // depends on the selection.
    preview->setProperty(PopupButtonMenuCopier::tagProperty, selectionTag);
    const auto follow = [this, preview] { quickLookButton_->setEnabled(preview->isEnabled()); };
    connect(preview, &QAction::changed, quickLookButton_, follow);
    answerMenuItem(preview);
    // `changed` is emitted only when the item's state really changes, so the button copies the
    // starting state once by hand.
    follow();
    connect(quickLookButton_, &QToolButton::clicked, menu,
        [this, menu] { cancelTrackingMenuDelegate_->menuWillOpen(menu); });
}

PreviewPanel* QueryWindowContentController::quicklookPanel() const { return quicklookPanel_; }

// Takes control whatever the state of the window; with nothing selected, the panel is simply told
// that there are zero items.
bool QueryWindowContentController::acceptsPreviewPanelControl(PreviewPanel*) { return true; }

// From here on the panel puts its questions to this window: keys arrive in `handle`, and items are
// read through `numberOfPreviewItems` and `previewItemAt`.
void QueryWindowContentController::beginPreviewPanelControl(PreviewPanel* panel)
{
    quicklookPanel_ = panel;
    panel->setDelegate(this);
    panel->setDataSource(this);
}

void QueryWindowContentController::endPreviewPanelControl(PreviewPanel*)
{
    quicklookPanel_ = nullptr;
}

int QueryWindowContentController::numberOfPreviewItems(PreviewPanel*)
{
    return static_cast<int>(previewRows(*this).size());
}

std::optional<PreviewItem> QueryWindowContentController::previewItemAt(PreviewPanel*, int index)
{
    const auto rows = previewRows(*this);
    // The rows are read anew on each call, so the selection may have shrunk since the panel asked
    // for the count. With three rows, 0 to 2 give an item and 3 gives none. A negative index is
    // caught before the cast would turn it into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size())
        return std::nullopt;
    const auto& row = rows[static_cast<std::size_t>(index)];
    return PreviewItem { row->path(), row->fileURL() };
}

// Key presses made in the panel go to the result view in front, so the selection can be moved from
// there. Every event is answered with true, including those that do nothing here.
bool QueryWindowContentController::handle(PreviewPanel* panel, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return true;
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (cardsAreShown())
        resultsCollectionVC_->passKeyPress(key);
    else
        resultsOutlineViewVC_->passKeyPress(key);
    // Comes after the key was passed on, so that the panel reads the selection the key has left.
    panel->reloadData();
    return true;
}

// Offers something only for the file URL type and when an item is relevant; of several relevant
// items, just the first is handed over.
std::optional<URLServicesRequestor> QueryWindowContentController::validRequestor(
    const QString& sendType, const QString&) const
{
    if (sendType != URLServicesRequestor::fileURLType())
        return std::nullopt;
    const auto items = relevantItems();
    if (items.empty())
        return std::nullopt;
    return URLServicesRequestor({ items.front()->path() });
}

// `ActivationChange` arrives on losing activation as well as on gaining it, hence the test for the
// active window. The panel is fetched only if one exists already.
void QueryWindowContentController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The panel follows the query window in front, as the selection it shows does.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()
        && PreviewPanel::sharedPreviewPanelExists())
        PreviewPanel::sharedPreviewPanel()->updateController(this);
}

} // namespace trawler
