/*
 * Tests a found item against a time span and offers the same span to the search engines. Both
 * methods take the span from `when` in seconds, and `what` chooses which time of the item is
 * compared and which hint is filled. Both fields are optional, so each method checks those it
 * reads before using them.
 */
#include "Dragnet/commands/DateCommand.h"

#include "Dragnet/commands/DateCommandCalendar.h"
#include "Dragnet/store/SearchResult.h"

namespace trawler {

QString DateCommand::commandExample() const
{
    if (!what)
        return {};
    switch (*what) {
    case DateCommandWhat::modificationDate:
        return QStringLiteral("modified");
    case DateCommandWhat::creationDate:
        return QStringLiteral("created");
    case DateCommandWhat::accessDate:
        return QStringLiteral("accessed");
    }
    return {};
}

bool DateCommand::commandImpApply(const SearchResult& to) const
{
    if (!what || !when)
        return true;
    const SecondsRange range = when->timeIntervalDateRange();
    switch (*what) {
    case DateCommandWhat::modificationDate:
        return range.contains(to.modDate);
    case DateCommandWhat::creationDate:
        return range.contains(to.creationDate);
    case DateCommandWhat::accessDate:
        return range.contains(to.lastAccessDate);
    }
    return true;
}

void DateCommand::commandImpQuerySearchArguments(QuerySearchArguments& to) const
{
    if (!what || !when)
        return;
    const SecondsRange range = when->timeIntervalDateRange();
    // The span comes in seconds while the hint holds dates, so both bounds are converted; they are
    // UTC dates naming the same moments.
    const DateRange hint { DateCommandCalendar::dateFromSeconds(range.lowerBound),
        DateCommandCalendar::dateFromSeconds(range.upperBound) };
    switch (*what) {
    case DateCommandWhat::modificationDate:
        to.modificationDate = hint;
        break;
    case DateCommandWhat::creationDate:
        to.creationDate = hint;
        break;
    case DateCommandWhat::accessDate:
        break;
    }
}

QString DateCommand::debugDescription() const
{
    // One space joins the parts even when a part is absent, so a command with neither gives a
    // single space.
    return (what ? what->name() : QString()) + u' ' + (when ? when->debugDescription() : QString());
}

} // namespace trawler
