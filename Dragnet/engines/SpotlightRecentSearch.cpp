/*
 * Runs one metadata query with a lower bound on the creation date and tests the search words here,
 * against the path of each result. The callback keeps this object alive until `searchShouldStop`,
 * after which a further `search` starts nothing.
 */
#include "Dragnet/engines/SpotlightRecentSearch.h"

#include "Dragnet/engines/SpotlightQuerySet.h"
#include "Dragnet/language/QueryContainer.h"
#include "Platform/Services.h"

#include <QLocale>

namespace trawler {

std::string SpotlightRecentSearch::recentPredicate(double nowSince1970)
{
    // For a clock at 978480000, two days into 2001, this gives 978480000 - 978307200 - 86400 =
    // 86400.
    const double threshold = nowSince1970 - platform::secondsFrom1970To2001 - recentInterval;
    return "kMDItemFSCreationDate >= " + SpotlightQuerySet::secondsText(threshold);
}

// Only the path is lowered, so a word with capitals finds no match; folder names count as well as
// the file name.
bool SpotlightRecentSearch::pathHoldsEveryWord(const std::string& path, const QStringList& words)
{
    if (words.isEmpty())
        return true;
    // Composed and decomposed accents count as equal: compare both in one normal form.
    const QString lowered
        = QLocale().toLower(QString::fromStdString(path)).normalized(QString::NormalizationForm_C);
    for (const QString& word : words) {
        if (!lowered.contains(word.normalized(QString::NormalizationForm_C)))
            return false;
    }
    return true;
}

void SpotlightRecentSearch::search(
    QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
{
    const std::string predicate = recentPredicate(platform::services().clock->wallTime());
    if (!spotlight || !query)
        return;
    std::shared_ptr<SearchDataSource> self = shared_from_this();
    // What the search drops outside its location need not be looked for there.
    spotlight->withinFolders = SpotlightQuerySet::foldersKeptBy(*query);
    if (locationWalkedByFileSystemSearch)
        spotlight->foldersWalkedElsewhere = spotlight->withinFolders;
    // No error delegate is passed, so a refused predicate goes unreported.
    spotlight->perform(predicate, nullptr, [query, handler, self](std::vector<SearchResult> batch) {
        std::vector<SearchResult> passed;
        for (auto& result : batch) {
            if (pathHoldsEveryWord(result.path, query->searchWordStrings))
                passed.push_back(std::move(result));
        }
        if (!passed.empty())
            handler->searchResults(std::move(passed), self);
    });
}

void SpotlightRecentSearch::searchShouldStop()
{
    if (spotlight) {
        // Clearing the handler also releases the callback's hold on this object.
        spotlight->handler = nullptr;
        spotlight->metadataSearch->stopQuery();
    }
    spotlight.reset();
}

} // namespace trawler
