#pragma once

#include "Dragnet/results/ResultsOrder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace trawler {

// A row as the lists hold it: a pointer to the row's owning pointer inside a batch that is never
// changed again, and beside it what sorting, merging and laying out ask of every row, so that
// they seldom touch the row objects and never count references. `key` is the start of the row's
// key in the sort column, packed so that a smaller key means an earlier row; equal keys say
// nothing and the rows themselves decide.
struct RowRef {
    const std::shared_ptr<UINode>* owner = nullptr;
    // The row itself, one pointer nearer than through its owner.
    UINode* row = nullptr;
    std::uint64_t key = 0;
    // Arrival order within a search.
    std::uint32_t sequence = 0;
    std::int32_t score = 0;
    bool leaf = true;

    UINode& node() const { return *row; }
};

inline const UINode& rowNode(const RowRef& row) { return row.node(); }

using RowRefs = std::vector<RowRef>;

// Row lists shared with the GUI thread go back to a pool when it lets them go, so that the next
// merge writes into memory already in use instead of asking the system for fresh pages.
class RowBufferPool : public std::enable_shared_from_this<RowBufferPool> {
public:
    // An empty list able to hold `capacity` rows.
    RowRefs take(std::size_t capacity);
    // The list as a shared, unchangeable value that returns to the pool at its end.
    std::shared_ptr<const RowRefs> share(RowRefs rows);

private:
    void giveBack(RowRefs rows);

    std::mutex lock;
    std::vector<RowRefs> spare;
};

// The top-level rows of a display, in shown order (the front group, then the others), and the
// batches that own them.
struct DisplayList {
    using Owners = std::vector<std::shared_ptr<const UINodeList>>;

    std::shared_ptr<const RowRefs> top;
    std::shared_ptr<const RowRefs> rest;
    std::shared_ptr<const Owners> owners;

    std::size_t size() const { return (top ? top->size() : 0) + (rest ? rest->size() : 0); }
    const RowRef& operator[](std::size_t row) const
    {
        const std::size_t front = top ? top->size() : 0;
        return row < front ? (*top)[row] : (*rest)[row - front];
    }
    // Walks the rows as their owning pointers.
    class Iterator {
    public:
        using value_type = std::shared_ptr<UINode>;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const DisplayList* list, std::size_t at)
            : list(list)
            , at(at)
        {
        }
        const std::shared_ptr<UINode>& operator*() const { return *(*list)[at].owner; }
        const std::shared_ptr<UINode>* operator->() const { return (*list)[at].owner; }
        Iterator& operator++()
        {
            ++at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++at;
            return before;
        }
        bool operator==(const Iterator& other) const { return at == other.at; }

    private:
        const DisplayList* list = nullptr;
        std::size_t at = 0;
    };
    Iterator begin() const { return { this, 0 }; }
    Iterator end() const { return { this, size() }; }

    // The same rows without those `dropped` says so of.
    DisplayList without(const std::function<bool(const UINode&)>& dropped) const;

    // A list of these rows, in this order, that owns them.
    static DisplayList of(UINodeList nodes);
    UINodeList nodes() const;
};

// The master list of a results list: every top-level row of the current search in the order of
// the sort column, with the rows whose names start with the query kept apart in front while that
// rule applies. Each batch is sorted and merged in (never the whole list sorted again), so a
// batch costs the sort of the batch and one copy of the row references. Used by one thread (the
// merge queue) at a time.
class ResultsContent {
public:
    // Merges a batch. `toTop`: the rows scoring below 100 come first, by score. `sortAll` sorts
    // everything again first (the order of the rows may have changed since they were sorted);
    // the list is also sorted again when `order` or `toTop` differ from the last merge.
    void merge(UINodeList batch, SortState order, bool toTop, bool sortAll = false);
    // Drops the rows with these paths; gives how many rows went.
    std::size_t remove(const std::unordered_set<std::string>& paths);
    void clear();

    // Every row, in shown order. Costs no copy of the rows.
    DisplayList display() const;
    std::size_t size() const { return top->size() + rest->size(); }

private:
    void sortAgain(SortState newOrder, bool toTop);
    void appendOwner(UINodeList batch);
    RowRef makeRef(const std::shared_ptr<UINode>& node, ResultsOrder& sorter);
    std::shared_ptr<const RowRefs> mergedInto(
        const RowRefs& rows, RowRefs batch, ResultsOrder& sorter, bool byScore);

    std::shared_ptr<RowBufferPool> pool = std::make_shared<RowBufferPool>();
    // With the rule on, `top` holds the rows below the score limit by score, then sort order;
    // `rest` all others in sort order. With it off, everything is in `rest`.
    std::shared_ptr<const RowRefs> top = pool->share({});
    std::shared_ptr<const RowRefs> rest = pool->share({});
    SortState order;
    bool split = false;
    std::uint32_t nextSequence = 0;
    std::shared_ptr<DisplayList::Owners> owners = std::make_shared<DisplayList::Owners>();
};

} // namespace trawler
