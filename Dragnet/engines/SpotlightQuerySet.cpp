/*
 * Turns a query's engine hints into predicate texts, starts one `SpotlightQuery` for each, and
 * filters every batch before the delegate gets it. `search` fills `activeQueries` and
 * `searchShouldStop` empties it. Each callback holds this object, which in turn holds the query
 * that owns the callback, so that cycle lasts until `searchShouldStop` clears the handlers.
 */
#include "Dragnet/engines/SpotlightQuerySet.h"

#include "Dragnet/language/QueryContainer.h"
#include "Platform/dispatch/Clock.h"
#include "Platform/fs/VolumeLayout.h"

#include <charconv>
#include <cmath>

namespace trawler {

// Works byte by byte on the UTF-8 text: the bytes of a multi-byte character are all above 0x7F, so
// they match neither test. `a"b` becomes `a\"b`.
std::string SpotlightQuerySet::escapedForLiteral(const QString& word)
{
    std::string escaped;
    for (char c : word.toStdString()) {
        if (c == '\\' || c == '"')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

std::string SpotlightQuerySet::secondsText(double secondsSince2001)
{
    if (!std::isfinite(secondsSince2001))
        secondsSince2001 = 0;
    // Room for any finite double: in fixed notation the largest has 309 digits before the point,
    // and the tiniest stay under 400 characters.
    char buffer[512];
    const auto [end, status]
        = std::to_chars(buffer, buffer + sizeof buffer, secondsSince2001, std::chars_format::fixed);
    std::string text = status == std::errc() ? std::string(buffer, end) : std::string("0");
    if (text == "-0")
        text = "0";
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string SpotlightQuerySet::dateBoundText(const QDateTime& date)
{
    // Dividing as a double keeps fractions of a second. 2001-01-02 00:00 UTC is 978393600000 ms,
    // which gives 978393600 - 978307200 = 86400.
    return secondsText(double(date.toMSecsSinceEpoch()) / 1000.0 - platform::secondsFrom1970To2001);
}

std::vector<std::string> SpotlightQuerySet::createMetadataQueryPredicateStrings(
    const QueryContainer& forQuery)
{
    const QuerySearchArguments& hints = forQuery.querySearchArguments;
    std::vector<std::string> result;
    std::string working;
    // The first hint present wins and the others are ignored: a query with both a word and a size
    // hint gets no size predicate.
    if (hints.word) {
        for (const char* attribute : { "kMDItemFSName", "kMDItemAuthors" }) {
            // Words are joined by `&&` within one attribute: for "ab" and "c", one predicate wants
            // both in the name and the other wants both in the authors, not one in each.
            for (const QString& word : forQuery.searchWordStrings) {
                if (!working.empty())
                    working += " && ";
                working
                    += std::string(attribute) + " like[cd] \"*" + escapedForLiteral(word) + "*\"";
            }
            if (!working.empty()) {
                result.push_back(working);
                // Emptied so that the authors' text starts afresh and the push after the branches
                // does not add it again.
                working.clear();
            }
        }
    } else if (hints.modificationDate) {
        working
            = "kMDItemFSContentChangeDate >= " + dateBoundText(hints.modificationDate->lowerBound)
            + " && kMDItemFSContentChangeDate <= "
            + dateBoundText(hints.modificationDate->upperBound);
    } else if (hints.creationDate) {
        working = "kMDItemFSCreationDate >= " + dateBoundText(hints.creationDate->lowerBound)
            + " && kMDItemFSCreationDate <= " + dateBoundText(hints.creationDate->upperBound);
    } else if (hints.fileSize) {
        working = "kMDItemFSSize >= " + std::to_string(hints.fileSize->lowerBound)
            + " && kMDItemFSSize <= " + std::to_string(hints.fileSize->upperBound);
    }
    if (!working.empty())
        result.push_back(working);
    return result;
}

bool SpotlightQuerySet::passesBatchFilter(const QueryContainer& query, const SearchResult& result)
{
    if (query.showAppsFromAnywhere) {
        // An application is a desktop entry here; the extension is compared with its case.
        const std::string_view path = result.path;
        const std::size_t slash = path.rfind('/');
        const std::string_view name
            = slash == std::string_view::npos ? path : path.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        // `dot > 0` keeps a file named just ".desktop" from counting as an application; it still
        // goes on to the location test.
        if (dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "desktop")
            return true;
    }
    if (!query.whereLocation)
        return true;
    if (!query.querySearchArguments.checkPathForResults)
        return true;
    return SearchLocation::path(result.path, query.whereLocation->locationURLs).has_value();
}

std::vector<std::string> SpotlightQuerySet::foldersKeptBy(const QueryContainer& query)
{
    // An empty list leaves the metadata query unlimited by folder; `passesBatchFilter` still tests
    // each result's location when the query asks for it.
    if (!query.whereLocation || !query.querySearchArguments.checkPathForResults
        || platform::volumeLayout()->rewritesPathsOntoBootVolume())
        return {};
    return query.whereLocation->locationURLs;
}

void SpotlightQuerySet::search(
    QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
{
    if (!query)
        return;
    const auto predicates = createMetadataQueryPredicateStrings(*query);
    std::shared_ptr<SearchDataSource> self = shared_from_this();
    for (const auto& predicate : predicates) {
        auto spotlight = SpotlightQuery::make();
        spotlight->withinFolders = foldersKeptBy(*query);
        if (locationWalkedByFileSystemSearch)
            spotlight->foldersWalkedElsewhere = spotlight->withinFolders;
        activeQueries.push_back(spotlight);
        spotlight->perform(
            predicate, handler, [query, handler, self](std::vector<SearchResult> batch) {
                std::vector<SearchResult> passed;
                for (auto& result : batch) {
                    if (passesBatchFilter(*query, result))
                        passed.push_back(std::move(result));
                }
                handler->searchResults(std::move(passed), self);
            });
    }
}

void SpotlightQuerySet::searchShouldStop()
{
    for (const auto& spotlight : activeQueries) {
        // The slot is read at every delivery, so a conversion still running finds no handler from
        // here on; a batch that has already loaded it may yet arrive.
        spotlight->handler = nullptr;
        spotlight->metadataSearch->stopQuery();
    }
    activeQueries.clear();
}

} // namespace trawler
