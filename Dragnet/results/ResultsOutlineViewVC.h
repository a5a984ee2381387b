#pragma once

#include "Dragnet/querywindow/QueryWindowContentControllerInterface.h"
#include "Dragnet/store/SearchDataSource.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTreeView;

namespace platform {
class SerialQueue;
}

namespace trawler {

class UINode;
class ResultsOutlineModel;

// The results list of a query window: every row of the current search, sorted by name.
class ResultsOutlineViewVC : public QWidget {
    Q_OBJECT
public:
    explicit ResultsOutlineViewVC(QWidget* parent = nullptr);
    ~ResultsOutlineViewVC() override;

    // Any thread: merges the rows on `resultsMergeQueue`, then shows them. An empty batch does
    // nothing.
    void addResults(std::vector<std::shared_ptr<UINode>> nodes, const QueryContainerPtr& query);
    // GUI thread: drops the queued merges, waits for the running one and empties the list.
    void clear();
    // The selected rows, in row order.
    std::vector<std::shared_ptr<UINode>> selections() const;
    std::vector<std::shared_ptr<UINode>> allResultsOutlineViewSelections() const;
    // The row a context menu was opened on, while that menu is open.
    std::shared_ptr<UINode> clickedItem() const;
    // GUI thread: drops the rows of these paths at once, and from the results cache.
    void removeItemsFromResultsWithPaths(const std::vector<std::string>& paths);
    // The menu shown on a right click.
    void setContextMenu(QMenu* menu);
    // The top-level rows as the list shows them now, in shown order. GUI thread.
    const std::vector<std::shared_ptr<UINode>>& displayContent() const;

    // Edit > Copy while the list has the focus: the relevant rows' paths, one per line.
    Q_INVOKABLE void copy();

    WeakContentController delegate;
    QTreeView* resultsOutlineView = nullptr;
    std::unique_ptr<platform::SerialQueue> resultsMergeQueue;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mergeNode(std::vector<std::shared_ptr<UINode>> nodes, unsigned long generation);
    void displayNodes(std::vector<std::shared_ptr<UINode>> nodes, unsigned long generation);
    std::shared_ptr<UINode> nodeAt(int row) const;
    void loadVisibleIcons();

    ResultsOutlineModel* model = nullptr;
    QPointer<QMenu> contextMenu;
    std::shared_ptr<UINode> clicked;
    // Only on the merge queue (and in `clear`, once the queue is idle).
    std::vector<std::shared_ptr<UINode>> resultsContent;
    std::atomic<unsigned long> displayGeneration { 0 };
    bool iconsPending = false;
};

} // namespace trawler
