#pragma once

#include "Dragnet/language/StyledQueryString.h"

#include <QList>
#include <QTextLayout>

namespace trawler {

// The runs of a styled query as text-layout formats: one format per stretch of the text, no two
// overlapping (where runs overlap the later one wins), positions carried from the lower-cased
// copy the language measured them in to the text as typed. A run without a colour keeps the
// standard text colour (no foreground in its format).
struct StyledQueryFormats {
    StyledQueryFormats() = delete;

    // Whether the formats carry the runs' fonts, or only their colours (for a text field that
    // keeps its own font).
    enum class Fonts { included, left };

    // `lowered` is the lower-cased copy of `styled.string` the run positions count in.
    static QList<QTextLayout::FormatRange> formatRanges(
        const StyledQueryString& styled, const QString& lowered, Fonts fonts = Fonts::included);
};

} // namespace trawler
