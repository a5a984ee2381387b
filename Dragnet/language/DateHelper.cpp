/*
 * Takes the month names for a locale and calendar from ICU, lower-cases them and finds a word's
 * month number by its place in the lists. The shared instance is made once, unless a scoped
 * environment supplies its own.
 */
#include "Dragnet/language/DateHelper.h"

#include <unicode/dtfmtsym.h>

namespace trawler {

// Defined with the override state in DateEnvironment.cpp and declared here because no header
// carries it.
std::shared_ptr<const DateHelper> overriddenDateHelper();

namespace {

    QStringList lowercaseNames(const icu::UnicodeString* names, int32_t count)
    {
        QStringList lowered;
        for (int32_t i = 0; i < count; ++i) {
            const QString name(
                reinterpret_cast<const QChar*>(names[i].getBuffer()), names[i].length());
            lowered.append(name.toLower());
        }
        return lowered;
    }

} // namespace

const DateHelper& DateHelper::shared()
{
    if (const std::shared_ptr<const DateHelper> scoped = overriddenDateHelper()) {
        // The scope that made it keeps it alive; tests hold that scope for as long as they
        // use the names.
        return *scoped;
    }
    static const DateHelper made(DateEnvironment::current());
    return made;
}

DateHelper::DateHelper(const DateEnvironment& environment)
    : theCalendar(environment.makeCalendar())
{
    // Without a calendar or symbols the lists stay empty, and monthNumber then finds no word.
    if (!theCalendar)
        return;
    UErrorCode status = U_ZERO_ERROR;
    // Asks for the names of this calendar's type, so that positions in the lists match its months.
    const icu::DateFormatSymbols symbols(environment.locale(), theCalendar->getType(), status);
    if (U_FAILURE(status))
        return;
    int32_t count = 0;
    const icu::UnicodeString* names
        = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    monthSymbols = lowercaseNames(names, count);
    names = symbols.getMonths(
        count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    shortMonthSymbols = lowercaseNames(names, count);
}

std::optional<int> DateHelper::monthNumber(const QString& lowercaseWord) const
{
    qsizetype index = monthSymbols.indexOf(lowercaseWord);
    if (index < 0)
        index = shortMonthSymbols.indexOf(lowercaseWord);
    if (index < 0)
        return std::nullopt;
    // "march" is at index 2 and gives 3; "mar" is missing from the full names and gives 3 through
    // the short ones.
    return int(index) + 1;
}

} // namespace trawler
