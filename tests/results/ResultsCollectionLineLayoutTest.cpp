// The line layout of the cards, pure and in a card view of the default window size, and the
// selection look of a card.
#include "Dragnet/results/ResultsCollectionLineLayout.h"
#include "Dragnet/results/ImageExtensions.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"
#include "QtPrinters.h"

#include <QImage>
#include <gtest/gtest.h>

using trawler::ResultsCollectionLineLayout;
using trawler::ResultsCollectionViewItem;

namespace {

// Collects the left edges of the first cards so that a whole line can be compared at once. A card
// without a frame gives -1e9, a place no card can have, so the comparison fails readably instead
// of reading an absent frame.
std::vector<double> xs(const ResultsCollectionLineLayout& layout, int count)
{
    std::vector<double> found;
    for (int index = 0; index < count; ++index) {
        const auto frame = layout.layoutAttributesForItemAtIndexPath(index);
        found.push_back(frame ? frame->x() : -1e9);
    }
    return found;
}

} // namespace

TEST(ResultsCollectionLineLayout, PlacesOneTwoOrThreeCardsOnOneLine)
{
    struct Case {
        int count;
        std::vector<double> x;
    };
    // The places follow from equal shares of the width. Two cards get 450 each with middles at 225
    // and 675; less 128 that is 97 and 547, and 50 inwards gives 147 and 497. Three get 300 each
    // with middles at 150, 450 and 750, so 22, 322 and 622.
    const Case cases[] = {
        { 1, { 322 } }, // 128 left of the middle: the card itself sits 22 right of it
        { 2, { 147, 497 } }, // each 50 towards the middle
        { 3, { 22, 322, 622 } }, // no such offset for more than two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ResultsCollectionLineLayout layout;
        layout.prepareLayout(QSizeF(900, 600), c.count);
        EXPECT_EQ(layout.collectionViewContentSize(), QSizeF(900, 590));
        EXPECT_EQ(xs(layout, c.count), c.x);
        for (int index = 0; index < c.count; ++index) {
            const auto frame = layout.layoutAttributesForItemAtIndexPath(index);
            ASSERT_TRUE(frame);
            EXPECT_DOUBLE_EQ(frame->y(), 140.5);
            EXPECT_EQ(frame->size(), QSizeF(300, 330));
        }
    }
}

TEST(ResultsCollectionLineLayout, FollowsTheSizeAndKeepsNoFramesOfCardsThatWent)
{
    ResultsCollectionLineLayout layout;
    layout.prepareLayout(QSizeF(900, 600), 3);
    // The same layout object is prepared again, larger and with fewer cards, so frames kept from
    // the first call would show up below.
    layout.prepareLayout(QSizeF(1200, 800), 1);
    EXPECT_EQ(layout.collectionViewContentSize(), QSizeF(1200, 790));
    ASSERT_TRUE(layout.layoutAttributesForItemAtIndexPath(0));
    // 472 is the middle of 1200 less 128. The top is 100 lower than in a 600 high area, which is
    // half of the added height.
    EXPECT_EQ(*layout.layoutAttributesForItemAtIndexPath(0), QRectF(472, 240.5, 300, 330));
    EXPECT_FALSE(layout.layoutAttributesForItemAtIndexPath(1));
    EXPECT_FALSE(layout.layoutAttributesForItemAtIndexPath(2));
    EXPECT_FALSE(layout.layoutAttributesForItemAtIndexPath(-1));

    // Without cards the content still takes its size from the area, 10 less in height.
    layout.prepareLayout(QSizeF(1200, 800), 0);
    EXPECT_EQ(layout.collectionViewContentSize(), QSizeF(1200, 790));
    EXPECT_FALSE(layout.layoutAttributesForItemAtIndexPath(0));
}

TEST(ResultsCollectionLineLayout, CardsInASmallAreaAreNeverCutNorOverlap)
{
    struct Case {
        QSizeF area;
        int count;
    };
    // A 600 x 400 window leaves about 250 points for the cards; 560 is the narrowest window.
    const Case cases[] = { { { 600, 250 }, 1 }, { { 600, 250 }, 2 }, { { 560, 190 }, 2 },
        { { 560, 345 }, 2 }, { { 600, 360 }, 1 }, { { 300, 600 }, 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.area.width() << "x" << c.area.height() << " " << c.count << " card(s)");
        ResultsCollectionLineLayout layout;
        layout.prepareLayout(c.area, c.count);
        const QSizeF content = layout.collectionViewContentSize();
        // Starts below zero so that a first card at the very left edge would still pass the
        // overlap check.
        double lastRight = -1;
        for (int index = 0; index < c.count; ++index) {
            const auto frame = layout.layoutAttributesForItemAtIndexPath(index);
            ASSERT_TRUE(frame);
            // The picture and the texts fill the card's left 256 points, all of its height.
            const QRectF filled(frame->topLeft(), QSizeF(256, frame->height()));
            // Areas lower than the 330 high card, or too narrow for two pictures of 256 side by
            // side, pass only if the content grows beyond the area. In the 300 wide case two cards
            // need at least 512.
            EXPECT_TRUE(QRectF(QPointF(0, 0), content).contains(filled)) << index;
            EXPECT_GE(filled.top(), ResultsCollectionLineLayout::edge);
            EXPECT_GT(filled.left(), lastRight) << "cards do not overlap";
            lastRight = filled.right();
        }
        EXPECT_GE(content.width(), c.area.width());
        EXPECT_GE(content.height(), c.area.height() - 10);
    }
}

TEST(ResultsCollectionViewItem, SelectionShowsTheVignettedPictureAndPlainAgainAfter)
{
    ResultsCollectionViewItem item;
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(200, 200, 200));
    item.rawImage = icon;
    item.showRawImage();
    EXPECT_EQ(item.imageView->image(), icon);

    item.setSelected(true);
    EXPECT_TRUE(item.isSelected());
    EXPECT_EQ(item.imageView->image(), trawler::applyVignette(icon));
    // Without this check the one before it would also pass if the vignette changed nothing.
    EXPECT_NE(item.imageView->image(), icon);
    EXPECT_EQ(item.textField->backgroundRole(), QPalette::Highlight);

    item.setSelected(false);
    EXPECT_FALSE(item.isSelected());
    // Deselecting must bring back the untouched picture, so the vignetted one may not replace
    // rawImage.
    EXPECT_EQ(item.imageView->image(), icon);

    // A picture that arrives later is vignetted the same way.
    QImage preview(90, 60, QImage::Format_ARGB32_Premultiplied);
    preview.fill(QColor(250, 250, 250));
    item.rawImage = preview;
    item.setSelected(true);
    EXPECT_EQ(item.imageView->image(), trawler::applyVignette(preview));

    item.rawImage = QImage();
    // The card is selected already, so setting the same state again still has to redraw from
    // rawImage.
    item.setSelected(true);
    EXPECT_TRUE(item.imageView->image().isNull()) << "a selected card without picture shows none";
}
