#pragma once

#include "Dragnet/core/DirectoryIterator.h"
#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Dragnet/store/SearchResultCollection.h"
#include "Platform/fs/CatalogSearch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trawler {

// The engine that asks the file system itself. For every URL of the query's location it runs the
// catalog search of the folder (one criterion from the query's engine hints, answered in batches
// of up to 10,000 matches), and where the file system refuses that (ENOTSUP: network, FUSE and
// pseudo file systems) it walks the folder tree with bulk listings instead. Every item found goes
// through one report step (location and word tests) into a paced buffer of results.
//
// One engine serves one search. The search runs on a thread of its own, which holds the engine
// until the finished report; the engine learns of a stop only by polling the handler.
class SearchFileSystem final : public SearchDataSource {
public:
    // The catalog search call (platform::CatalogSearch::search); tests put scripted ones in.
    using CatalogSearchFunction = std::function<int(const std::string& path,
        const platform::CatalogSearchBlock& block, std::vector<platform::CatalogMatch>& matches,
        std::uint32_t options, platform::CatalogSearchState& state)>;

    // The listing of one open folder for the walk (a fresh DirectoryIterator each time; an
    // iterator that cannot be made gives no listing at all); tests put scripted ones in.
    using DirectoryListingFunction = std::function<std::optional<DirectoryIterator::Listing>(
        platform::DirectoryStream& folder, const std::string& path)>;

    SearchFileSystem();

    std::string debugDescription() const override;
    bool searchNeverEnds() const override { return false; }
    // Returns at once; the search runs on its own thread.
    void search(
        QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override;
    // Does nothing: the engine polls `handler->shouldStop()`.
    void searchShouldStop() override { }

    // What the last walk kept out: folders it never entered (whole paths), and texts that keep it
    // out of any folder holding them. Read them once the search has finished.
    const std::vector<std::string>& skipPaths() const { return skipPaths_; }
    const std::vector<std::string>& skipIncludes() const { return skipIncludes_; }

    // The catalog search of the folder `onDisk`: 0 when it ran to its end, EAGAIN when a stop
    // request ended it, else the error number of the call that failed (ENOTSUP: walk instead).
    std::int32_t searchfs(const std::string& onDisk, const std::string& diskKey,
        const QueryContainer& query, SearchDataSourceDelegate& handler);
    // The walk of one folder and, depth first, its subfolders. A folder that cannot be opened
    // or listed is reported with its error (one that vanished meanwhile is not).
    void oldSchoolSearchDirectory(const std::string& path, const std::string& url,
        const QueryContainer& query, SearchDataSourceDelegate& handler);
    // The report step: location and word tests, then into `results_` with the current disk
    // key. The callers hand on a batch when one is due after each run of items
    // (`flushIfDue`: by the clock, or by `maxItemsPerBatch`), so the clock is read once per run,
    // not per item.
    void foundItemDuringFSSearch(
        SearchResult item, const QueryContainer& query, SearchDataSourceDelegate& handler);

    // The catalog criterion from the query's engine hints: the first of name word, modification
    // range, creation range and size range decides; folders match unless the size range does.
    static void prepareSearchArguments(platform::CatalogSearchBlock& searchArguments,
        const QueryContainer& forQuery, bool& matchDirectories);

    static constexpr std::uint32_t maxMatchesPerCall = 10000;
    // A batch is handed on once it holds this many items, whatever the clock says: a walk that
    // meets most of the disk would otherwise gather a second of its matches, hundreds of
    // thousands, into each batch, and every later stage would hold several such batches at once.
    static constexpr std::size_t maxItemsPerBatch = 20000;
    // Folder descriptors the walk keeps open along its path; deeper, parents are let go.
    static constexpr size_t foldersKeptOpen = 64;
    static constexpr double callTimeLimit = 60.0;

    // What the engine calls below it; set before `search`.
    CatalogSearchFunction catalogSearch;
    DirectoryListingFunction listDirectory;

private:
    // Touched only by the search's own thread.
    SearchResultCollection results_; // the pacing buffer; its clock started with the engine
    std::string currentDiskKey_; // the disk key of the URL being searched; every result takes it
    // A beginning of the paths below the URL being searched that puts them in the query's
    // location, where the URL tells one.
    std::optional<std::string> locationPrefix_;
    std::vector<std::string> skipPaths_;
    std::vector<std::string> skipIncludes_;

    void run(const QueryContainerPtr& query, SearchDataSourceDelegate& handler);
    bool walkSkips(const std::string& path) const;
    // Lists the open folder, reports its entries and gives the names of its subfolders.
    std::vector<std::string> listAndReport(platform::DirectoryStream& folder,
        const std::string& path, const QueryContainer& query, SearchDataSourceDelegate& handler);
    void searchURL(
        const std::string& url, const QueryContainer& query, SearchDataSourceDelegate& handler);
    void flush(SearchDataSourceDelegate& handler);
    void flushIfDue(SearchDataSourceDelegate& handler);
};

} // namespace trawler
