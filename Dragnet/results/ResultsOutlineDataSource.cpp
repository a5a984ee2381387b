/*
 * Presents the result rows to a Qt item view as a tree: a flat top level taken from the display
 * list, and below it the entries of opened folders. An index carries its folder's node as internal
 * pointer, null at the top level, and the `expansions` map leads from that folder to its own row,
 * its own folder and its loaded children. Only the first `fetched` top-level rows exist for the
 * view, and that number grows on request. A new display list arrives as a layout change, so
 * persistent indexes and open folders follow their nodes to the new rows.
 */
#include "Dragnet/results/ResultsOutlineDataSource.h"

#include "Dragnet/results/ImageExtensions.h"
#include "Dragnet/results/UINode.h"
#include "Platform/desktop/FileIcons.h"
#include "Toolbelt/StringExtensions.h"

#include <QDateTime>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <set>

namespace trawler {

int ResultsOutlineDataSource::logicalIndex(Column column)
{
    for (std::size_t index = 0; index < columnOrder.size(); ++index)
        if (columnOrder[index] == column)
            return int(index);
    return -1;
}

std::optional<Column> ResultsOutlineDataSource::columnAt(int logicalIndex)
{
    if (logicalIndex < 0 || logicalIndex >= int(columnOrder.size()))
        return std::nullopt;
    return columnOrder[std::size_t(logicalIndex)];
}

QString ResultsOutlineDataSource::title(Column column)
{
    switch (column) {
    case Column::image:
        return {};
    case Column::name:
        return QStringLiteral("Name");
    case Column::size:
        return QStringLiteral("Size");
    case Column::modDate:
        return QStringLiteral("Date Modified");
    case Column::created:
        return QStringLiteral("Date Created");
    case Column::kind:
        return QStringLiteral("Kind");
    case Column::inside:
        return QStringLiteral("Inside");
    }
    return {};
}

QImage ResultsOutlineDataSource::unknownIcon()
{
    // The type icon of a file without extension: the theme's generic (or "unknown") document.
    static const QImage icon
        = resize(platform::fileIcons()->iconForFileType(QString(), QSize(16, 16)), QSizeF(16, 16));
    return icon;
}

ResultsOutlineDataSource::ResultsOutlineDataSource(QObject* parent)
    : QAbstractItemModel(parent)
{
}

// Answers straight from the display list, without taking a shared pointer to the node. Gives null
// for an index of another model, for an entry inside a folder and for a row beyond those handed
// out.
const RowRef* ResultsOutlineDataSource::topLevelRow(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || parentNode(index) || index.row() < 0
        || index.row() >= fetched)
        return nullptr;
    return &display[std::size_t(index.row())];
}

std::shared_ptr<UINode> ResultsOutlineDataSource::nodeForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0)
        return nullptr;
    const auto row = std::size_t(index.row());
    // At the top level the bound is `fetched`, not the size of the display list: a row not yet
    // announced to the view has no node here either.
    const UINode* parent = parentNode(index);
    if (!parent)
        return row < std::size_t(fetched) ? *display[row].owner : nullptr;
    const auto found = expansions.find(parent);
    if (found == expansions.end() || row >= found->second.children.size())
        return nullptr;
    return found->second.children[row];
}

QModelIndex ResultsOutlineDataSource::indexOfTopLevelRow(int row) const
{
    if (row < 0 || row >= fetched)
        return {};
    return createIndex(row, 0, nullptr);
}

QModelIndex ResultsOutlineDataSource::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= int(columnOrder.size()))
        return {};
    if (!parent.isValid())
        return row < fetched ? createIndex(row, column, nullptr) : QModelIndex();
    // Children hang under column 0 alone, the Qt convention for trees. `rowCount`, `hasChildren`
    // and `canFetchMore` keep the same rule, and they have to agree.
    if (parent.column() != 0)
        return {};
    const std::shared_ptr<UINode> node = nodeForIndex(parent);
    const auto found = node ? expansions.find(node.get()) : expansions.end();
    if (found == expansions.end() || std::size_t(row) >= found->second.children.size())
        return {};
    return createIndex(row, column, const_cast<UINode*>(node.get()));
}

