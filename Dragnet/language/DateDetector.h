#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace trawler {

// One date that the detector found: midnight of that day in the user's time zone.
struct DateFound {
    QDateTime date;
    bool operator==(const DateFound&) const = default;
};

// Finds simple numeric dates ("12/25/2018", "25-12-18", "12 25") in a short text. Numbers are
// assembled into year, month and day by fixed rules in which the user's short date pattern
// decides whether the day or the month comes first.
struct DateDetector {
    static std::vector<DateFound> simpleDatesInString(const QString& text);
};

} // namespace trawler
