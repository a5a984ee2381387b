#pragma once

#include "Dragnet/results/QWCDateFormatter.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

namespace trawler {

// The text of a date column's cells. The width of the column picks how much of the date shows
// (full date and time on a wide column, the short date alone on a narrow one); a text is made
// only when the width differs from the last one it was made for, or for a date not met at that
// width. One per date column of a list; GUI thread only.
class ResultsDateCell {
public:
    // The date and time styles for a cell of this width: full + short above 250, medium + short
    // above 150, short + short above 100, the short date alone otherwise.
    static std::pair<DateFormatterStyle, DateFormatterStyle> stylesForWidth(double width);

    // The text of `date` (seconds since 1970) in a cell `width` wide.
    QString text(std::int64_t date, double width);
    // Forgets the texts made (the day words change at midnight).
    void forgetTexts() { texts.clear(); }

    // The width the texts were last made for; 0 before the first.
    double lastDrawWidth = 0;
    // How many texts were formatted so far.
    int formattedCount = 0;

private:
    void setDateDisplayText(double width);

    std::optional<QWCDateFormatter> formatter;
    std::pair<DateFormatterStyle, DateFormatterStyle> styles;
    QHash<std::int64_t, QString> texts;
};

} // namespace trawler
