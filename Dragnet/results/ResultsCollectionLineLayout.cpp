#include "Dragnet/results/ResultsCollectionLineLayout.h"

#include <algorithm>

namespace trawler {

void ResultsCollectionLineLayout::prepareLayout(QSizeF scrollViewFrame, int numberOfItems)
{
    layoutAttributes.clear();
    const double height = scrollViewFrame.height() - 10;
    // A card never lies partly outside the content: where the visible area is too small for
    // the cards, the content grows and the scroll area scrolls.
    const int cards = std::max(numberOfItems, 0);
    const double width
        = std::max(scrollViewFrame.width(), cards * (contentWidth + minimumGap) + minimumGap);
    contentSize = QSizeF(width, std::max(height, cellSize.height() + 2 * edge));
    if (numberOfItems <= 0)
        return;
    const double step = width / numberOfItems;
    // A card's picture and texts fill its left 256 points, so its left edge goes 128 left of the
    // middle of the card's share of the line; a pair moves 50 towards the middle so the two do
    // not look lost at the ends of a wide window, less where the two would come too close.
    const double nudge = std::clamp((step - contentWidth - minimumGap) / 2, 0.0, 50.0);
    const double y
        = std::clamp(height * 0.5 - 154.5, edge, contentSize.height() - cellSize.height() - edge);
    layoutAttributes.reserve(static_cast<std::size_t>(numberOfItems));
    for (int i = 0; i < numberOfItems; ++i) {
        double x = i * step + step * 0.5 - contentWidth / 2;
        if (numberOfItems == 2)
            x += i == 0 ? nudge : -nudge;
        layoutAttributes.emplace_back(QPointF(x, y), cellSize);
    }
}

std::vector<ResultsCollectionLineLayout::Attributes>
ResultsCollectionLineLayout::layoutAttributesForElementsInRect(const QRectF& rect) const
{
    std::vector<Attributes> found;
    for (std::size_t i = 0; i < layoutAttributes.size(); ++i) {
        if (layoutAttributes[i].intersects(rect))
            found.push_back({ static_cast<int>(i), layoutAttributes[i] });
    }
    return found;
}

std::optional<QRectF> ResultsCollectionLineLayout::layoutAttributesForItemAtIndexPath(
    int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= layoutAttributes.size())
        return std::nullopt;
    return layoutAttributes[static_cast<std::size_t>(index)];
}

} // namespace trawler
