/*
 * Decides which of two rows goes first, by the sort column's value and, on ties, by the name key.
 * `comparePrimary` gives the full three-way result and `before` turns it into the strict order
 * that std::stable_sort needs. `keyPrefix` boils the same column value down to 64 bits, so its
 * cases must stay in step with `comparePrimary`, or the two would order rows differently. The
 * image column compares nothing, while `movedToTop` goes by scores alone and needs no instance.
 */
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

// `comparePrimary` holds two of these references at once. That works because unordered_map does
// not move its elements, so inserting the second kind leaves the first reference valid.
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

namespace {

    // The first eight bytes, the first the most significant; shorter texts end in zeros.
    std::uint64_t bytePrefix(const std::string& text)
    {
        // std::string compares its bytes as unsigned, and so does this number: "ab" packs to
        // 0x6162000000000000, below "b" at 0x6200000000000000. Texts sharing their first eight
        // bytes come out equal.
        std::uint64_t packed = 0;
        for (std::size_t at = 0; at < 8; ++at)
            packed = packed << 8 | (at < text.size() ? std::uint8_t(text[at]) : 0u);
        return packed;
    }

    // The first four UTF-16 units, as QString orders them.
    std::uint64_t unitPrefix(const QString& text)
    {
        std::uint64_t packed = 0;
        for (qsizetype at = 0; at < 4; ++at)
            packed = packed << 16 | (at < text.size() ? text[at].unicode() : 0u);
        return packed;
    }

    // Signed to unsigned, order kept.
    std::uint64_t ordered(std::int64_t value) { return std::uint64_t(value) ^ (1ull << 63); }

} // namespace

std::uint64_t ResultsOrder::keyPrefix(const UINode& node)
{
    switch (state_.column) {
    case Column::name:
        return bytePrefix(node.displayNameSortKey());
    case Column::size:
        return node.totalSize();
    case Column::modDate:
        return ordered(node.modificationDate());
    case Column::created:
        return ordered(node.creationDate());
    case Column::kind:
        return bytePrefix(kindKey(node));
    case Column::inside:
        return unitPrefix(node.displayInside());
    case Column::image:
        break;
    }
    return 0;
}

bool ResultsOrder::before(const UINode& a, const UINode& b)
{
    if (state_.column == Column::image)
        return false;
    // Descending flips the sign test and not the final answer, so equal rows still give false both
    // ways, as a strict order must.
    const int primary = comparePrimary(a, b);
    if (primary != 0)
        return state_.reversed ? primary > 0 : primary < 0;
    // Ties on another column come A to Z by name, whatever the direction.
    return state_.column != Column::name && a.displayNameSortKey() < b.displayNameSortKey();
}

UINodeList ResultsOrder::movedToTop(const UINodeList& rows)
{
    // Scores 100, 40, 7, 40 come out as 7, 40, 40, 100, the two 40s in their given order.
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
