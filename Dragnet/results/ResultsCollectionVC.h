#pragma once

#include "Dragnet/results/QueryWindowContentControllerInterface.h"
#include "Dragnet/results/ResultsCollectionView.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;
class QMenu;
class QScrollArea;

namespace platform {
class Operation;
class OperationQueue;
}

namespace trawler {

class ResultsCollectionLineLayout;
class ResultsCollectionViewItem;
class UINode;

// The result cards of a query window: while a search has found at most two items, one large
// card per row on a single line, each with a 256-point icon (for an image, a framed preview of
// the image about a second later), the name and four lines of details. It owns the rows of the
// cards, is the data source and delegate of its card view, and hands selection changes, Space,
// Return and double clicks to the query window through `delegate`.
class ResultsCollectionVC : public QWidget {
    Q_OBJECT

public:
    explicit ResultsCollectionVC(QWidget* parent = nullptr);
    ~ResultsCollectionVC() override;

    // The identifier the cards are made under.
    const QString protoIdentifier = QStringLiteral("proto");
    QPointer<ResultsCollectionView> resultsCollectionView;
    WeakContentController delegate;
    // Owned by the card view.
    ResultsCollectionLineLayout* lineLayout = nullptr;
    // The rows of the cards in display order; card i shows row i. GUI thread only.
    std::vector<std::shared_ptr<UINode>> contents;

    // Any thread: on a later turn of the GUI thread, appends the rows sorted by name (rows
    // already shown keep their places), with their large icons and tag colours.
    void addResults(std::vector<std::shared_ptr<UINode>> nodes);
    // Any thread: on a later turn of the GUI thread, removes every card and drops the previews
    // still on their way.
    void clear();
    // One selected card's row; none while this view is hidden or nothing is selected.
    std::shared_ptr<UINode> currentSelection() const;
    // The rows of all selected cards, also while hidden.
    std::vector<std::shared_ptr<UINode>> selectedItems() const;
    // GUI thread: drops the cards of these paths, and the paths from the results cache.
    void removeItemsFromResultsWithPaths(const std::vector<std::string>& paths);
    // The menu shown on a right click into the cards.
    void setContextMenu(QMenu* menu);
    // Puts the selected cards' files on the clipboard: their paths as text, and the files as a
    // file manager pastes them.
    void copy();
    // The keyboard moves into the cards from the field above them: the cards take the focus,
    // on the first card when none is selected.
    void enterFromAbove();
    // A key pressed elsewhere (in the preview panel) acts on the cards as if pressed in them.
    void passKeyPress(const QKeyEvent& key);

    // The texts of a card's first three detail lines.
    static QString stringLineOne(const UINode& row);
    static QString stringLineTwo(const UINode& row);
    static QString stringLineThree(const UINode& row);

    // What the card view asks and tells (GUI thread).
    int numberOfItemsInSection(int section) const;
    ResultsCollectionViewItem* itemForRepresentedObjectAtIndexPath(int index);
    void didSelectItemsAtIndexPaths(const std::vector<int>& indexes);
    void didDeselectItemsAtIndexPaths(const std::vector<int>& indexes);
    // What the cards pass on to the query window: a double click or Return opens the relevant
    // items, Space the preview. Nothing happens while no window is connected.
    void resultsDoubleClick();
    void showQuickLookPanel();

    // Seconds from a card's configuration to the loading of its preview; the longest side of a
    // preview.
    static constexpr double previewDelay = 1.0;
    static constexpr int previewSide = 450;

    // Reads the picture of a card's file, at most `side` points on its longer side; null for a
    // file that is no picture. Runs off the GUI thread, and may give up with nothing once
    // `cancelled` is set (the cards were cleared or closed). Set before the first card shows.
    using PreviewReader = std::function<QImage(
        const std::string& path, int side, const std::atomic<bool>& cancelled)>;
    PreviewReader previewReader;

Q_SIGNALS:
    // A preview was loaded, found not to apply, or dropped (GUI thread).
    void previewFinished();

private:
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    void viewDidLoad();
    void addRows(std::vector<std::shared_ptr<UINode>> nodes);
    void clearRows();
    // Reloads the card view after `contents` changed; of the rows selected before the change,
    // those that stay stay selected.
    void reloadData(const std::vector<std::shared_ptr<UINode>>& wereSelected);
    void scheduleImagePreview(ResultsCollectionViewItem* item, std::shared_ptr<UINode> row);
    void loadImagePreview(
        QPointer<ResultsCollectionViewItem> item, std::shared_ptr<UINode> row, CancelFlag cancel);
    void showImagePreview(QPointer<ResultsCollectionViewItem> item,
        const std::shared_ptr<UINode>& row, const CancelFlag& cancel, QImage image);
    void cancelImagePreviews();

    QScrollArea* scrollView = nullptr;
    // Set for every preview of the rows shown now; replaced when they are cleared.
    CancelFlag previewsCancelled;
    std::vector<std::shared_ptr<platform::Operation>> pendingPreviews;
    // Made on the first preview; previews are read there, one at a time.
    std::unique_ptr<platform::OperationQueue> previewQueue;
};

} // namespace trawler
