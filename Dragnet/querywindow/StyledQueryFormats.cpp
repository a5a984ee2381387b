/*
 * Resolves overlapping runs in two passes. The first writes each run's index over the text units
 * it covers, so that the last writer stays; the second joins neighbouring units with the same
 * index into one format. Units no run covers keep -1 and get no format.
 */
#include "Dragnet/querywindow/StyledQueryFormats.h"

#include "Dragnet/querywindow/ReadableColor.h"

#include <algorithm>
#include <vector>

namespace trawler {

QList<QTextLayout::FormatRange> StyledQueryFormats::formatRanges(
    const StyledQueryString& styled, Fonts fonts, std::optional<QColor> background)
{
    const qsizetype length = styled.string.size();
    // Which run each unit of the text shows: later runs paint over earlier ones. Linear in the
    // text and the runs' lengths, as this runs on every keystroke.
    std::vector<int> shownRun(static_cast<std::size_t>(styled.string.size()), -1);
    for (std::size_t run = 0; run < styled.runs.size(); ++run) {
        const TextRange& range = styled.runs[run].range;
        // Clamping keeps the fill inside the vector. In a text of 5 units, a run at 3 of length 4
        // fills only units 3 and 4, and a negative length fills nothing, as `to` cannot fall below
        // `from`.
        const qsizetype from = std::clamp<qsizetype>(range.location, 0, length);
        const qsizetype to = std::clamp<qsizetype>(range.location + range.length, from, length);
        std::fill(shownRun.begin() + from, shownRun.begin() + to, static_cast<int>(run));
    }

    QList<QTextLayout::FormatRange> formats;
    for (std::size_t from = 0; from < shownRun.size();) {
        std::size_t to = from + 1;
        // Run 0 over units 0 to 5 and run 1 over 2 to 3 leave 0 0 1 1 0 0, hence three formats,
        // with run 0 used twice.
        while (to < shownRun.size() && shownRun[to] == shownRun[from])
            ++to;
        if (shownRun[from] >= 0) {
            const QueryStyleRun& run = styled.runs[static_cast<std::size_t>(shownRun[from])];
            QTextLayout::FormatRange format;
            format.start = static_cast<int>(from);
            format.length = static_cast<int>(to - from);
            if (fonts == Fonts::included)
                format.format.setFont(run.font);
            if (run.foregroundColor)
                format.format.setForeground(background
                        ? ReadableColor::against(*run.foregroundColor, *background)
                        : *run.foregroundColor);
            formats.append(format);
        }
        from = to;
    }
    return formats;
}

} // namespace trawler
