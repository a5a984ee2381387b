#pragma once

#include "Dragnet/results/Column.h"
#include "Dragnet/results/UINode.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace trawler {

using UINodeList = std::vector<std::shared_ptr<UINode>>;

// The sort column and direction of a results list, as one value that can be handed to another
// thread.
struct SortState {
    Column column = Column::name;
    bool reversed = false;

    bool operator==(const SortState&) const = default;
};

inline const UINode& rowNode(const std::shared_ptr<UINode>& row) { return *row; }

// The order of `UINode::sortNodes` as a comparison of two rows, so that a sorted batch can be
// merged into rows already in that order instead of sorting everything again. Rows the order
// holds equal keep the order in which they arrived. One instance per thread: it keeps the
// collation keys of the kind texts it met.
//
// The list operations take rows of any type for which `rowNode(row)` gives the row's UINode.
class ResultsOrder {
public:
    explicit ResultsOrder(SortState state);

    const SortState& state() const { return state_; }

    // True when `a` goes before `b`.
    bool before(const UINode& a, const UINode& b);
    // The start of the row's key in the sort column as a number: a row with a smaller number
    // goes before (after, descending) one with a larger number; equal numbers decide nothing.
    std::uint64_t keyPrefix(const UINode& node);

    // The rows in this order; rows it holds equal keep their order.
    template <class Row> std::vector<Row> sorted(std::vector<Row> rows)
    {
        if (state_.column != Column::image)
            std::stable_sort(rows.begin(), rows.end(),
                [this](const Row& a, const Row& b) { return before(rowNode(a), rowNode(b)); });
        return rows;
    }

    // `rows` (already in this order, given up by the caller) with `batch` merged in: the same list
    // as sorting `rows` followed by `batch`, rows held equal in that order. Costs the sort of the
    // batch and one pass over the rows.
    template <class Row> std::vector<Row> merged(std::vector<Row> rows, std::vector<Row> batch)
    {
        return mergedSorted(std::move(rows), sorted(std::move(batch)),
            [this](const Row& a, const Row& b) { return before(rowNode(a), rowNode(b)); });
    }

    // Appends to `out` the rows of `rows` and `batch`, both ordered by `less`, in that order; on
    // ties the rows come first.
    template <class Row, class Less>
    static void mergeSortedInto(const std::vector<Row>& rows, const std::vector<Row>& batch,
        Less less, std::vector<Row>& out)
    {
        out.reserve(out.size() + rows.size() + batch.size());
        auto from = rows.begin();
        for (const Row& row : batch) {
            // A new row goes after every row it does not go before (the earlier arrivals among
            // equals): the runs between new rows are found by binary search and copied whole.
            const auto until = std::upper_bound(from, rows.end(), row, less);
            out.insert(out.end(), from, until);
            from = until;
            out.push_back(row);
        }
        out.insert(out.end(), from, rows.end());
    }
    template <class Row, class Less>
    static std::vector<Row> mergedSorted(std::vector<Row> rows, std::vector<Row> batch, Less less)
    {
        if (rows.empty())
            return batch;
        if (batch.empty())
            return rows;
        std::vector<Row> result;
        mergeSortedInto(rows, batch, less, result);
        return result;
    }

    // The rows whose relevance score is below 100 first, by score (ties in the given order), then
    // all the others in the given order. Every row is in the result exactly once.
    static UINodeList movedToTop(const UINodeList& rows);

    // Scores below this bring a row to the top; a row scoring exactly this stays with the others.
    static constexpr int topScoreLimit = 100;

private:
    const std::string& kindKey(const UINode& node);
    int comparePrimary(const UINode& a, const UINode& b);

    SortState state_;
    // Kind texts change after rows are made, but few different ones exist: each is collated once.
    std::unordered_map<QString, std::string> kindKeys;
};

} // namespace trawler