QModelIndex ResultsOutlineDataSource::parent(const QModelIndex& child) const
{
    const UINode* parent = child.isValid() ? parentNode(child) : nullptr;
    if (!parent)
        return {};
    // The folder's own position comes from its expansion entry, so a step that moves rows must
    // also correct `row` there, or the view would climb to the wrong line.
    const auto found = expansions.find(parent);
    if (found == expansions.end())
        return {};
    return createIndex(found->second.row, 0, const_cast<UINode*>(found->second.parent));
}

int ResultsOutlineDataSource::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return fetched;
    if (parent.column() != 0)
        return 0;
    const std::shared_ptr<UINode> node = nodeForIndex(parent);
    const auto found = node ? expansions.find(node.get()) : expansions.end();
    return found == expansions.end() ? 0 : int(found->second.children.size());
}

int ResultsOutlineDataSource::columnCount(const QModelIndex& parent) const
{
    // Also while the list is empty, so the header keeps its sections.
    return parent.isValid() && parent.column() != 0 ? 0 : int(columnOrder.size());
}

// A folder not yet opened already answers true, though `rowCount` gives 0 for it. That lets the
// view offer to expand it before anything is read from disk.
bool ResultsOutlineDataSource::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return fetched != 0;
    if (parent.column() != 0)
        return false;
    if (const RowRef* row = topLevelRow(parent))
        return !row->leaf;
    const std::shared_ptr<UINode> node = nodeForIndex(parent);
    return node && !node->isLeaf();
}

bool ResultsOutlineDataSource::canFetchMore(const QModelIndex& parent) const
{
    // Top-level rows are handed out on the list's own terms (`fetchMoreTopLevelRows`).
    if (!parent.isValid() || parent.column() != 0)
        return false;
    if (const RowRef* row = topLevelRow(parent); row && row->leaf)
        return false;
    // An entry in `expansions` means the folder was read, even if it turned out to be empty.
    const std::shared_ptr<UINode> node = nodeForIndex(parent);
    return node && !node->isLeaf() && !expansions.contains(node.get());
}

void ResultsOutlineDataSource::fetchTopLevelRowsThrough(int row)
{
    // With 100 rows handed out and 180 in the list, asking for row 250 announces rows 100 to 179
    // and leaves `fetched` at 180. For an empty list `last` is -1 and nothing happens.
    const int last = std::min(row, int(display.size()) - 1);
    if (last < fetched)
        return;
    beginInsertRows({}, fetched, last);
    fetched = last + 1;
    endInsertRows();
}

// With 400 rows handed out and a `fetchStep` no larger than that, this asks for rows through 799,
// which makes 800. The end of the display list cuts it short.
void ResultsOutlineDataSource::fetchMoreTopLevelRows()
{
    // Twice as many each time: scrolling down a long list lays it out a few times only.
    fetchTopLevelRowsThrough(fetched + std::max(fetchStep, fetched) - 1);
}

void ResultsOutlineDataSource::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const std::shared_ptr<UINode> node = nodeForIndex(parent);
    // Without a callback the entries come by name, ascending, the defaults of `SortState`.
    const SortState order = childrenSortState ? childrenSortState() : SortState();
    // Listed from disk on every expansion: a collapse forgot the previous entries.
    node->loadChildren(order.column, order.reversed);
    const UINode::Children loaded = node->children();
    UINodeList children = loaded ? *loaded : UINodeList();
    Expansion expansion { parentNode(parent), parent.row(), {} };
    // An empty folder still gets its entry, so `canFetchMore` stops offering it. No insert is
    // announced, because beginInsertRows needs a last row not below the first, and here it would
    // be 0 to -1.
    if (children.empty()) {
        expansions.emplace(node.get(), std::move(expansion));
        return;
    }
    // The entry joins the map only between begin and end: until beginInsertRows has returned,
    // `rowCount` must still give 0 for this folder.
    beginInsertRows(parent, 0, int(children.size()) - 1);
    expansion.children = std::move(children);
    expansions.emplace(node.get(), std::move(expansion));
    endInsertRows();
}

