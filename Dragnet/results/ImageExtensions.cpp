/*
 * Makes small pictures out of larger ones: scaling, framing, darkening and lettering. Most of the
 * functions paint the source onto a fresh transparent canvas, so whatever the painting leaves
 * untouched stays see-through. The vignette instead converts the image and rewrites its pixels row
 * by row. No function calls another, so they can be combined in any order.
 */
#include "Dragnet/results/ImageExtensions.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace trawler {

namespace {

    QImage transparentCanvas(QSize size)
    {
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        return canvas;
    }

} // namespace

QImage resize(const QImage& image, QSizeF size, bool flipped)
{
    if (image.isNull())
        return {};
    double w = image.width();
    double h = image.height();
    // Width is fitted first, then height against the already reduced size, so both limits hold.
    // 100 x 80 into 50 x 20: the width step gives 50 x 40, the height step takes 20 off the height
    // and 20 * 1.25 = 25 off the width, leaving 25 x 20.
    if (w > size.width()) {
        const double r = w / h;
        const double d = w - size.width();
        w = size.width();
        h = h - d / r;
    }
    if (h > size.height()) {
        const double r = w / h;
        const double d = h - size.height();
        h = size.height();
        w = w - d * r;
    }
    // At least one pixel each way: 1000 x 1 fitted to 10 x 10 has a height of 0.01, which would
    // round to an empty image.
    const QSize target(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
    QImage canvas = transparentCanvas(target);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(QPoint(0, 0), target), image);
    }
    return flipped ? canvas.mirrored(false, true) : canvas;
}

QImage addPrettyFrame(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage canvas = transparentCanvas(image.size());
    const QRect bounds(QPoint(0, 0), image.size());
    const QRect frame = bounds.adjusted(2, 2, -2, -2);
    {
        QPainter painter(&canvas);
        // A one-pixel line on the frame's own pixels (from 2 to size - 3), not blurred across two.
        painter.setPen(QPen(QColor(Qt::gray), 1.0));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Four pixels inside the frame rectangle, six from the edge: a 100 x 100 image is drawn 88
        // x 88.
        painter.drawImage(frame.adjusted(4, 4, -4, -4), image);
    }
    return canvas;
}

QImage applyVignette(const QImage& image)
{
    if (image.isNull())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double cx = (result.width() - 1) / 2.0;
    const double cy = (result.height() - 1) / 2.0;
    // A one-pixel image has its centre on its corner; the floor of 1 avoids dividing by zero.
    const double reach = std::max(std::hypot(cx, cy), 1.0);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            // Full brightness in the middle half, falling smoothly to a quarter at the corners.
            const double d = std::hypot(x - cx, y - cy) / reach;
            const double t = std::clamp((d - 0.5) / 0.5, 0.0, 1.0);
            // Halfway along the fall, d = 0.75 gives t = 0.5 and a factor of 1 - 0.75 * 0.5 =
            // 0.625.
            const double factor = 1.0 - 0.75 * t * t * (3 - 2 * t);
            const QRgb pixel = line[x];
            // Colours shrink while alpha stays, so none exceeds its alpha, as the premultiplied
            // format requires.
            line[x] = qRgba(int(qRed(pixel) * factor), int(qGreen(pixel) * factor),
                int(qBlue(pixel) * factor), qAlpha(pixel));
        }
    }
    return result;
}

QImage badge(const QImage& image, const QString& string, BadgeLocation badgeWhere)
{
    const int w = image.width();
    const int h = image.height();
    const QFont font = QGuiApplication::font();
    const QRect measured = QFontMetrics(font).boundingRect(QRect(0, 0, w, h), 0, string);
    const int bw = measured.width();
    const int bh = measured.height();
    QImage canvas = transparentCanvas(image.size());
    QPainter painter(&canvas);
    painter.drawImage(QRect(0, 0, w, h), image);
    // The corners are named with the origin at the bottom left.
    const bool left
        = badgeWhere == BadgeLocation::bottomLeft || badgeWhere == BadgeLocation::topLeft;
    const bool bottom
        = badgeWhere == BadgeLocation::bottomLeft || badgeWhere == BadgeLocation::bottomRight;
    const QRect box(left ? 0 : w - bw, bottom ? h - bh : 0, bw, bh);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, 0, string);
    // Ended by hand, as the painter would otherwise still be active on the canvas being returned.
    painter.end();
    return canvas;
}

} // namespace trawler
