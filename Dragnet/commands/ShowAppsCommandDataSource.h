#pragma once

#include "Dragnet/commands/ShowAppsCommand.h"
#include "Dragnet/engines/SpotlightQuery.h"
#include "Dragnet/language/ApplicationNamesSource.h"
#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchResult.h"
#include "Toolbelt/DispatchSemaphore.h"

#include <QStringList>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
class SerialQueue;
}

namespace trawler {

// The installed applications, for three callers:
// - a "show apps" / "show games" query lists them through a metadata query (the desktop entries
//   of the XDG applications folders answer it); the listing reports finished once everything
//   has been gathered once, so that the search ends, and stays live (it may still add what
//   changes) until the next search of this source stops it;
// - every other query gets, at once and on the calling thread, the preloaded entries and the
//   applications of the last listing whose paths, or shown names, hold all its search words;
// - completion asks for the names of all known applications.
//
// One shared instance for the whole run. `lock` guards the two lists; completion only tries it.
class ShowAppsCommandDataSource final : public SearchDataSource, public ApplicationNamesSource {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    struct Options {
        // The applications folders the preload reads; empty: those of the XDG data folders.
        std::vector<std::string> applicationFolders;
    };

    // The source of the application, made on first use by whichever caller comes first.
    static const std::shared_ptr<ShowAppsCommandDataSource>& shared();
    // Another source (tests).
    static std::shared_ptr<ShowAppsCommandDataSource> make(Options options = {});

    ShowAppsCommandDataSource(Passkey, Options options);
    ~ShowAppsCommandDataSource() override;

    // Starts the preload of the installed applications on a queue of its own and returns at
    // once. Once; later calls do nothing.
    void startup();
    // Blocks until the preload has run (tests).
    void waitForPreload();

    // The paths of all known applications: the preloaded ones, then those of the last listing;
    // nothing while the lists are being changed (never waits).
    std::vector<std::string> pathsToAllApps();
    // The names the desktop shows for them (the desktop entry's localised Name; the file name
    // where an entry has none) in localized order; the completer's application names.
    QStringList namesOfAllApps() override;

    // SearchDataSource
    std::string debugDescription() const override { return "Apps"; }
    bool searchNeverEnds() const override { return false; }
    // A listing reports finished; an answer from memory comes at once and says nothing more.
    bool willReportFinished(const QueryContainer& query) const override;
    // On the calling (main) thread: stops the previous listing, then lists (with the command)
    // or answers from memory (without it).
    void search(
        QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override;
    // Stops the listing and lets the metadata query go: the source lists nothing afterwards.
    // The search manager never calls it; the next search ends a listing instead.
    void searchShouldStop() override;

    // Whether `path` is a desktop entry in one of the XDG applications folders, that is an
    // installed application.
    static bool isApplicationEntry(std::string_view path);
    static const std::vector<std::string>& defaultApplicationFolders();

    static constexpr const char* applicationsPredicate
        = "kMDItemContentType == 'com.apple.application-bundle'";
    static constexpr const char* gamesPredicate = "kMDItemAppStoreCategoryType like '*game*'";

    // Main thread only.
    std::shared_ptr<SpotlightQuery> spotlightQuery;
    // Under `lock`.
    std::vector<SearchResult> contentsOfAppsFolders;
    // The applications of the last application listing, each path once (an update of the listing
    // replaces the record of a path it reports again). Under `lock`.
    std::vector<SearchResult> lastSearchResults;
    toolbelt::DispatchSemaphore lock;

private:
    void preload();
    void handleBatch(std::vector<SearchResult> batch, ShowAppsCommandType type,
        const QueryContainerPtr& query, const std::shared_ptr<SearchDataSourceDelegate>& handler);
    void rememberListed(const SearchResult& result);
    bool isOwnApplicationEntry(std::string_view path) const;

    std::vector<std::string> applicationFolders_;
    // Path -> index in `lastSearchResults`. Under `lock`.
    std::unordered_map<std::string, std::size_t> lastSearchResultIndex_;
    std::unique_ptr<platform::SerialQueue> preloadQueue_;
};

} // namespace trawler
