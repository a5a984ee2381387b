#pragma once

#include "Dragnet/language/SentenceComponent.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <vector>

namespace trawler {

// One attribute run of a styled query: a range of the text in UTF-16 units, its font and its
// foreground colour (absent: the field's standard text colour).
struct QueryStyleRun {
    TextRange range;
    QFont font;
    std::optional<QColor> foregroundColor;

    bool operator==(const QueryStyleRun&) const = default;
};

// The query text with the runs the query field applies to it, in order; where runs overlap the
// later one wins. Nothing here draws: the query window applies the runs to its field.
struct StyledQueryString {
    QString string;
    std::vector<QueryStyleRun> runs;

    // The colour in force at a UTF-16 position (absent: the standard text colour).
    std::optional<QColor> foregroundColorAt(qsizetype position) const;

    static QColor recognisedCommandColor();
    static QColor unrecognisedCommandColor();
};

} // namespace trawler
