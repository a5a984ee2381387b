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

    // What to select, expand and make current again after the rows changed.
    struct Restore {
        // Runs of consecutive top-level rows to select.
        std::vector<std::pair<int, int>> selectedRuns;
        std::size_t selectedCount = 0;
        // Folder rows to expand again, each after its parent.
        std::vector<QModelIndex> expanded;
        QModelIndex current;
    };
    // Shows these top-level rows instead: one reset of the model, after which the caller expands,
    // selects and scrolls as `Restore` says. Loaded entries of rows still shown are kept, sorted
    // again by `childrenOrder` when that is given; rows that leave forget theirs. `selected` and
    // `current` are looked for among the new top-level rows only.
    Restore setDisplayContent(DisplayList rows, const std::unordered_set<const UINode*>& selected,
        const UINode* current, std::optional<SortState> childrenOrder = std::nullopt);
    Restore setDisplayContent(
        UINodeList rows, const std::unordered_set<const UINode*>& selected, const UINode* current)
    {
        return setDisplayContent(DisplayList::of(std::move(rows)), selected, current);
    }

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
    void collectExpanded(const UINode* node, const QModelIndex& index, Restore& restore) const;

    // The row of a top-level index; null for any other.
    const RowRef* topLevelRow(const QModelIndex& index) const;

    DisplayList display;
    std::unordered_map<const UINode*, Expansion> expansions;
    std::unordered_map<const UINode*, std::pair<std::shared_ptr<UINode>, QImage>> animatedIcons;
};

} // namespace trawler
