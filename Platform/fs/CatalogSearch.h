#pragma once

#include "Platform/fs/DirectoryStream.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

// The option words of a catalog search call.
inline constexpr std::uint32_t catalogSearchStart = 0x1; // start over from the beginning
inline constexpr std::uint32_t catalogSearchMatchPartialNames
    = 0x2; // the word may be part of a name
inline constexpr std::uint32_t catalogSearchMatchDirectories = 0x4;
inline constexpr std::uint32_t catalogSearchMatchFiles = 0x8;

// The one attribute a catalog search matches on.
enum class CatalogCriterion {
    none, // every entry
    name, // the word, case-insensitively, in the entry's name
    modificationTime, // modification time within [lower, upper] seconds since 1970
    creationTime, // creation time within [lower, upper] (0 where the file system keeps none)
    dataLength, // a file's size within [lower, upper] bytes
};

// One request: the criterion with its parameters, and how a call delivers.
struct CatalogSearchBlock {
    CatalogCriterion criterion = CatalogCriterion::none;
    std::string nameWord; // UTF-8
    std::int64_t lowerBound = 0; // seconds since 1970 or bytes, both ends included
    std::int64_t upperBound = 0;
    bool returnTotalSize = true; // fill `CatalogMatch::totalSize`
    // Read each match's size and times (one statx per match). Without, a match carries its path,
    // kind and inode alone (`CatalogMatch::hasAttributes` false), unless the criterion reads
    // the attributes anyway: a walk that reports names costs what listing the folders costs.
    bool readAttributes = true;
    std::uint32_t maxMatches = 10000; // per call
    double timeLimit = 60.0; // seconds a call may take before it returns what it has
    // A call that holds matches returns once this many seconds have passed, so a caller that
    // paces its output sees the first matches early; the walk goes on meanwhile.
    double deliverAfter = 0.01;
    unsigned threads = 0; // walkers; 0 means one per core, at least 2

    // Fill the criterion and its parameters. Dates are truncated toward zero to whole seconds.
    void packName(std::string_view word);
    void packDates(CatalogCriterion which, double lowerSeconds, double upperSeconds);
    void packSizes(std::int64_t lowerBytes, std::int64_t upperBytes);
};

// What the caller knows and may ask for; the catalog takes one criterion from it.
struct CatalogSearchHints {
    std::optional<std::string> word;
    std::optional<std::pair<double, double>> modificationRange; // seconds since 1970
    std::optional<std::pair<double, double>> creationRange;
    std::optional<std::pair<std::int64_t, std::int64_t>> sizeRange; // bytes
};

// Picks the criterion: the first of word, modification range, creation range and size range
// that is present decides, and the others are left to the caller's own filters; nothing present
// means every entry. Folders match unless the size range decides.
void chooseCatalogCriterion(
    const CatalogSearchHints& hints, CatalogSearchBlock& block, bool& matchDirectories);

// The option word of a call: a first call (or a restart) starts over; folders match or not.
std::uint32_t catalogSearchOptions(bool firstCall, bool matchDirectories);

// One match. Folders carry their own size here; callers that want 0 for them set it.
struct CatalogMatch {
    std::string path;
    bool isDirectory = false;
    // False when the attributes were not read (`CatalogSearchBlock::readAttributes`): the size
    // and times are 0, `fileSystem` is the walk's volume and `fileId` the listing's inode.
    bool hasAttributes = true;
    std::uint64_t totalSize = 0;
    timespec createTime {};
    timespec modifyTime {};
    timespec accessTime {};
    FsId fileSystem;
    std::uint64_t fileId = 0;
};

// The mount points strictly below `folder` (other file systems, and bind mounts), written as
// paths below `folder` as given, also where links lead to it. False when the mount table or the
// folder's canonical path cannot be read.
bool mountPointsBelow(const std::string& folder, std::unordered_set<std::string>& result);

// A folder below the searched one that the walk could not list, and the error number of the
// failed open or read.
struct CatalogFolderError {
    std::string path;
    int error = 0;
    bool operator==(const CatalogFolderError&) const = default;
};

class CatalogWalk;

// Where a search stands between calls. Made empty; a call with `catalogSearchStart` starts the
// walk in it. Dropping it ends a walk that is still running.
class CatalogSearchState {
public:
    CatalogSearchState();
    ~CatalogSearchState();
    CatalogSearchState(CatalogSearchState&&) noexcept;
    CatalogSearchState& operator=(CatalogSearchState&&) noexcept;
    CatalogSearchState(const CatalogSearchState&) = delete;
    CatalogSearchState& operator=(const CatalogSearchState&) = delete;

    // The folders met so far that could not be listed (each once), taken out of the state: a
    // search that skipped them must not pass for one that found nothing there.
    std::vector<CatalogFolderError> takeFolderErrors();

private:
    friend class CatalogSearch;
    std::unique_ptr<CatalogWalk> walk_;
    std::string path_;
    std::vector<CatalogFolderError> folderErrors_;
};

// The catalog search of the file system below a folder, answered by a parallel walk that stays
// on the folder's device, never follows symbolic links, tests names before reading any
// attributes and reads attributes (one statx) only for matches, where the criterion needs them,
// or where the file system does not give an entry's kind in its listing.
// Regular files and folders are matched; links, devices, FIFOs and sockets never are.
class CatalogSearch {
public:
    // Replaces `matches` with up to `block.maxMatches` matches below `path`. Returns EAGAIN when
    // more may follow (call again with the same state and without `catalogSearchStart`), 0 when
    // the search is complete, else an error number: ENOTSUP for network, FUSE and pseudo file
    // systems (walk those another way), EINVAL for a continuing call on a state that holds no
    // search of `path`, or why `path` cannot be opened as a folder.
    static int search(const std::string& path, const CatalogSearchBlock& block,
        std::vector<CatalogMatch>& matches, std::uint32_t options, CatalogSearchState& state);

    // Whether a file-system type (as mountinfo names it) is searched by the catalog.
    static bool supportsFileSystemType(std::string_view type);

    // The statx calls made by all catalog searches of this process so far.
    static std::uint64_t statxCallCount();
};

} // namespace platform
