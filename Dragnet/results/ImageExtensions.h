#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

namespace trawler {

// The corner of an image a badge is written into.
enum class BadgeLocation { bottomLeft, bottomRight, topLeft, topRight };

// Operations on images that return a new image and leave the given one unchanged. They use no
// widgets and keep no state, so they run on any thread.

// The image scaled down to fit `size`, its aspect ratio kept; never larger than it was. A 64 x 32
// icon fitted to 16 x 16 becomes 16 x 8; an 8 x 8 icon stays 8 x 8. `flipped` turns the picture
// upside down.
QImage resize(const QImage& image, QSizeF size, bool flipped = false);
// The picture shrunk into the rectangle 6 pixels in from each edge, inside a gray one-pixel frame
// 2 pixels in from each edge.
QImage addPrettyFrame(const QImage& image);
// The picture darkened toward its edges; the image unchanged when it is empty.
QImage applyVignette(const QImage& image);
// The text written with the application font into one corner, its measured box touching that
// corner's edges.
QImage badge(const QImage& image, const QString& string, BadgeLocation badgeWhere);

} // namespace trawler
