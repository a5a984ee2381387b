#pragma once

#include "Dragnet/results/Column.h"

#include <QHash>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace trawler {

class UINode;

using UINodeList = std::vector<std::shared_ptr<UINode>>;

// The sort column and direction of a results list, as one value that can be handed to another
// thread.
struct SortState {
    Column column = Column::name;
    bool reversed = false;

    bool operator==(const SortState&) const = default;
};

// The order of `UINode::sortNodes` as a comparison of two rows, so that a sorted batch can be
// merged into rows already in that order instead of sorting everything again. Rows the order
// holds equal keep the order in which they arrived. One instance per thread: it keeps the
// collation keys of the kind texts it met.
class ResultsOrder {
public:
    explicit ResultsOrder(SortState state);

    const SortState& state() const { return state_; }

    // True when `a` goes before `b`.
    bool before(const UINode& a, const UINode& b);

    // The rows in this order; rows it holds equal keep their order.
    UINodeList sorted(UINodeList rows);

    // `rows` (already in this order, given up by the caller) with `batch` merged in: the same list
    // as sorting `rows` followed by `batch`, rows held equal in that order. Costs the sort of the
    // batch and one pass over the rows.
    UINodeList merged(UINodeList rows, UINodeList batch);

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
