/*
 * Keeps the rows of a search as two sorted lists of light row references and hands out snapshots
 * of them. A batch passing through `merge` joins the owners, its nodes become references with
 * packed sort keys, and these are sorted and merged into the front list or the other one. A shared
 * list is never changed: merging, removing and sorting again write new lists and swap the
 * pointers, so a display taken earlier stays as it was. Buffers return to the pool when their last
 * holder lets go.
 */
#include "Dragnet/results/ResultsContent.h"

#include <algorithm>

namespace trawler {

namespace {

    bool isTop(const RowRef& row) { return row.score < ResultsOrder::topScoreLimit; }

    // The sort order of two rows: their packed keys while those differ, else the rows.
    auto rowLess(ResultsOrder& order)
    {
        // Holds the order by reference, so the comparison must not outlive it. The direction is
        // applied to the keys here: of keys 5 and 9, 5 comes first, or 9 when reversed.
        return [&order](const RowRef& a, const RowRef& b) {
            if (a.key != b.key)
                return order.state().reversed ? a.key > b.key : a.key < b.key;
            return order.before(a.node(), b.node());
        };
    }

    // The order of the front group: by score, then in sort order.
    auto topLess(ResultsOrder& order)
    {
        return [less = rowLess(order)](const RowRef& a, const RowRef& b) {
            if (a.score != b.score)
                return a.score < b.score;
            return less(a, b);
        };
    }

