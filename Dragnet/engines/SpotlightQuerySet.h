#pragma once

#include "Dragnet/engines/SpotlightQuery.h"
#include "Dragnet/store/SearchDataSource.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace trawler {

class QueryContainer;

// The metadata engine of one search: the query's engine hints become at most two predicates
// (names and authors of the search words, or one date or size range), each run by a
// `SpotlightQuery`; every batch is narrowed to the search location (applications anywhere, when
// the query allows it) and passed on. It never reports that it has finished.
class SpotlightQuerySet final : public SearchDataSource {
public:
    std::vector<std::shared_ptr<SpotlightQuery>> activeQueries;
    // Set when the file-system engine of the same search walks the whole search location: the
    // metadata layer then need not walk it again for names, sizes and dates.
    bool locationWalkedByFileSystemSearch = false;

    std::string debugDescription() const override { return "SpotlightQuerySet"; }
    bool searchNeverEnds() const override { return true; }
    void search(
        QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override;
    void searchShouldStop() override;

    // None, one or two predicate texts for the query; reads only the query.
    static std::vector<std::string> createMetadataQueryPredicateStrings(
        const QueryContainer& forQuery);

    // A typed word inside a double-quoted literal: backslashes and double quotes escaped, so
    // that the word can never end the literal; wildcards keep their meaning.
    static std::string escapedForLiteral(const QString& word);
    // A date bound: seconds since 2001-01-01 00:00:00 UTC in plain decimal notation with at
    // least one digit after the point ("86400.0", "-0.5"), never with an exponent.
    static std::string secondsText(double secondsSince2001);
    static std::string dateBoundText(const QDateTime& date);

    // Whether a result of a batch is kept for the query (the location filter).
    static bool passesBatchFilter(const QueryContainer& query, const SearchResult& result);

    // The folders outside which the search keeps no result of a metadata query: the location's
    // folders when results are tested against it, else none (any folder). Applications outside
    // the location are not counted: the installed ones come from the applications source.
    static std::vector<std::string> foldersKeptBy(const QueryContainer& query);
};

} // namespace trawler