// Drops the folder's entry and those of the open folders below it, so that none remains whose
// parent has lost its own. `resortChildren` relies on this when it looks parents up with `at`.
void ResultsOutlineDataSource::forgetExpansion(const UINode* node)
{
    const auto found = expansions.find(node);
    if (found == expansions.end())
        return;
    // The children are moved out and the entry erased before the recursion, which erases from the
    // same map. The local list keeps the child nodes alive while their addresses still serve as
    // keys.
    const UINodeList children = std::move(found->second.children);
    expansions.erase(found);
    for (const auto& child : children)
        forgetExpansion(child.get());
    const_cast<UINode*>(node)->unloadChildren();
}

void ResultsOutlineDataSource::unloadChildren(const QModelIndex& index)
{
    const std::shared_ptr<UINode> node = nodeForIndex(index);
    const auto found = node ? expansions.find(node.get()) : expansions.end();
    if (found == expansions.end())
        return;
    // Counted while the entry still exists. An empty folder closes without a signal, just as it
    // opened without one.
    const int count = int(found->second.children.size());
    if (count > 0)
        beginRemoveRows(index.siblingAtColumn(0), 0, count - 1);
    // The entry goes only after beginRemoveRows, since receivers of its signal may still ask about
    // the rows that are leaving.
    forgetExpansion(node.get());
    if (count > 0)
        endRemoveRows();
}

// Takes entries out of open folders only; top-level rows change through `setDisplayContent`.
void ResultsOutlineDataSource::removeEntries(const std::unordered_set<std::string>& paths)
{
    if (paths.empty() || expansions.empty())
        return;
    // The folders are copied out first because `forgetExpansion` erases from the map, which would
    // upset a loop running over it. The copied pointers are only looked up, not followed, until
    // the map confirms them.
    std::vector<const UINode*> folders;
    folders.reserve(expansions.size());
    for (const auto& entry : expansions)
        folders.push_back(entry.first);
    for (const UINode* folder : folders) {
        // Gone already when a folder above it was removed.
        const auto found = expansions.find(folder);
        if (found == expansions.end())
            continue;
        Expansion& expansion = found->second;
        bool removed = false;
        // Runs backwards, so that erasing row 5 leaves rows 0 to 4, still to be looked at, where
        // they are.
        for (auto at = expansion.children.size(); at-- > 0;) {
            // This copy keeps the node alive until after endRemoveRows, when the list has already
            // let go of its own pointer.
            const std::shared_ptr<UINode> child = expansion.children[at];
            if (!paths.contains(child->path()))
                continue;
            // Rows are announced one at a time, since the matching entries need not be neighbours.
            beginRemoveRows(createIndex(expansion.row, 0, const_cast<UINode*>(expansion.parent)),
                int(at), int(at));
            forgetExpansion(child.get());
            expansion.children.erase(expansion.children.begin() + std::ptrdiff_t(at));
            // The open folders below it moved up one row.
            for (auto& [node, inner] : expansions)
                if (inner.parent == folder && inner.row > int(at))
                    --inner.row;
            endRemoveRows();
            removed = true;
        }
        // The node's own list is brought in line once per folder, after all its removals.
        if (removed)
            const_cast<UINode*>(folder)->replaceLoadedChildren(expansion.children);
    }
}

// Moves rows without telling the view, so it has to run inside a layout change. `movedIndexes`
// calls it between the two layout signals of `setDisplayContent`.
void ResultsOutlineDataSource::resortChildren(SortState order)
{
    for (auto& [node, expansion] : expansions) {
        if (expansion.children.size() < 2)
            continue;
        expansion.children = UINode::sortNodes(expansion.children, order.column, order.reversed);
        const_cast<UINode*>(node)->replaceLoadedChildren(expansion.children);
    }
    // Expanded entries moved within their folders.
    for (auto& [node, expansion] : expansions) {
        // An entry's new row is known only when its parent's list is sorted, hence a second pass
        // once all lists are done. Top-level folders are skipped: their rows depend on the display
        // list, and `movedIndexes` sets them.
        if (!expansion.parent)
            continue;
        const UINodeList& siblings = expansions.at(expansion.parent).children;
        for (std::size_t row = 0; row < siblings.size(); ++row)
            if (siblings[row].get() == node)
                expansion.row = int(row);
    }
}

