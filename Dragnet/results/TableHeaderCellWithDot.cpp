#include "Dragnet/results/TableHeaderCellWithDot.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace trawler {

namespace {

    // The small system font is to the regular one as 11 is to 13 points.
    constexpr double smallFontScale = 11.0 / 13.0;

    QColor grey(int level) { return QColor(level, level, level); }

    QColor separatorColor(const QPalette& palette)
    {
        QColor color = palette.color(QPalette::WindowText);
        color.setAlphaF(0.25);
        return color;
    }

    void line(QPainter& painter, QPointF from, QPointF to, const QColor& color)
    {
        painter.setPen(QPen(color, 1));
        painter.drawLine(from, to);
    }

} // namespace

TableHeaderCellWithDot::TableHeaderCellWithDot(QString title)
    : title(std::move(title))
{
}

bool TableHeaderCellWithDot::isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness()
        < palette.color(QPalette::WindowText).lightness();
}

QImage TableHeaderCellWithDot::arrowImage(const QString& name)
{
    const bool up = name == QLatin1String("TableHeaderCellArrowUp");
    // Drawn at four times the size, so it stays sharp at one and a half and on dense screens.
    constexpr int scale = 4;
    QImage image(QSize(int(arrowSize.width()) * scale, int(arrowSize.height()) * scale),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QPainterPath chevron;
    const double w = arrowSize.width();
    const double h = arrowSize.height();
    if (up) {
        chevron.moveTo(0.75, h - 0.75);
        chevron.lineTo(w / 2, 0.75);
        chevron.lineTo(w - 0.75, h - 0.75);
    } else {
        chevron.moveTo(0.75, 0.75);
        chevron.lineTo(w / 2, h - 0.75);
        chevron.lineTo(w - 0.75, 0.75);
    }
    painter.setPen(QPen(Qt::black, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}

QRectF TableHeaderCellWithDot::interiorFrame(const QRectF& cellFrame)
{
    return cellFrame.adjusted(2, 2, -2, -2).translated(2, 2);
}

QRectF TableHeaderCellWithDot::arrowRect(const QRectF& interior)
{
    // The vertical origin is the interior's top added to itself: 8 for a header at the top.
    return QRectF(QPointF(interior.x() + interior.width() - 20, interior.y() + interior.y()),
        arrowSize * 1.5);
}

void TableHeaderCellWithDot::drawWithFrame(
    QPainter& painter, const QRectF& cellFrame, const QWidget& view) const
{
    draw(painter, cellFrame, view, QFont::Normal);
}

void TableHeaderCellWithDot::highlight(
    QPainter& painter, const QRectF& cellFrame, const QWidget& view) const
{
    draw(painter, cellFrame, view, QFont::Medium);
}

void TableHeaderCellWithDot::draw(
    QPainter& painter, const QRectF& cellFrame, const QWidget& view, QFont::Weight weight) const
{
    painter.save();
    paintBackground(painter, cellFrame, view);
    QFont font = view.font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * smallFontScale);
    else
        font.setPixelSize(std::max(1, int(font.pixelSize() * smallFontScale)));
    font.setWeight(weight);
    drawInteriorWithFrame(painter, interiorFrame(cellFrame), view, font);
    painter.restore();
}

void TableHeaderCellWithDot::drawInteriorWithFrame(
    QPainter& painter, const QRectF& frame, const QWidget& view, const QFont& font) const
{
    const QPalette& palette = view.palette();
    // A light palette's window text is dark, so it reads on the light grey field as well.
    const QColor textColor = palette.color(QPalette::WindowText);
    painter.save();
    painter.setFont(font);
    painter.setPen(textColor);
    QRectF titleFrame = frame;
    if (shouldDrawSortIndicator)
        titleFrame.setRight(arrowRect(frame).left() - 2);
    // The title sits in the middle of the whole header's height, not of the lowered interior.
    const double height = frame.height() + 4;
    titleFrame.setTop(frame.top() - 4);
    titleFrame.setHeight(height);
    const QString shown
        = QFontMetricsF(font).elidedText(title, Qt::ElideRight, std::max(0.0, titleFrame.width()));
    painter.drawText(titleFrame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    if (shouldDrawSortIndicator) {
        // A template image: its shape, in the title's colour.
        QImage arrow = arrowImage(assending ? QStringLiteral("TableHeaderCellArrowUp")
                                            : QStringLiteral("TableHeaderCellArrow"));
        QPainter tint(&arrow);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(0, 0), arrow.deviceIndependentSize()), textColor);
        tint.end();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(arrowRect(frame), arrow);
    }
    painter.restore();
}

void TableHeaderCellWithDot::paintBackground(
    QPainter& painter, const QRectF& cellFrame, const QWidget& view) const
{
    if (isDark(view.palette()))
        paintBackgroundDark(painter, cellFrame, view);
    else
        paintBackgroundNormal(painter, cellFrame);
}

void TableHeaderCellWithDot::paintBackgroundNormal(QPainter& painter, const QRectF& f) const
{
    painter.fillRect(f, grey(236));
    // The lines lie on the header's last and first pixel rows and its last pixel column.
    const double bottom = f.bottom() - 0.5;
    const double top = f.top() + 0.5;
    const double right = f.right() - 0.5;
    line(painter, { f.left(), bottom }, { f.right(), bottom }, grey(177));
    line(painter, { f.left(), top }, { f.right(), top }, grey(187));
    line(painter, { right, f.top() + 3 }, { right, f.bottom() - 3 }, grey(207));
}

void TableHeaderCellWithDot::paintBackgroundDark(
    QPainter& painter, const QRectF& f, const QWidget& view) const
{
    // The field stays clear: the header view's own background shows through.
    const QColor separator = separatorColor(view.palette());
    const double bottom = f.bottom() - 0.5;
    const double top = f.top() + 0.5;
    const double right = f.right() - 5.5;
    line(painter, { f.left(), bottom }, { f.right(), bottom }, separator);
    line(painter, { f.left(), top }, { f.right(), top }, separator);
    line(painter, { right, f.top() + 3 }, { right, f.bottom() - 3 }, separator);
}

} // namespace trawler
