#include "Dragnet/results/ResultsOrder.h"

#include "Dragnet/results/UINode.h"
#include "Toolbelt/LocalizedStandardCompare.h"

#include <algorithm>

namespace trawler {

namespace {

    template <typename T> int threeWay(const T& a, const T& b)
    {
        return a < b ? -1 : b < a ? 1 : 0;
    }

} // namespace

ResultsOrder::ResultsOrder(SortState state)
    : state_(state)
{
}

const std::string& ResultsOrder::kindKey(const UINode& node)
{
    const QString kind = node.displayKind();
    auto found = kindKeys.find(kind);
    if (found == kindKeys.end())
        found = kindKeys.emplace(kind, toolbelt::localizedStandardSortKey(kind)).first;
    return found->second;
}

int ResultsOrder::comparePrimary(const UINode& a, const UINode& b)
{
    switch (state_.column) {
    case Column::name:
        return threeWay(a.displayNameSortKey(), b.displayNameSortKey());
    case Column::size:
        return threeWay(a.totalSize(), b.totalSize());
    case Column::modDate:
        return threeWay(a.modificationDate(), b.modificationDate());
    case Column::created:
        return threeWay(a.creationDate(), b.creationDate());
    case Column::kind:
        return threeWay(kindKey(a), kindKey(b));
    case Column::inside:
        return threeWay(a.displayInside(), b.displayInside());
    case Column::image:
        break;
    }
    return 0;
}

bool ResultsOrder::before(const UINode& a, const UINode& b)
{
    if (state_.column == Column::image)
        return false;
    const int primary = comparePrimary(a, b);
    if (primary != 0)
        return state_.reversed ? primary > 0 : primary < 0;
    // Ties on another column come A to Z by name, whatever the direction.
    return state_.column != Column::name && a.displayNameSortKey() < b.displayNameSortKey();
}

UINodeList ResultsOrder::sorted(UINodeList rows)
{
    if (state_.column != Column::image)
        std::stable_sort(rows.begin(), rows.end(),
            [this](const auto& a, const auto& b) { return before(*a, *b); });
    return rows;
}

UINodeList ResultsOrder::merged(UINodeList rows, UINodeList batch)
{
    batch = sorted(std::move(batch));
    if (rows.empty())
        return batch;
    UINodeList result;
    result.reserve(rows.size() + batch.size());
    const auto less = [this](const auto& a, const auto& b) { return before(*a, *b); };
    auto from = rows.begin();
    for (auto& row : batch) {
        // A new row goes after every row it does not go before (the earlier arrivals among equals),
        // so the runs between new rows are found by binary search, not compared one by one.
        const auto until = std::upper_bound(from, rows.end(), row, less);
        std::move(from, until, std::back_inserter(result));
        from = until;
        result.push_back(std::move(row));
    }
    std::move(from, rows.end(), std::back_inserter(result));
    return result;
}

UINodeList ResultsOrder::movedToTop(const UINodeList& rows)
{
    UINodeList top;
    for (const auto& row : rows)
        if (row->magicSortNumber() < topScoreLimit)
            top.push_back(row);
    std::stable_sort(top.begin(), top.end(),
        [](const auto& a, const auto& b) { return a->magicSortNumber() < b->magicSortNumber(); });
    UINodeList result = std::move(top);
    result.reserve(rows.size());
    for (const auto& row : rows)
        if (row->magicSortNumber() >= topScoreLimit)
            result.push_back(row);
    return result;
}

} // namespace trawler
