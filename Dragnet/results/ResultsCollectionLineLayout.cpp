#include "Dragnet/results/ResultsCollectionLineLayout.h"

namespace trawler {

void ResultsCollectionLineLayout::prepareLayout(QSizeF scrollViewFrame, int numberOfItems)
{
    layoutAttributes.clear();
    const double width = scrollViewFrame.width();
    const double height = scrollViewFrame.height() - 10;
    contentSize = QSizeF(width, height);
    if (numberOfItems <= 0)
        return;
    const double step = width / numberOfItems;
    // A card's picture and texts fill its left 256 points, so its left edge goes 128 left of the
    // middle of the card's share of the line; a pair moves 50 towards the middle so the two do
    // not look lost at the ends of a wide window.
    const double y = height * 0.5 - 154.5;
    layoutAttributes.reserve(static_cast<std::size_t>(numberOfItems));
    for (int i = 0; i < numberOfItems; ++i) {
        double x = i * step + step * 0.5 - 128;
        if (numberOfItems == 2)
            x += i == 0 ? 50 : -50;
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
