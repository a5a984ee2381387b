#pragma once

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/engines/DiskCatalogContentSet.h"
#include "Dragnet/engines/DiskCatalogLister.h"
#include "Dragnet/store/SearchResult.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trawler {

class QueryContainer;

// The disk catalog's records and their search: one record per listed folder, oldest first. Not
// thread-safe: `DiskCatalogDataEngine` owns one and touches it only from blocks on its queue.
class DiskCatalog {
public:
    explicit DiskCatalog(std::shared_ptr<DiskCatalogLister> lister);

    // Lists the folder (a file-manager folder with its subfolders, one level deep) into a new
    // record that replaces the folder's old one at the end of `contentSets`; a listing that
    // keeps nothing changes nothing.
    void addFolderItemToCatalog(const std::string& path, ContentSource source);
    // Keeps the entries that are not system, hidden, in a package or named "...itc": by name
    // and file id when `fileIDBased`, else whole.
    void addFoundItems(
        const std::vector<FSItemAndAttrs>& items, DiskCatalogContentSet& to, bool fileIDBased);

    // Removes the oldest records beyond `sizeLimit` (file-manager records are kept and moved
    // behind the others).
    void purge(std::int64_t sizeLimit);
    // The estimate of all records.
    std::int64_t contentSize() const;

    // The catalogued items whose name (id-based) or full path (whole entries) holds `word`, of
    // the records whose folder lies in the query's location; whole entries are reported only
    // while something still exists at their path.
    std::vector<SearchResult> searchFor(const QString& word, const QueryContainer& query);
    // The names whose lower-cased form holds `loweredWord` (UTF-8), with their ids.
    static std::unordered_map<std::string, std::vector<std::uint64_t>> findfileSystemItems(
        const std::unordered_map<std::string, std::vector<std::uint64_t>>& fileSystemItems,
        std::string_view loweredWord);

    // The records, oldest first.
    const std::deque<DiskCatalogContentSet>& contentSets() const { return contentSets_; }
    // The catalog's path tests (with a package cache of their own).
    FSUtilities& fsUtilities() { return fsUtilities_; }

private:
    struct SearchScratch;
    void searchWholeEntries(const DiskCatalogContentSet& set, std::string_view loweredWord,
        const QueryContainer& query, std::vector<SearchResult>& results, SearchScratch& scratch);
    void dropVanishedEntries(
        std::vector<SearchResult>& results, const std::vector<char>& unchecked);
    void searchFileIds(const DiskCatalogContentSet& set, std::string_view loweredWord,
        const QueryContainer& query, std::vector<SearchResult>& results);

    std::shared_ptr<DiskCatalogLister> lister_;
    // (A deque: records are large, and a vector's spare capacity would cost more than the
    // entries of a small folder.)
    std::deque<DiskCatalogContentSet> contentSets_;
    FSUtilities fsUtilities_;
};

} // namespace trawler
