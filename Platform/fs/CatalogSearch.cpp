/*
 * Runs a catalog search as a series of calls on one state. The start call checks the folder and
 * its file system, gathers the mount points to leave out and creates a CatalogWalk, whose threads
 * keep working between calls. Each call then takes one batch of matches from that walk, moves its
 * folder errors into the state and returns EAGAIN until the walk has ended and its queue is empty.
 * The helpers prepare a call: chooseCatalogCriterion fills the block and yields the folder flag
 * that catalogSearchOptions turns into an option bit.
 */
#include "Platform/fs/CatalogSearch.h"

#include "Platform/fs/CatalogWalk.h"
#include "Platform/fs/MountTable.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace platform {

namespace {

    // File systems the catalog search leaves to a plain directory walk: remote ones (slow to
    // list, and their own servers may change under a long walk), FUSE (any process may be behind
    // it) and the kernel's own trees. Kept as data; tmpfs, ramfs, overlay and squashfs hold real
    // files and are searched.
    constexpr std::array<std::string_view, 25> unsupportedTypes
        = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "glusterfs", "lustre",
              "davfs", "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs",
              "debugfs", "tracefs", "configfs", "mqueue", "bpf", "autofs", "binfmt_misc" };
    constexpr std::array<std::string_view, 7> moreUnsupportedTypes
        = { "efivarfs", "nsfs", "rpc_pipefs", "pstore", "hugetlbfs", "selinuxfs", "fusectl" };

    std::int64_t truncatedSeconds(double seconds)
    {
        // NaN fails both range tests below and would reach the cast, which is undefined for it.
        if (std::isnan(seconds))
            return 0;
        const double whole = std::trunc(seconds);
        // INT64_MAX has no exact double, so the limit sits a little below it and whatever reaches
        // the cast fits. Infinity ends up here too, which makes an open-ended range work.
        if (whole >= 9.2e18)
            return INT64_MAX;
        if (whole <= -9.2e18)
            return INT64_MIN;
        return static_cast<std::int64_t>(whole);
    }

    std::string withoutTrailingSlashes(std::string path)
    {
        // The size test keeps "/" itself: "/data//" becomes "/data", "//" becomes "/", and an
        // empty path stays empty.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }

} // namespace

bool mountPointsBelow(const std::string& folder, std::unordered_set<std::string>& result)
{
    const std::string root = withoutTrailingSlashes(folder);
    const auto mounts = MountTable::current();
    if (!mounts)
        return false;
    // The prefix test below needs a path free of links; realpath allocates the result, so it is
    // freed here.
    char* resolved = ::realpath(root.c_str(), nullptr);
    if (!resolved)
        return false;
    const std::string canonical = resolved;
    std::free(resolved);
    for (const auto& mount : *mounts) {
        if (mount.mountPoint == canonical || !pathIsInside(mount.mountPoint, canonical))
            continue;
        // With "/link" leading to "/data", the mount "/data/usb" leaves "/usb" and is stored as
        // "/link/usb". The walk looks up its own child paths by exact text, so another spelling
        // would let it enter the mount.
        const std::string tail = mount.mountPoint.substr(canonical == "/" ? 0 : canonical.size());
        result.insert(root == "/" ? tail : root + tail);
    }
    return true;
}

void CatalogSearchBlock::packName(std::string_view word)
{
    criterion = CatalogCriterion::name;
    nameWord.assign(word);
}

void CatalogSearchBlock::packDates(CatalogCriterion which, double lowerSeconds, double upperSeconds)
{
    criterion = which;
    // Both ends lose their fraction: 10.2 to 20.7 becomes 10 to 20, and the filter then rejects a
    // time of 20.5.
    lowerBound = truncatedSeconds(lowerSeconds);
    upperBound = truncatedSeconds(upperSeconds);
}

void CatalogSearchBlock::packSizes(std::int64_t lowerBytes, std::int64_t upperBytes)
{
    criterion = CatalogCriterion::dataLength;
    lowerBound = lowerBytes;
    upperBound = upperBytes;
}

