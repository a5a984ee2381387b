#pragma once

#include "Dragnet/language/DateEnvironment.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <unicode/calendar.h>

namespace trawler {

// Calendar helpers shared by the date parts of the query language: the month names of the
// user's language, lower-cased so that a query word's `textLowered` compares by equality.
class DateHelper {
public:
    // Made from the environment in force at first use and kept for the whole run (a scoped
    // environment of a test answers with its own instance while it lives).
    static const DateHelper& shared();

    explicit DateHelper(const DateEnvironment& environment);

    QStringList monthSymbols; // calendar order, lower-cased
    QStringList shortMonthSymbols; // same order, lower-cased
    static constexpr double OneDay = 86400.0;
    // The user's calendar as it was when the names were taken; clone it before changing it.
    std::shared_ptr<const icu::Calendar> theCalendar;

    // The month number (1-based) of a lower-cased word: full names first, then short names.
    std::optional<int> monthNumber(const QString& lowercaseWord) const;
};

} // namespace trawler