// Finds the row on which each old index's node now stands. The answer has one entry per entry of
// `before`, in the same order, because changePersistentIndexList pairs the two lists by position.
// On the way it renumbers or drops the open folders and raises `fetched` where needed.
QModelIndexList ResultsOutlineDataSource::movedIndexes(const QModelIndexList& before,
    const DisplayList& previous, const std::optional<SortState>& childrenOrder)
{
    // The top-level rows looked for: those indexes stand on and the open folders. One pass over
    // the new rows finds them all; a bit set of their addresses spares most rows the lookup.
    std::unordered_map<const UINode*, int> rowOf;
    // Holds 4096 bits, chosen by bits 4 to 15 of the address: 0x12345670 gives 0x567, which is
    // 1383, so word 21, bit 39. Two nodes may share a bit, so a set bit only means that the map
    // must be asked, while a clear one rules the node out.
    std::array<std::uint64_t, 64> wanted {};
    const auto bitOf
        = [](const UINode* node) { return (reinterpret_cast<std::uintptr_t>(node) >> 4) & 4095; };
    const auto want = [&](const UINode* node) {
        // -1 means not found and stays if the new rows lack the node. Asking for the same node
        // twice changes nothing.
        rowOf.emplace(node, -1);
        wanted[bitOf(node) >> 6] |= std::uint64_t(1) << (bitOf(node) & 63);
    };
    // Nodes are read from the previous rows and from the child lists before `resortChildren`
    // reorders them; after that the old row numbers no longer lead to them.
    std::vector<const UINode*> nodes(std::size_t(before.size()), nullptr);
    for (qsizetype at = 0; at < before.size(); ++at) {
        const QModelIndex& index = before[at];
        const UINode* folder = parentNode(index);
        const auto row = std::size_t(index.row());
        if (!folder && row < previous.size()) {
            nodes[std::size_t(at)] = previous[row].row;
            want(nodes[std::size_t(at)]);
        } else if (const auto found = folder ? expansions.find(folder) : expansions.end();
                   found != expansions.end() && row < found->second.children.size()) {
            nodes[std::size_t(at)] = found->second.children[row].get();
        }
    }
    for (const auto& [node, expansion] : expansions)
        if (!expansion.parent)
            want(node);
    for (std::size_t at = 0; !rowOf.empty() && at < display.size(); ++at) {
        const UINode* node = display[at].row;
        if (((wanted[bitOf(node) >> 6] >> (bitOf(node) & 63)) & 1) == 0)
            continue;
        if (const auto found = rowOf.find(node); found != rowOf.end())
            found->second = int(at);
    }
    std::vector<const UINode*> gone;
    for (auto& [node, expansion] : expansions) {
        if (expansion.parent)
            continue;
        // `at` cannot miss, since each open top-level folder was entered through `want` above.
        expansion.row = rowOf.at(node);
        // Missing folders are collected first, because forgetting them erases from the map being
        // walked. A folder found past the handed-out rows raises `fetched`: at row 450 it becomes
        // at least 451, so the folder can stay open.
        if (expansion.row < 0)
            gone.push_back(node);
        else
            fetched = std::max(fetched, expansion.row + 1);
    }
    // `forgetExpansion` calls into the node itself, so the old rows must still be alive here; the
    // caller lets go of them only at its end.
    for (const UINode* node : gone)
        forgetExpansion(node);
    if (childrenOrder)
        resortChildren(*childrenOrder);

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype at = 0; at < before.size(); ++at) {
        const QModelIndex& index = before[at];
        const UINode* node = nodes[std::size_t(at)];
        const UINode* folder = parentNode(index);
        int row = -1;
        if (!folder && node) {
            row = rowOf.at(node);
            // A row some index still stands on must count as handed out too. For a missing row
            // this is max(fetched, 0) and changes nothing.
            fetched = std::max(fetched, row + 1);
        } else if (folder && node && expansions.contains(folder)) {
            const UINodeList& children = expansions.at(folder).children;
            for (std::size_t child = 0; child < children.size() && row < 0; ++child)
                if (children[child].get() == node)
                    row = int(child);
        }
        // An invalid index makes Qt invalidate the persistent one, so whatever pointed at a
        // vanished row ends there.
        after.append(row < 0 ? QModelIndex()
                             : createIndex(row, index.column(), const_cast<UINode*>(folder)));
    }
    return after;
}

