#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace trawler {

// A half-open range of dates: `lowerBound` included, `upperBound` excluded.
struct DateRange {
    QDateTime lowerBound;
    QDateTime upperBound;

    bool operator==(const DateRange&) const = default;
};

// A half-open range of byte counts: `lowerBound` included, `upperBound` excluded.
struct ByteCountRange {
    int64_t lowerBound = 0;
    int64_t upperBound = 0;

    bool operator==(const ByteCountRange&) const = default;
};

// The engine hints of one query: criteria an engine may hand to the kernel, the metadata layer or
// the results cache instead of testing every item itself. Commands narrow it while the query is
// built; engines only read it.
struct QuerySearchArguments {
    // Whether results must still be tested against the search location.
    bool checkPathForResults = true;
    // One name word an engine may search for by name.
    std::optional<QString> word;
    std::optional<DateRange> modificationDate;
    std::optional<DateRange> creationDate;
    std::optional<ByteCountRange> fileSize;

    bool operator==(const QuerySearchArguments&) const = default;
};

} // namespace trawler
