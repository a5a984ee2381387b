#pragma once

#include "Dragnet/language/StyledQueryString.h"

#include <QColor>
#include <QList>
#include <QTextLayout>
#include <optional>

namespace trawler {

// The runs of a styled query as text-layout formats: one format per stretch of the text, no two
// overlapping (where runs overlap the later one wins), none past the end of the text. A run
// without a colour keeps the standard text colour (no foreground in its format). Given the
// background the text lies on, each colour is made to read on it (ReadableColor).
struct StyledQueryFormats {
    StyledQueryFormats() = delete;

    // Whether the formats carry the runs' fonts, or only their colours (for a text field that
    // keeps its own font).
    enum class Fonts { included, left };

    static QList<QTextLayout::FormatRange> formatRanges(const StyledQueryString& styled,
        Fonts fonts = Fonts::included, std::optional<QColor> background = std::nullopt);
};

} // namespace trawler
