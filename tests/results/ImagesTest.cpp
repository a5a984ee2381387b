// Image operations of the result views and the label-colour dots.
#include "Dragnet/results/FileLabelColorText.h"
#include "Dragnet/results/ImageExtensions.h"
#include "QtPrinters.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

QImage filled(int width, int height, QColor color = QColor(200, 180, 160))
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The sum runs from 0 for black to 765 for white, so one number is enough to compare shades.
int brightness(const QImage& image, int x, int y)
{
    const QColor color = image.pixelColor(x, y);
    return color.red() + color.green() + color.blue();
}

} // namespace

TEST(ImageExtensions, FittingKeepsTheAspectRatioAndNeverEnlarges)
{
    // The scale is the smallest of 16 / width, 16 / height and 1. For 100 x 50 that is 0.16,
    // giving 16 x 8. For 1000 x 1 the height would come to 0.016, and the expected 1 shows that a
    // side does not vanish.
    const std::pair<QSize, QSize> cases[] = {
        { { 512, 512 }, { 16, 16 } },
        { { 100, 50 }, { 16, 8 } },
        { { 64, 32 }, { 16, 8 } },
        { { 10, 40 }, { 4, 16 } },
        { { 12, 12 }, { 12, 12 } },
        { { 8, 8 }, { 8, 8 } },
        { { 1000, 1 }, { 16, 1 } },
    };
    for (const auto& [from, to] : cases) {
        const QImage source = filled(from.width(), from.height());
        EXPECT_EQ(resize(source, QSizeF(16, 16)).size(), to)
            << from.width() << "x" << from.height();
        // The result is a new image; the source keeps its size.
        EXPECT_EQ(source.size(), from);
    }
    EXPECT_TRUE(resize(QImage(), QSizeF(16, 16)).isNull());
}

TEST(ImageExtensions, FlippedFittingTurnsThePictureUpsideDown)
{
    // The picture is smaller than the 16 x 16 box and so is not scaled. The black top row stays
    // exactly one pixel high and must turn up in row 7 after the flip.
    QImage source = filled(8, 8, Qt::white);
    for (int x = 0; x < 8; ++x)
        source.setPixelColor(x, 0, Qt::black);
    EXPECT_EQ(resize(source, QSizeF(16, 16)).pixelColor(3, 0), QColor(Qt::black));
    const QImage flipped = resize(source, QSizeF(16, 16), true);
    EXPECT_EQ(flipped.pixelColor(3, 7), QColor(Qt::black));
    EXPECT_EQ(flipped.pixelColor(3, 0), QColor(Qt::white));
}

