/*
 * Finds the colour at a text position by scanning the style runs, and supplies two fixed command
 * colours.
 */
#include "Dragnet/language/StyledQueryString.h"

namespace trawler {

std::optional<QColor> StyledQueryString::foregroundColorAt(qsizetype position) const
{
    std::optional<QColor> color;
    for (const QueryStyleRun& run : runs) {
        // The end is exclusive: location 3 with length 2 covers 3 and 4, not 5.
        if (position >= run.range.location && position < run.range.location + run.range.length)
            color = run.foregroundColor;
    }
    return color;
}

QColor StyledQueryString::recognisedCommandColor()
{
    return QColor::fromRgbF(65 / 255.0f, 104 / 255.0f, 170 / 255.0f, 1.0f);
}

QColor StyledQueryString::unrecognisedCommandColor()
{
    return QColor::fromRgbF(252 / 255.0f, 75 / 255.0f, 71 / 255.0f, 1.0f);
}

} // namespace trawler