void chooseCatalogCriterion(
    const CatalogSearchHints& hints, CatalogSearchBlock& block, bool& matchDirectories)
{
    matchDirectories = true;
    // Presence decides, not content: an empty word is still chosen over a date range.
    if (hints.word) {
        block.packName(*hints.word);
    } else if (hints.modificationRange) {
        block.packDates(CatalogCriterion::modificationTime, hints.modificationRange->first,
            hints.modificationRange->second);
    } else if (hints.creationRange) {
        block.packDates(CatalogCriterion::creationTime, hints.creationRange->first,
            hints.creationRange->second);
    } else if (hints.sizeRange) {
        block.packSizes(hints.sizeRange->first, hints.sizeRange->second);
        matchDirectories = false;
    } else {
        block.criterion = CatalogCriterion::none;
    }
}

std::uint32_t catalogSearchOptions(bool firstCall, bool matchDirectories)
{
    std::uint32_t options = catalogSearchMatchPartialNames | catalogSearchMatchFiles;
    if (firstCall)
        options |= catalogSearchStart;
    if (matchDirectories)
        options |= catalogSearchMatchDirectories;
    return options;
}

CatalogSearchState::CatalogSearchState() = default;
CatalogSearchState::~CatalogSearchState() = default;
CatalogSearchState::CatalogSearchState(CatalogSearchState&&) noexcept = default;
CatalogSearchState& CatalogSearchState::operator=(CatalogSearchState&&) noexcept = default;

std::vector<CatalogFolderError> CatalogSearchState::takeFolderErrors()
{
    return std::exchange(folderErrors_, {});
}

bool CatalogSearch::supportsFileSystemType(std::string_view type)
{
    // The dot matters: "fuse." covers subtypes such as "fuse.sshfs", while "fusectl" is caught by
    // the table.
    if (type == "fuse" || type == "fuseblk" || type.substr(0, 5) == "fuse.")
        return false;
    return std::find(unsupportedTypes.begin(), unsupportedTypes.end(), type)
        == unsupportedTypes.end()
        && std::find(moreUnsupportedTypes.begin(), moreUnsupportedTypes.end(), type)
        == moreUnsupportedTypes.end();
}

std::uint64_t CatalogSearch::statxCallCount() { return CatalogWalk::statxCalls(); }

int CatalogSearch::search(const std::string& givenPath, const CatalogSearchBlock& block,
    std::vector<CatalogMatch>& matches, std::uint32_t options, CatalogSearchState& state)
{
    matches.clear();
    const std::string path = withoutTrailingSlashes(givenPath);
    if (options & catalogSearchStart) {
        // The old walk is ended before any check can fail, so after a failed start a continuing
        // call gets EINVAL instead of stale results.
        state.walk_.reset();
        state.path_.clear();
        if (path.empty())
            return ENOENT;
        // This stream serves only the checks and the device number; the walk opens the folder
        // again by path.
        auto root = std::make_unique<DirectoryStream>(path.c_str());
        if (!root->isOpen())
            return root->openError();
        struct stat info { };
        if (::fstat(root->fd(), &info) != 0)
            return errno;
        if (const auto mount = MountTable::mountForPath(path);
            mount && !supportsFileSystemType(mount->fsType))
            return ENOTSUP;
        unsigned threads = block.threads;
        if (threads == 0)
            threads = std::max(2u, std::thread::hardware_concurrency());
        // The queue limit is twice this, so with 10000 per call the walkers pause at 20000 waiting
        // matches.
        const std::size_t perCall = std::max<std::uint32_t>(block.maxMatches, 1);
        std::unordered_set<std::string> mountPoints;
        const bool knowsMounts = mountPointsBelow(path, mountPoints);
        // The filter is fixed here; continuing calls read only the batch size and the two time
        // limits from their block.
        state.walk_
            = std::make_unique<CatalogWalk>(path, info.st_dev, CatalogFilter(block, options),
                std::move(mountPoints), knowsMounts, threads, 2 * perCall, block.readAttributes);
        state.path_ = path;
    } else if (!state.walk_ || state.path_ != path) {
        return EINVAL;
    }
    const bool done
        = state.walk_->take(matches, block.maxMatches, block.timeLimit, block.deliverAfter);
    // Taken after the matches and before the walk is dropped, since errors still held by the walk
    // would go with it.
    std::vector<CatalogFolderError> errors = state.walk_->takeErrors();
    state.folderErrors_.insert(state.folderErrors_.end(), std::make_move_iterator(errors.begin()),
        std::make_move_iterator(errors.end()));
    if (!done)
        return EAGAIN;
    state.walk_.reset();
    return 0;
}

} // namespace platform
