#pragma once

#include "Dragnet/results/Column.h"
#include "Dragnet/results/ResultsContent.h"

#include <QAbstractItemModel>
#include <QImage>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace trawler {

// The rows of the results list as Qt's item views see them: the shown top-level rows, and under
// each expanded folder row the entries it loaded. A folder lists its entries when the view first
// asks for them (it expands) and forgets them when it collapses. GUI thread only.
class ResultsOutlineDataSource : public QAbstractItemModel {
    Q_OBJECT
public:
    // The model's columns in the order the list shows them at first; the tree is drawn in the
    // first. The image column's cells stay empty.
    static constexpr std::array<Column, 7> columnOrder { Column::name, Column::modDate,
        Column::size, Column::kind, Column::inside, Column::created, Column::image };
    static int logicalIndex(Column column);
    static std::optional<Column> columnAt(int logicalIndex);
    // The header titles.
    static QString title(Column column);

    explicit ResultsOutlineDataSource(QObject* parent = nullptr);

    // The sort order a folder's entries get when it expands.
    std::function<SortState()> childrenSortState;

    // The row an index shows; null for the root and for an index of another model.
    std::shared_ptr<UINode> nodeForIndex(const QModelIndex& index) const;
    // The index of a top-level row (column 0), invalid when it is not shown.
    QModelIndex indexOfTopLevelRow(int row) const;
    // The shown top-level rows.
    const DisplayList& displayList() const { return display; }
    UINodeList displayContent() const { return display.nodes(); }
    // Whether the folder row has loaded its entries (it is expanded, or its parent is).
    bool hasLoadedChildren(const UINode* node) const { return expansions.contains(node); }

    // Shows these top-level rows instead, as one change of the layout: the selection, the open
    // folders and the current row stay on their rows wherever those moved, and go where their
    // rows left. Loaded entries of rows still shown are kept, sorted again by `childrenOrder`
    // when that is given; rows that leave forget theirs. The view is handed the rows a part at
    // a time (`fetchMoreTopLevelRows`), so that laying them out costs the rows it shows and not the
    // whole list; a row an index stands on, and every row before it, is always handed out.
    void setDisplayContent(DisplayList rows, std::optional<SortState> childrenOrder = std::nullopt);
    void setDisplayContent(UINodeList rows) { setDisplayContent(DisplayList::of(std::move(rows))); }
    // The top-level rows handed to the view so far.
    int fetchedRowCount() const { return fetched; }
    bool hasUnfetchedTopLevelRows() const { return std::size_t(fetched) < display.size(); }
    // Hands out as many top-level rows again as were handed out, and at least `fetchStep` (the
    // user scrolled near the end of those). The view is never asked whether there are more:
    // it would hand itself more at each layout, and each display lays out every row handed out.
    void fetchMoreTopLevelRows();
    // Hands out the top-level rows up to `row` and that row.
    void fetchTopLevelRowsThrough(int row);
    // Hands every top-level row to the view (before acting on all rows, as Select All does).
    void fetchAllTopLevelRows() { fetchTopLevelRowsThrough(int(display.size()) - 1); }
    // The top-level rows handed out at first, and at least at each later fetch.
    static constexpr int fetchStep = 1000;

    // A folder row collapsed: its entries (and theirs) are forgotten.
    void unloadChildren(const QModelIndex& index);
    // The files went away (to the Trash): the entries of open folders with these paths leave
    // their folders, open ones with what they show. Top-level rows are the feed's to remove.
    void removeEntries(const std::unordered_set<std::string>& paths);

    // An image to draw in place of a row's icon until `clearAnimatedIcons`.
    void setAnimatedIcon(const std::shared_ptr<UINode>& node, QImage image);
    void clearAnimatedIcons();

    // Repaints the whole row of an index.
    void rowChanged(const QModelIndex& index);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // The 16 x 16 picture of a row whose own icon is not known yet.
    static QImage unknownIcon();

private:
    struct Expansion {
        // The expanded row's parent row (null at the top) and its place there.
        const UINode* parent = nullptr;
        int row = 0;
        UINodeList children;
    };
    const UINode* parentNode(const QModelIndex& index) const
    {
        return static_cast<const UINode*>(index.internalPointer());
    }
    void forgetExpansion(const UINode* node);
    void resortChildren(SortState order);
    // Where the persistent indexes stand in the new rows, and the open folders' rows.
    QModelIndexList movedIndexes(const QModelIndexList& before, const DisplayList& previous,
        const std::optional<SortState>& childrenOrder);

    // The row of a top-level index; null for any other.
    const RowRef* topLevelRow(const QModelIndex& index) const;

    DisplayList display;
    int fetched = 0;
    std::unordered_map<const UINode*, Expansion> expansions;
    std::unordered_map<const UINode*, std::pair<std::shared_ptr<UINode>, QImage>> animatedIcons;
};

} // namespace trawler
