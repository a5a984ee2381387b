/*
 * Answers a query from the rows of the results cache. `createSQLQuery` turns one hint into a
 * statement with bound values, `search` runs it, `WordFilter` drops rows whose path lacks a search
 * word, and the disk keys of the search locations decide which of the rest are kept. Those become
 * `SearchResult` values for the handler, while the cache receives the same items to count their
 * use and the ids to remember. Every way out of `search` ends in the finished call, so the handler
 * is told even when nothing could be looked up.
 */
#include "Dragnet/language/ResultsSQLCacheSearch.h"

#include "Dragnet/core/FSUtilitiesDiskKeyCache.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/PathItem.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Platform/foundation/AsciiCase.h"
#include "Toolbelt/StringExtensions.h"

#include <QLocale>
#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace trawler {

namespace {

    // Whole seconds since 1970, truncated toward zero.
    std::int64_t secondsOf(const QDateTime& date) { return date.toMSecsSinceEpoch() / 1000; }

    // The query's search words, lower-cased, as UTF-8, and the test of a path against them with
    // the user's locale rules. ASCII paths take a fast path, except in the locales whose rules
    // map an ASCII letter outside ASCII (the Turkic dotless i).
    class WordFilter {
    public:
        // The words are stored as they come, so they must already be lower-cased; `passes` lowers
        // only the path.
        explicit WordFilter(const QStringList& words)
        {
            for (const QString& word : words)
                utf8Words.push_back(word.toStdString());
            const QLocale::Language language = locale.language();
            asciiFastPath = language != QLocale::Turkish && language != QLocale::Azerbaijani;
        }

        bool passes(const std::string& path)
        {
            if (utf8Words.empty())
                return true;
            if (asciiFastPath && toolbelt::isAscii(std::string_view(path))) {
                lowered.assign(path);
                for (char& c : lowered)
                    c = platform::asciiLower(c);
            } else {
                // Composing to NFC lets a path that stores `é` as `e` plus an accent match a word
                // that holds the single character.
                lowered = locale.toLower(QString::fromStdString(path))
                              .normalized(QString::NormalizationForm_C)
                              .toStdString();
            }
            // Each word may occur anywhere in the path, in any order and also in folder names:
            // `port` and `q3` both pass `/q3/report.txt`.
            return std::all_of(utf8Words.begin(), utf8Words.end(),
                [&](const std::string& word) { return lowered.find(word) != std::string::npos; });
        }

    private:
        QLocale locale;
        std::vector<std::string> utf8Words;
        bool asciiFastPath = true;
        std::string lowered;
    };

    SearchResult foundItem(const PathItem& item)
    {
        SearchResult result;
        result.diskKey = item.diskKey;
        result.path = item.fullPath;
        // Any other type leaves `isDirectory` as `SearchResult` initialises it.
        if (item.type == 1)
            result.isDirectory = true;
        else if (item.type == 0)
            result.isDirectory = false;
        // In the unsigned cast a size of -1 would become 18446744073709551615, so negative sizes
        // are reported as 0.
        result.size = std::uint64_t(std::max<std::int64_t>(item.size, 0));
        result.creationDate = item.creationDate;
        result.modDate = item.modDate;
        result.lastAccessDate = item.accessDate;
        result.maybeStale = true;
        return result;
    }

} // namespace

void ResultsSQLCacheSearch::install()
{
    // Threads that arrive during the first call wait until it has registered the search; later
    // calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] { ResultsSQLCache::setSearchImplementation(&search); });
}

std::optional<ResultsSQLCacheSearch::Selection> ResultsSQLCacheSearch::createSQLQuery(
    const QueryContainer& query)
{
    // The first hint present decides alone. Leaving the others out can only let too many rows
    // through, which the query's own filters sort out later.
    const QuerySearchArguments& hints = query.querySearchArguments;
    if (hints.word)
        return Selection { "select * from pathItems where path like ?",
            { "%" + hints.word->toStdString() + "%" } };
    // `between` includes both ends, so a row at exactly the upper bound is still a candidate here,
    // although the hint's range excludes it. The same holds for the two selections below.
    if (hints.modificationDate)
        return Selection { "select * from pathItems where modDate between ? and ?",
            { secondsOf(hints.modificationDate->lowerBound),
                secondsOf(hints.modificationDate->upperBound) } };
    if (hints.creationDate)
        return Selection { "select * from pathItems where creationDate between ? and ?",
            { secondsOf(hints.creationDate->lowerBound),
                secondsOf(hints.creationDate->upperBound) } };
    if (hints.fileSize)
        return Selection { "select * from pathItems where size between ? and ?",
            { hints.fileSize->lowerBound, hints.fileSize->upperBound } };
    return std::nullopt;
}

void ResultsSQLCacheSearch::search(ResultsSQLCache& cache, const QueryContainerPtr& query,
    const std::shared_ptr<SearchDataSourceDelegate>& handler)
{
    const std::shared_ptr<SearchDataSource> self = cache.sharedFromThis();
    auto finished = [&] { handler->searchDataSourceFinishedSearch(self, query); };
    FSUtilitiesDiskKeyCache diskKeys;
    if (!query || !query->whereLocation)
        return finished();
    const std::optional<Selection> selection = createSQLQuery(*query);
    if (!selection)
        return finished();
    const std::unique_ptr<SQLite> database = cache.openInMemory();
    if (!database)
        return finished();
    const SQLiteQueryResult rows = database->query(selection->statement, selection->arguments);
    // A failed statement ends with the finished call alone, whereas one that merely finds no rows
    // goes on and reports an empty batch.
    if (!rows)
        return finished();

    WordFilter words(query->searchWordStrings);
    std::vector<PathItem> candidates;
    candidates.reserve(rows.rows.size());
    for (const SQLiteRow& row : rows.rows) {
        std::optional<PathItem> item = PathItem::fromRow(row);
        if (item && words.passes(item->fullPath))
            candidates.push_back(std::move(*item));
    }

    std::vector<PathItem> found;
    for (const std::string& url : query->whereLocation->locationURLs) {
        // Equal keys mean the same disk, not the same folder: an item beside the search location
        // on its disk is kept. The results come grouped in the order of the locations.
        const std::string& key = diskKeys.keyForDisk(url);
        for (const PathItem& item : candidates) {
            if (item.diskKey == key)
                found.push_back(item);
        }
    }

    std::vector<SearchResult> results;
    results.reserve(found.size());
    std::unordered_set<std::string> ids;
    for (const PathItem& item : found) {
        results.push_back(foundItem(item));
        ids.insert(item.id);
    }
    // `found` is given away here, so the results and the ids must be complete before this line.
    cache.incrementUsageCountsOfItems(std::move(found));
    cache.replaceLastSearchResults(std::move(ids));
    handler->searchResults(std::move(results), self);
    finished();
}

} // namespace trawler
