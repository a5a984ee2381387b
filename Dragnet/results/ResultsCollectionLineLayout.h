#pragma once

#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace trawler {

// Places the cards side by side on one horizontal line, all at one height taken from the height
// of the visible area. A pure function of the enclosing scroll area's size and the number of
// cards: every layout pass computes all frames anew, so no frame is kept for a card that no
// longer exists. In an area too small for them the cards keep their size and the content grows
// beyond the area (which then scrolls): no card is cut.
class ResultsCollectionLineLayout {
public:
    // The size of every card.
    static constexpr QSizeF cellSize { 300, 330 };
    // The part of a card its picture and texts fill, from its left edge.
    static constexpr double contentWidth = 256;
    // The least room above and below a card, and between the filled parts of two cards.
    static constexpr double edge = 5;
    static constexpr double minimumGap = 16;

    // One card's place: its index and its frame in the collection view's coordinates.
    struct Attributes {
        int index = 0;
        QRectF frame;
    };

    // Computes the content size and one frame per card for a scroll area of `scrollViewFrame`
    // and `numberOfItems` cards; what an earlier pass computed is dropped.
    void prepareLayout(QSizeF scrollViewFrame, int numberOfItems);

    // The width of the scroll area by its height less 10, or more where the cards need it;
    // empty before the first pass.
    QSizeF collectionViewContentSize() const { return contentSize; }
    // Every card whose frame meets the rectangle, by index.
    std::vector<Attributes> layoutAttributesForElementsInRect(const QRectF& rect) const;
    // The frame of the card at the index; none for an index the last pass did not place.
    std::optional<QRectF> layoutAttributesForItemAtIndexPath(int index) const;

private:
    QSizeF contentSize;
    // Index i holds the frame of card i.
    std::vector<QRectF> layoutAttributes;
};

} // namespace trawler