    // Lists are made a little larger than asked, so that a growing list fits the same buffers.
    std::size_t roomFor(std::size_t rows) { return rows + rows / 4 + 1024; }

} // namespace

// ---- the pool of row lists ---------------------------------------------------------------------

RowRefs RowBufferPool::take(std::size_t capacity)
{
    {
        std::lock_guard guard(lock);
        for (auto at = spare.begin(); at != spare.end(); ++at) {
            if (at->capacity() >= capacity) {
                RowRefs rows = std::move(*at);
                spare.erase(at);
                // A list comes back with its old rows still in it; clearing drops them and keeps
                // the capacity.
                rows.clear();
                return rows;
            }
        }
    }
    // Allocated outside the lock, so that a large reservation holds up no thread giving a list
    // back. For 8000 rows the room is 8000 + 2000 + 1024 = 11024.
    RowRefs rows;
    rows.reserve(roomFor(capacity));
    return rows;
}

std::shared_ptr<const RowRefs> RowBufferPool::share(RowRefs rows)
{
    // Weak, because a display may outlive the pool; its list is then simply freed.
    std::weak_ptr<RowBufferPool> weak = weak_from_this();
    return std::shared_ptr<const RowRefs>(
        new RowRefs(std::move(rows)), [weak](const RowRefs* gone) {
            // Runs on whichever thread lets go last. The vector was created non-const, so casting
            // the const away is allowed; its buffer moves to the pool and the emptied vector is
            // deleted.
            std::unique_ptr<RowRefs> owned(const_cast<RowRefs*>(gone));
            if (const auto pool = weak.lock())
                pool->giveBack(std::move(*owned));
        });
}

void RowBufferPool::giveBack(RowRefs rows)
{
    // Two lists of each kind are in use at most (the one being made and the one shown), so a few
    // spares suffice; small ones are not worth keeping.
    constexpr std::size_t keptSpares = 4;
    constexpr std::size_t smallest = 4096;
    if (rows.capacity() < smallest)
        return;
    std::lock_guard guard(lock);
    // With four spares of 5000, 8000, 9000 and 12000 rows, a list of 6000 replaces the 5000 one,
    // while another of 5000 is freed.
    if (spare.size() >= keptSpares) {
        const auto smallestSpare = std::min_element(spare.begin(), spare.end(),
            [](const RowRefs& a, const RowRefs& b) { return a.capacity() < b.capacity(); });
        if (smallestSpare->capacity() >= rows.capacity())
            return;
        spare.erase(smallestSpare);
    }
    spare.push_back(std::move(rows));
}

// ---- display lists -----------------------------------------------------------------------------

DisplayList DisplayList::of(UINodeList nodes)
{
    DisplayList list;
    // Moved to its final place before addresses are taken, since each reference points at an
    // element of this vector.
    auto owned = std::make_shared<const UINodeList>(std::move(nodes));
    RowRefs rows;
    rows.reserve(owned->size());
    std::uint32_t sequence = 0;
    for (const auto& node : *owned)
        rows.push_back(
            { &node, node.get(), 0, sequence++, node->magicSortNumber(), node->isLeaf() });
    // `top` stays null, which `size` and the index operator treat as an empty front group.
    list.rest = std::make_shared<const RowRefs>(std::move(rows));
    list.owners = std::make_shared<const Owners>(Owners { std::move(owned) });
    return list;
}

DisplayList DisplayList::without(const std::function<bool(const UINode&)>& dropped) const
{
    DisplayList list;
    RowRefs rows;
    rows.reserve(size());
    for (std::size_t at = 0; at < size(); ++at)
        if (!dropped((*this)[at].node()))
            rows.push_back((*this)[at]);
    list.rest = std::make_shared<const RowRefs>(std::move(rows));
    // All batches stay owned, so the dropped rows live as long as this list does.
    list.owners = owners;
    return list;
}

UINodeList DisplayList::nodes() const
{
    UINodeList made;
    made.reserve(size());
    for (std::size_t at = 0; at < size(); ++at)
        made.push_back(*(*this)[at].owner);
    return made;
}

// ---- the master list ---------------------------------------------------------------------------

void ResultsContent::appendOwner(UINodeList batch)
{
    // Displays on their way to the GUI thread hold the list of owners: it is replaced, never
    // changed, while anyone else holds it.
    if (owners.use_count() > 1)
        owners = std::make_shared<DisplayList::Owners>(*owners);
    // When this vector grows, only the pointers to the batches move; references into earlier
    // batches stay valid.
    owners->push_back(std::make_shared<const UINodeList>(std::move(batch)));
}

RowRef ResultsContent::makeRef(const std::shared_ptr<UINode>& node, ResultsOrder& sorter)
{
    return { &node, node.get(), sorter.keyPrefix(*node), nextSequence++, node->magicSortNumber(),
        node->isLeaf() };
}

std::shared_ptr<const RowRefs> ResultsContent::mergedInto(
    const RowRefs& rows, RowRefs batch, ResultsOrder& sorter, bool byScore)
{
    // `rows` must already be in the order merged by, or the result is not sorted; `merge` sees to
    // that by sorting again when the order changes.
    RowRefs merged = pool->take(rows.size() + batch.size());
    const auto merge = [&](auto less) {
        std::stable_sort(batch.begin(), batch.end(), less);
        ResultsOrder::mergeSortedInto(rows, batch, less, merged);
    };
    if (byScore)
        merge(topLess(sorter));
    else
        merge(rowLess(sorter));
    return pool->share(std::move(merged));
}

void ResultsContent::merge(UINodeList batch, SortState newOrder, bool toTop, bool sortAll)
{
    // Comes before the check for an empty batch, so that a merge without rows can still sort
    // again. Afterwards `order` and `split` match what was asked.
    if (sortAll || newOrder != order || toTop != split)
        sortAgain(newOrder, toTop);
    if (batch.empty())
        return;
    appendOwner(std::move(batch));
    ResultsOrder sorter(order);
    RowRefs newTop;
    RowRefs newRest;
    // Walks the stored batch, as the references need its lasting addresses and the parameter has
    // been moved from.
    for (const auto& node : *owners->back()) {
        const RowRef row = makeRef(node, sorter);
        (split && isTop(row) ? newTop : newRest).push_back(row);
    }
    // A list that gains no rows keeps its pointer, which saves copying it.
    if (!newRest.empty())
        rest = mergedInto(*rest, std::move(newRest), sorter, false);
    if (!newTop.empty())
        top = mergedInto(*top, std::move(newTop), sorter, true);
}

void ResultsContent::sortAgain(SortState newOrder, bool toTop)
{
    RowRefs all = pool->take(size());
    all.insert(all.end(), top->begin(), top->end());
    all.insert(all.end(), rest->begin(), rest->end());
    ResultsOrder sorter(newOrder);
    // Keys belong to one sort column, so they are made anew before any comparison uses them.
    for (RowRef& row : all)
        row.key = sorter.keyPrefix(row.node());
    // Arrival order first, so that rows the new order holds equal keep it.
    std::sort(all.begin(), all.end(),
        [](const RowRef& a, const RowRef& b) { return a.sequence < b.sequence; });
    if (newOrder.column != Column::image)
        std::stable_sort(all.begin(), all.end(), rowLess(sorter));
    RowRefs front;
    if (toTop) {
        RowRefs others = pool->take(all.size());
        for (const RowRef& row : all)
            (isTop(row) ? front : others).push_back(row);
        // The rows are in sort order already; a stable sort by score alone keeps that order within
        // equal scores, as `topLess` demands.
        std::stable_sort(front.begin(), front.end(),
            [](const RowRef& a, const RowRef& b) { return a.score < b.score; });
        all = std::move(others);
    }
    top = pool->share(std::move(front));
    rest = pool->share(std::move(all));
    order = newOrder;
    split = toTop;
}

std::size_t ResultsContent::remove(const std::unordered_set<std::string>& paths)
{
    if (paths.empty())
        return 0;
    const std::size_t before = top->size() + rest->size();
    // Filtering keeps the order, so nothing is sorted again. The batches stay with the owners, and
    // the nodes of removed rows live on until `clear` or longer.
    const auto kept = [&](const std::shared_ptr<const RowRefs>& rows) {
        RowRefs left = pool->take(rows->size());
        for (const RowRef& row : *rows)
            if (!paths.contains(row.node().path()))
                left.push_back(row);
        return pool->share(std::move(left));
    };
    top = kept(top);
    rest = kept(rest);
    // Counts rows, not paths: two rows with the same path count twice.
    return before - top->size() - rest->size();
}

void ResultsContent::clear()
{
    top = pool->share({});
    rest = pool->share({});
    // A new list of owners instead of an emptied one, because displays still out there rely on the
    // old one.
    owners = std::make_shared<DisplayList::Owners>();
    nextSequence = 0;
}

DisplayList ResultsContent::display() const
{
    DisplayList list;
    list.top = top;
    list.rest = rest;
    list.owners = owners;
    return list;
}

} // namespace trawler