void ResultsOutlineDataSource::setDisplayContent(
    DisplayList rows, std::optional<SortState> childrenOrder)
{
    // The signal goes out while the old rows still answer, because receivers may take persistent
    // indexes in reply. The list of those indexes is therefore read only afterwards.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The old rows are let go at the end, once the view has forgotten them.
    const DisplayList previous = std::exchange(display, std::move(rows));
    animatedIcons.clear();
    // The rows handed out stay handed out while there are as many; a new list starts with a part.
    fetched = int(std::min(display.size(), std::size_t(std::max(fetched, fetchStep))));
    const QModelIndexList before = persistentIndexList();
    const QModelIndexList after = movedIndexes(before, previous, childrenOrder);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Emits nothing itself; `rowChanged` is what tells the view to paint the row again.
void ResultsOutlineDataSource::setAnimatedIcon(const std::shared_ptr<UINode>& node, QImage image)
{
    animatedIcons[node.get()] = { node, std::move(image) };
}

void ResultsOutlineDataSource::clearAnimatedIcons() { animatedIcons.clear(); }

void ResultsOutlineDataSource::rowChanged(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    Q_EMIT dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
}

Qt::ItemFlags ResultsOutlineDataSource::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Leaves say so, which spares the view a look for expanded state on every row it lays out;
    // the view asks this of every row at every reload, so top-level rows answer from the list.
    bool leaf = true;
    // If neither branch applies, the index leads to no node and counts as a leaf.
    if (const RowRef* row = topLevelRow(index))
        leaf = row->leaf;
    else if (const std::shared_ptr<UINode> node = nodeForIndex(index))
        leaf = node->isLeaf();
    if (leaf || index.column() != 0)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QVariant ResultsOutlineDataSource::data(const QModelIndex& index, int role) const
{
    const std::shared_ptr<UINode> node = nodeForIndex(index);
    const std::optional<Column> column = columnAt(index.column());
    if (!node || !column)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (*column) {
        case Column::image:
            return {};
        case Column::name:
            return node->displayName();
        case Column::size:
            return node->displayTotalSize().value_or(QStringLiteral("--"));
        case Column::modDate:
            // Passed on as a date and not as text, which leaves the format to the view's delegate.
            return QDateTime::fromSecsSinceEpoch(node->modificationDate());
        case Column::created:
            return QDateTime::fromSecsSinceEpoch(node->creationDate());
        case Column::kind:
            return node->displayKind();
        case Column::inside:
            return node->displayInside();
        }
        return {};
    case Qt::DecorationRole: {
        if (*column != Column::name)
            return {};
        // An animated frame wins over the node's own picture, and the generic icon fills in when
        // there is neither.
        const auto animated = animatedIcons.find(node.get());
        if (animated != animatedIcons.end())
            return animated->second.second;
        return node->displayImage.isNull() ? unknownIcon() : node->displayImage;
    }
    case Qt::ToolTipRole:
        // fromUtf8 replaces bytes that are not valid UTF-8, so this text is for reading and cannot
        // stand in for the path itself.
        if (*column == Column::name)
            return toolbelt::withVisibleControls(
                QString::fromUtf8(node->path().data(), qsizetype(node->path().size())));
        return {};
    case Qt::TextAlignmentRole:
        if (*column == Column::size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant ResultsOutlineDataSource::headerData(
    int section, Qt::Orientation orientation, int role) const
{
    const std::optional<Column> column = columnAt(section);
    if (orientation != Qt::Horizontal || !column)
        return {};
    if (role == Qt::DisplayRole)
        return title(*column);
    return {};
}

QStringList ResultsOutlineDataSource::mimeTypes() const
{
    return { QStringLiteral("text/uri-list") };
}

QMimeData* ResultsOutlineDataSource::mimeData(const QModelIndexList& indexes) const
{
    // One URL per row, whatever number of its cells the view hands in.
    std::set<std::pair<const UINode*, int>> seen;
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        const std::shared_ptr<UINode> node = nodeForIndex(index);
        // Cells of one row share folder and row number and differ only in column, so a row handed
        // in as three cells gives one URL.
        if (!node || !seen.insert({ parentNode(index), index.row() }).second)
            continue;
        urls.append(node->fileURL());
    }
    // Given no data object, Qt's views start no drag. Otherwise the caller owns the object
    // returned.
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions ResultsOutlineDataSource::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

} // namespace trawler
