#pragma once

#include "Platform/fs/CatalogSearch.h"
#include "Platform/fs/DirectoryStream.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_set>
#include <vector>

namespace platform {

// The test a catalog search applies to each entry: the name first, from the listing alone, and
// the attributes only for entries whose name passed.
class CatalogFilter {
public:
    CatalogFilter(const CatalogSearchBlock& block, std::uint32_t options);

    bool wantsKind(bool isDirectory) const { return isDirectory ? matchDirectories_ : matchFiles_; }
    bool nameMatches(const char* name) const;
    bool attributesMatch(const EntryStat& entry) const;
    // Whether the test needs an entry's attributes, not only its name and kind.
    bool readsAttributes() const;

private:
    CatalogCriterion criterion_;
    bool partialNames_;
    bool matchDirectories_;
    bool matchFiles_;
    bool asciiPathUsable_ = false; // names in pure ASCII can be compared byte by byte
    bool everyName_ = false; // a part of a name that every name holds: the empty word
    std::string asciiWord_; // the word (or its case folding) in ASCII lower case
    QString word_;
    std::int64_t lower_;
    std::int64_t upper_;
};

// The walk behind a catalog search: walker threads list folders below the root (several at once),
// test their entries and queue the matches; each call of the search takes a batch from the queue.
// The walkers pause while the queue is full, so memory stays bounded by what is reported.
class CatalogWalk {
public:
    // `mountPointsBelow` are the paths below the root where other file systems are mounted;
    // without `knowsMounts` (no mount table) each folder's device is checked instead.
    // Without `readAttributes` a match's attributes are read only where the filter needs them
    // or the listing does not tell the entry's kind.
    CatalogWalk(std::string rootPath, dev_t device, CatalogFilter filter,
        std::unordered_set<std::string> mountPointsBelow, bool knowsMounts, unsigned threads,
        std::size_t queueLimit, bool readAttributes = true);
    ~CatalogWalk();
    CatalogWalk(const CatalogWalk&) = delete;
    CatalogWalk& operator=(const CatalogWalk&) = delete;

    // Waits until `max` matches are queued, the walk has ended, `timeLimit` seconds have passed,
    // or `deliverAfter` seconds have passed with at least one match queued; then moves up to
    // `max` matches into `out`. True when the walk has ended and nothing is left to take.
    bool take(
        std::vector<CatalogMatch>& out, std::size_t max, double timeLimit, double deliverAfter);

    // The folders that could not be listed since the last call, taken out of the walk.
    std::vector<CatalogFolderError> takeErrors();

    static std::uint64_t statxCalls() { return statxCalls_.load(std::memory_order_relaxed); }

private:
    class Handle;
    struct Folder {
        std::shared_ptr<Handle> parent; // open parent, or none: open `path` itself
        std::shared_ptr<Handle> opened; // set for the root only
        std::string path;
    };
    struct Scratch;

    void work();
    void list(Folder& folder, Scratch& scratch);
    // The open folder; none for a folder on another device (not an error) or one that cannot
    // be opened (`error` set, 0 when it vanished since it was listed).
    std::shared_ptr<Handle> open(const Folder& folder, int& error);

    const std::string rootPath_;
    const dev_t device_;
    const FsId volume_; // the device as statx names it
    const CatalogFilter filter_;
    const std::unordered_set<std::string> mountPointsBelow_;
    const bool checkDevice_;
    const bool readAttributes_;
    std::atomic<int> openHandles_ { 0 }; // outlives the folders that count on it

    std::mutex mutex_;
    std::condition_variable workChanged_; // walkers wait here for folders or room
    std::condition_variable matchesChanged_; // a taking call waits here
    std::vector<Folder> pending_;
    std::vector<CatalogMatch> queued_;
    std::vector<CatalogFolderError> errors_;
    std::size_t queueLimit_;
    unsigned active_ = 0;
    bool ended_ = false;
    bool cancelled_ = false;
    bool taking_ = false;
    std::size_t takeWants_ = 0;

    std::vector<std::thread> walkers_;

    static std::atomic<std::uint64_t> statxCalls_;
};

} // namespace platform
