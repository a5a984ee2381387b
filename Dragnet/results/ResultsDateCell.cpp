/*
 * Makes the text of a date in a format chosen by the cell's width and keeps it for the next
 * drawing. The formatter is settled before the lookup, so a kept text always has the current
 * styles.
 */
#include "Dragnet/results/ResultsDateCell.h"

namespace trawler {

namespace {

    // A list shows few screens of rows between two resets; more texts than this are not kept.
    constexpr qsizetype keptTexts = 4096;

} // namespace

std::pair<DateFormatterStyle, DateFormatterStyle> ResultsDateCell::stylesForWidth(double width)
{
    using Style = DateFormatterStyle;
    // The limits are exclusive: 250 still gets the medium date.
    if (width > 250)
        return { Style::fullStyle, Style::shortStyle };
    if (width > 150)
        return { Style::mediumStyle, Style::shortStyle };
    if (width > 100)
        return { Style::shortStyle, Style::shortStyle };
    return { Style::shortStyle, Style::noStyle };
}

void ResultsDateCell::setDateDisplayText(double width)
{
    // Without the check for a formatter, a first width of 0 would match the initial value and
    // leave none.
    if (width == lastDrawWidth && formatter)
        return;
    lastDrawWidth = width;
    const auto wanted = stylesForWidth(width);
    if (formatter && wanted == styles)
        return;
    styles = wanted;
    formatter.emplace(styles.first, styles.second);
    // Texts are stored by date alone, so those in the old styles must go.
    texts.clear();
}

QString ResultsDateCell::text(std::int64_t date, double width)
{
    setDateDisplayText(width);
    const auto found = texts.constFind(date);
    if (found != texts.constEnd())
        return *found;
    if (texts.size() >= keptTexts)
        texts.clear();
    ++formattedCount;
    return *texts.insert(date, formatter->dateToString(double(date)));
}

} // namespace trawler
