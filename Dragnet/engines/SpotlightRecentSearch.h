#pragma once

#include "Dragnet/engines/SpotlightQuery.h"
#include "Dragnet/store/SearchDataSource.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace trawler {

// The first engine of a search: every item created during the last day whose path holds every
// search word. Built on one `SpotlightQuery`; it never reports that it has finished.
class SpotlightRecentSearch final : public SearchDataSource {
public:
    std::string debugDescriptionText = "SpotlightRecentSearch";
    std::shared_ptr<SpotlightQuery> spotlight = SpotlightQuery::make();
    // Set when the file-system engine of the same search walks the whole search location (see
    // `SpotlightQuerySet`).
    bool locationWalkedByFileSystemSearch = false;

    std::string debugDescription() const override { return debugDescriptionText; }
    bool searchNeverEnds() const override { return true; }
    void search(
        QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override;
    void searchShouldStop() override;

    static constexpr double recentInterval = 86400.0;

    // The predicate for "created since one day before `nowSince1970`".
    static std::string recentPredicate(double nowSince1970);
    // Whether the path, lower-cased for the user's locale, holds every word.
    static bool pathHoldsEveryWord(const std::string& path, const QStringList& words);
};

} // namespace trawler
