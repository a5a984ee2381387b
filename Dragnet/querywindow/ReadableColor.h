#pragma once

#include <QColor>

namespace trawler {

// Text colours that read on their background in light and dark themes alike. A colour chosen
// for a white field (the blue of recognised command words) all but vanishes on a dark one; the
// colour keeps its hue and is made lighter or darker just enough to stand out again.
struct ReadableColor {
    ReadableColor() = delete;

    // The contrast that body text needs to be read comfortably.
    static constexpr double minimumContrast = 4.5;

    // The contrast ratio of two opaque colours, from 1 (the same) to 21 (black and white).
    static double contrast(const QColor& a, const QColor& b);
    // `color` itself when it has the contrast against `background`; otherwise the same hue
    // lightened (on a dark background) or darkened (on a light one) until it has.
    static QColor against(
        const QColor& color, const QColor& background, double ratio = minimumContrast);
};

} // namespace trawler