TEST(ImageExtensions, PrettyFrameShrinksThePictureInsideAGrayFrame)
{
    // Read along row 50 from the left, the result is gray at 2, clear at 4 and red further in. The
    // right side mirrors this, with gray at 97. Red at 6 and at 93 means the picture still spans
    // at least 88 of the 100 pixels.
    const QImage framed = addPrettyFrame(filled(100, 100, Qt::red));
    EXPECT_EQ(framed.size(), QSize(100, 100));
    EXPECT_EQ(framed.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(framed.pixelColor(4, 50).alpha(), 0);
    EXPECT_EQ(framed.pixelColor(2, 50), QColor(Qt::gray));
    EXPECT_EQ(framed.pixelColor(97, 50), QColor(Qt::gray));
    EXPECT_EQ(framed.pixelColor(50, 2), QColor(Qt::gray));
    EXPECT_EQ(framed.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(framed.pixelColor(6, 6), QColor(Qt::red));
    EXPECT_EQ(framed.pixelColor(93, 93), QColor(Qt::red));
    EXPECT_EQ(framed.pixelColor(95, 95).alpha(), 0);
}

TEST(ImageExtensions, VignetteDarkensTheCornersNotTheCentre)
{
    const QImage source = filled(120, 80, QColor(240, 240, 240));
    const QImage darkened = applyVignette(source);
    EXPECT_EQ(darkened.size(), source.size());
    EXPECT_EQ(brightness(darkened, 60, 40), brightness(source, 60, 40));
    // The centre keeps its 720, so each corner must fall below 360.
    for (const QPoint corner : { QPoint(0, 0), QPoint(119, 0), QPoint(0, 79), QPoint(119, 79) })
        EXPECT_LT(brightness(darkened, corner.x(), corner.y()), brightness(darkened, 60, 40) / 2);
    // The middle of the left edge is darker than a point halfway to the centre, so the shade
    // reaches the sides as well as the corners.
    EXPECT_LT(brightness(darkened, 0, 40), brightness(darkened, 30, 40));
    // 720 is 3 * 240: the source's own pixels were not written to.
    EXPECT_EQ(brightness(source, 0, 0), 720);
    EXPECT_TRUE(applyVignette(QImage()).isNull());
}

TEST(ImageExtensions, BadgeTextTouchesItsCorner)
{
    const QString text = QStringLiteral("42");
    // Glyph shapes depend on the installed font, so the ink is held against the text's measured
    // box and not against fixed pixels.
    const QRect measured
        = QFontMetrics(QGuiApplication::font()).boundingRect(QRect(0, 0, 64, 64), 0, text);
    const auto inkBox = [](const QImage& image) {
        // A default QRect is null, and uniting it with a pixel gives just that pixel. An image
        // without ink therefore returns an empty box.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 0)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QImage clear(64, 64, QImage::Format_ARGB32_Premultiplied);
    QImage transparent = clear;
    // A new QImage has uninitialised pixels, so it must be filled before its alpha can tell ink
    // from background.
    transparent.fill(Qt::transparent);

    const QImage bottomRight = badge(transparent, text, BadgeLocation::bottomRight);
    EXPECT_EQ(bottomRight.size(), QSize(64, 64));
    const QRect ink = inkBox(bottomRight);
    ASSERT_FALSE(ink.isEmpty());
    // If the text measured 20 wide, no ink could start left of 64 - 20 = 44. The height is bounded
    // in the same way.
    EXPECT_GE(ink.left(), 64 - measured.width());
    EXPECT_GE(ink.top(), 64 - measured.height());

    const QRect topLeft = inkBox(badge(transparent, text, BadgeLocation::topLeft));
    EXPECT_LE(topLeft.right(), measured.width());
    EXPECT_LE(topLeft.bottom(), measured.height());
    // A check on the helper itself: a blank image must give no ink, or the bounds above would
    // prove nothing.
    EXPECT_TRUE(inkBox(transparent).isEmpty());
}

TEST(FileLabelColorText, OneCentredDotPerColour)
{
    const AttributedString dots = FileLabelColorText::attrStringForColors({ Qt::red, Qt::blue });
    EXPECT_EQ(dots.string, QStringLiteral("\u25c9\u25c9"));
    EXPECT_EQ(dots.alignment, Qt::AlignHCenter);
    // The lines below index both entries, so a wrong count has to stop the test here.
    ASSERT_EQ(dots.formats.size(), 2);
    EXPECT_EQ(dots.formats[0].start, 0);
    EXPECT_EQ(dots.formats[1].start, 1);
    EXPECT_EQ(dots.formats[0].format.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(dots.formats[1].format.foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(dots.formats[0].format.font().pointSize(), 16);
    const QString html = dots.toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("align=\"center\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#ff0000")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#0000ff")));

    const AttributedString none = FileLabelColorText::attrStringForColors({});
    EXPECT_TRUE(none.string.isEmpty());
    EXPECT_TRUE(none.formats.isEmpty());
}

TEST(AttributedString, HtmlEscapesTheText)
{
    AttributedString text;
    text.string = QStringLiteral("<b>a & b</b>");
    // The whole string is compared, so this also fixes what a text without formats gives: left
    // alignment and no markup around the characters.
    EXPECT_EQ(text.toHtml(),
        QStringLiteral("<p align=\"left\" style=\"margin:0\">&lt;b&gt;a &amp; b&lt;/b&gt;</p>"));
}
