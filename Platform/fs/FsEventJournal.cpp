/*
 * Records which folders changed, numbers the changes with rising ids in a bounded ring, and
 * answers readers who ask what came after an id. start() tries fanotify and falls back to inotify
 * with watches on the folders below its roots; one thread then reads events into the ring. A
 * reader first asks that thread to drain the kernel's queue, then copies the tail of the ring and
 * turns handles into paths. ringMutex_ guards the ring, the ids and the drain counters,
 * watchMutex_ guards the maps of watches, and recorded_ wakes those who wait.
 */
#include "Platform/fs/FsEventJournal.h"

#include "Platform/fs/FolderReads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {

    constexpr std::uint32_t inotifyMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
        | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

    // How long the reader lets changes gather once some came, unless a reader asks sooner. The
    // kernel folds the changes of one folder that wait in the fanotify queue into one event, so
    // a program busy in a folder costs one event per gathering, not one per change.
    constexpr int inotifyGatherMilliseconds = 20;
    constexpr int fanotifyGatherMilliseconds = 5000;
    // The longest a reader waits for the thread to read what the kernel holds.
    constexpr auto drainPatience = std::chrono::seconds(2);

    constexpr std::uint64_t fanotifyMask = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO
        | FAN_MODIFY | FAN_ATTRIB | FAN_ONDIR;

    // Compares whole components: "/a/bc" is not below "/a/b", since the character after the prefix
    // is 'c'. A prefix that ends in a slash, such as "/", matches what follows it, and an empty
    // one matches nothing.
    bool hasPrefixPath(const std::string& path, const std::string& prefix)
    {
        if (prefix.empty())
            return false;
        if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
            return false;
        return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
    }

    std::size_t userWatchLimit()
    {
        std::ifstream limitFile("/proc/sys/fs/inotify/max_user_watches");
        std::size_t limit = 0;
        if (!(limitFile >> limit) || limit == 0)
            limit = 8192;
        return limit;
    }

    std::string joinPath(const std::string& folder, const char* name)
    {
        std::string path = folder;
        if (path != "/")
            path += '/';
        path += name;
        return path;
    }

} // namespace

std::uint64_t FsEventJournal::changesBelow(
    std::uint64_t sinceId, const std::vector<std::string>& folders, const Callback& callback)
{
    std::vector<std::string> changed;
    // A window of 0 makes replay deliver at once, but the callback may still run more than once,
    // so the paths are gathered here and handed over in a single call.
    const std::uint64_t next = replay(sinceId, 0, 0, [&](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            const bool below = std::any_of(folders.begin(), folders.end(),
                [&](const std::string& folder) { return hasPrefixPath(path, folder); });
            if (below && std::find(changed.begin(), changed.end(), path) == changed.end())
                changed.push_back(path);
        }
    });
    if (!changed.empty())
        callback(changed);
    return next;
}

namespace {
    std::mutex publishedMutex;
    // Held weakly: publishing keeps no journal (nor its reader thread) past its owner.
    std::weak_ptr<FsEventJournal>& publishedJournal()
    {
        static auto* journal = new std::weak_ptr<FsEventJournal>(); // never destroyed
        return *journal;
    }
}

void FsEventJournal::publish(std::shared_ptr<FsEventJournal> journal)
{
    std::lock_guard lock(publishedMutex);
    publishedJournal() = journal;
}

std::shared_ptr<FsEventJournal> FsEventJournal::published()
{
    std::lock_guard lock(publishedMutex);
    return publishedJournal().lock();
}

bool FsEventJournal::isSystemScratchPath(const std::string& path)
{
    return hasPrefixPath(path, "/tmp") || hasPrefixPath(path, "/var") || hasPrefixPath(path, "/run")
        || hasPrefixPath(path, "/private");
}

KernelFsEventJournal::KernelFsEventJournal(Options options)
    : options_(std::move(options))
{
    // Zero asks for a share of the user's limit, not all of it: 8192 gives 8192 / 4 * 3 = 6144
    // watches.
    if (options_.maxWatches == 0)
        options_.maxWatches = userWatchLimit() / 4 * 3;
}

KernelFsEventJournal::~KernelFsEventJournal() { stop(); }

bool KernelFsEventJournal::start()
{
    if (reader_.joinable())
        return true;
    stopping_ = false;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        return false;
    if (!(options_.allowFanotify && startFanotify())) {
        inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (inotifyFd_ < 0) {
            close(wakeFd_);
            wakeFd_ = -1;
            return false;
        }
        for (const auto& root : options_.roots)
            watchTree(root);
    }
    reader_ = std::thread([this] { readLoop(); });
    return true;
}

void KernelFsEventJournal::stop()
{
    if (reader_.joinable()) {
        // The flag is set before the wake is written, so the thread, once woken, finds it in
        // takeWake and leaves without another drain.
        stopping_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
        reader_.join();
        // Whoever waits for a read that will not come now stops waiting.
        {
            // Taking the mutex matters even with nothing inside: a waiter tests stopping_ under
            // it, so it either sees the flag or is already asleep when the notification comes.
            // Without it the wake-up could fall between test and sleep.
            std::lock_guard lock(ringMutex_);
        }
        recorded_.notify_all();
    }
    for (int* fd : { &inotifyFd_, &fanotifyFd_, &wakeFd_ }) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

bool KernelFsEventJournal::startFanotify()
{
    // The folder alone, without the name: the kernel then folds every change waiting in the queue
    // for one folder into one event. No queue limit: what gathers between two reads is never
    // lost to an overflow (which would have every root walked again).
    const int fd = fanotify_init(
        FAN_CLASS_NOTIF | FAN_REPORT_DIR_FID | FAN_UNLIMITED_QUEUE | FAN_CLOEXEC | FAN_NONBLOCK,
        O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // not privileged, or an old kernel
    // All roots or none: one root that cannot be marked closes the descriptor, and start() then
    // uses inotify for every root. fanotifyFd_ is set only after the last mark, since a value of 0
    // or more is what tells the other methods that fanotify is in use.
    for (const auto& root : options_.roots) {
        if (fanotify_mark(
                fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, fanotifyMask, AT_FDCWD, root.c_str())
            != 0) {
            close(fd);
            return false;
        }
    }
    fanotifyFd_ = fd;
    for (const auto& root : options_.roots)
        handles_->addFileSystem(root);
    return true;
}

void KernelFsEventJournal::addRoot(const std::string& root)
{
    if (std::find(options_.roots.begin(), options_.roots.end(), root) != options_.roots.end())
        return;
    options_.roots.push_back(root);
    if (fanotifyFd_ >= 0) {
        if (fanotify_mark(fanotifyFd_, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, fanotifyMask, AT_FDCWD,
                root.c_str())
            == 0)
            handles_->addFileSystem(root);
    } else if (inotifyFd_ >= 0) {
        watchTree(root);
    }
}

bool KernelFsEventJournal::isIgnored(const std::string& path) const
{
    return std::any_of(options_.ignoredPrefixes.begin(), options_.ignoredPrefixes.end(),
        [&](const std::string& prefix) { return hasPrefixPath(path, prefix); });
}

std::size_t KernelFsEventJournal::watchCount() const
{
    std::lock_guard lock(watchMutex_);
    return pathOfWatch_.size();
}

// Returns false only when a limit is reached, either the journal's own or the kernel's. Other
// failures, such as a folder that has just vanished, return true; watchTree then finds out when it
// tries to open the folder.
bool KernelFsEventJournal::addWatch(const std::string& folder)
{
    std::lock_guard lock(watchMutex_);
    if (pathOfWatch_.size() >= options_.maxWatches)
        return false;
    const int wd = inotify_add_watch(inotifyFd_, folder.c_str(), inotifyMask);
    if (wd < 0)
        return errno != ENOSPC; // over the kernel's limit: stop adding
    if (auto old = pathOfWatch_.find(wd); old != pathOfWatch_.end())
        watchOfPath_.erase(old->second); // the same folder under a new name
    pathOfWatch_[wd] = folder;
    watchOfPath_[folder] = wd;
    return true;
}

// Watches `root` and every folder below it, except hidden and ignored ones; iterative, so deep
// trees cannot exhaust the stack.
void KernelFsEventJournal::watchTree(const std::string& root)
{
    std::vector<std::string> pending { root };
    while (!pending.empty()) {
        std::string folder = std::move(pending.back());
        pending.pop_back();
        // The watch goes on before the folder is listed: a subfolder made during the listing then
        // shows up in the listing, as an event, or both. Listing first would leave a gap in which
        // it could be missed.
        if (isIgnored(folder) || !addWatch(folder))
            continue;
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            continue;
        const int dirFd = dirfd(dir);
        FolderReads::reading(dirFd);
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue; // ".", ".." and hidden folders
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems leave the type out; the stat does not follow links, so a link to a
            // folder is not walked, just as when the type is given.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info { };
                isFolder = fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISDIR(info.st_mode);
            }
            if (isFolder)
                pending.push_back(joinPath(folder, entry->d_name));
        }
        closedir(dir);
    }
}

// A watch stays with its folder through a move, so only the paths change: moving "/a/x" to "/a/y"
// turns "/a/x/sub" into "/a/y" + "/sub". The method takes watchMutex_ itself, which handleInotify
// has let go by then.
void KernelFsEventJournal::renameWatched(const std::string& from, const std::string& to)
{
    std::lock_guard lock(watchMutex_);
    std::vector<std::pair<int, std::string>> moved;
    for (const auto& [wd, path] : pathOfWatch_) {
        if (hasPrefixPath(path, from))
            moved.emplace_back(wd, to + path.substr(from.size()));
    }
    for (auto& [wd, path] : moved) {
        watchOfPath_.erase(pathOfWatch_[wd]);
        watchOfPath_[path] = wd;
        pathOfWatch_[wd] = std::move(path);
    }
}

// The caller must hold ringMutex_. The id passed in is ignored and the next one given.
void KernelFsEventJournal::append(RecordedChange change)
{
    if (!ring_.empty() && ring_.back().isHandle == change.isHandle
        && ring_.back().folder == change.folder) {
        // If the last entry has id 7, another change in its folder makes it 8, and a reader who
        // stood at 7 gets the folder again. Only the newest entry is ever renumbered, so the ids
        // keep rising from front to back, which recordedSince relies on.
        ring_.back().id = ++lastId_; // a burst in one folder is one change
        return;
    }
    change.id = ++lastId_;
    ring_.push_back(std::move(change));
    while (ring_.size() > options_.capacity)
        ring_.pop_front();
}

void KernelFsEventJournal::record(const std::string& folder)
{
    if (isIgnored(folder))
        return;
    {
        std::lock_guard lock(ringMutex_);
        append({ 0, false, folder });
    }
    recorded_.notify_all();
}

void KernelFsEventJournal::recordHandles(std::vector<std::string> handles)
{
    if (handles.empty())
        return;
    {
        std::lock_guard lock(ringMutex_);
        // A handle does not show whether its folder is ignored, so unlike in record() these go in
        // unfiltered; the readers drop ignored paths after resolving.
        for (std::string& handle : handles)
            append({ 0, true, std::move(handle) });
    }
    recorded_.notify_all();
}

// After a lost event (queue overflow) any watched folder may have changed: have them all listed
// again rather than miss something.
void KernelFsEventJournal::recordAllWatched()
{
    std::vector<std::string> folders;
    {
        std::lock_guard lock(watchMutex_);
        for (const auto& [wd, path] : pathOfWatch_)
            folders.push_back(path);
    }
    // With fanotify there are no watches, so the roots stand for everything below them.
    if (folders.empty())
        folders = options_.roots;
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders)
        record(folder);
}

bool KernelFsEventJournal::takeWake()
{
    std::uint64_t count;
    [[maybe_unused]] const auto got = read(wakeFd_, &count, sizeof count);
    return stopping_;
}

void KernelFsEventJournal::requestDrain() const
{
    if (!reader_.joinable())
        return;
    // Each request takes a number and waits until a drain that began after it is done. The wait
    // ends after drainPatience in any case, so the caller may go on with a ring that is not up to
    // date.
    std::uint64_t asked;
    {
        std::lock_guard lock(ringMutex_);
        asked = ++drainsAsked_;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
    std::unique_lock lock(ringMutex_);
    recorded_.wait_for(lock, drainPatience, [&] { return drainsDone_ >= asked || stopping_; });
}

void KernelFsEventJournal::drain(int eventFd)
{
    alignas(8) static thread_local char buffer[64 * 1024];
    std::uint64_t asked;
    {
        std::lock_guard lock(ringMutex_);
        // The number is noted before the first read, so that only requests older than the read
        // count as served. A request numbered 6 that comes while a drain has noted 5 waits for the
        // next drain, which its own write to wakeFd_ sets off.
        asked = drainsAsked_;
    }
    for (;;) {
        const long length = read(eventFd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        if (fanotifyFd_ >= 0)
            handleFanotify(buffer, length);
        else
            handleInotify(buffer, length);
    }
    {
        std::lock_guard lock(ringMutex_);
        drainsDone_ = std::max(drainsDone_, asked);
    }
    recorded_.notify_all();
}

void KernelFsEventJournal::readLoop()
{
    const int eventFd = fanotifyFd_ >= 0 ? fanotifyFd_ : inotifyFd_;
    const int gather = fanotifyFd_ >= 0 ? fanotifyGatherMilliseconds : inotifyGatherMilliseconds;
    for (;;) {
        pollfd fds[2] = { { eventFd, POLLIN, 0 }, { wakeFd_, POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents) {
            if (takeWake())
                return;
        } else {
            // Changes come in bursts (a build, a copy): the rest of a burst is read in one go a
            // while later instead of waking for each change; a reader who asks meanwhile wakes
            // this thread at once.
            pollfd wake = { wakeFd_, POLLIN, 0 };
            if (poll(&wake, 1, gather) > 0 && takeWake())
                return;
        }
        drain(eventFd);
    }
}

// Keeps the watch maps in step with the folders and records the folder each change was seen in.
// watchMutex_ is held only for short spells, because watchTree and renameWatched take it
// themselves.
void KernelFsEventJournal::handleInotify(const char* buffer, long length)
{
    for (long offset = 0; offset < length;) {
        inotify_event event;
        std::memcpy(&event, buffer + offset, sizeof event);
        const char* name = event.len ? buffer + offset + sizeof(inotify_event) : "";
        offset += long(sizeof(inotify_event) + event.len);

        if (event.mask & IN_Q_OVERFLOW) {
            recordAllWatched();
            continue;
        }
        std::string folder;
        {
            std::lock_guard lock(watchMutex_);
            auto it = pathOfWatch_.find(event.wd);
            if (it == pathOfWatch_.end())
                continue;
            folder = it->second;
            if (event.mask & IN_IGNORED) {
                watchOfPath_.erase(folder);
                pathOfWatch_.erase(it);
                continue;
            }
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))
            continue; // the parent folder reports the same change
        const bool isFolder = event.mask & IN_ISDIR;
        const std::string child = *name ? joinPath(folder, name) : folder;
        if (isFolder && (event.mask & IN_MOVED_FROM)) {
            std::lock_guard lock(watchMutex_);
            // The two halves of a move arrive as separate events with the same cookie; the old
            // path waits here for the second half.
            pendingMoves_[event.cookie] = child;
        } else if (isFolder && (event.mask & IN_MOVED_TO)) {
            std::string from;
            {
                std::lock_guard lock(watchMutex_);
                if (auto it = pendingMoves_.find(event.cookie); it != pendingMoves_.end()) {
                    from = it->second;
                    pendingMoves_.erase(it);
                }
            }
            // Renaming comes before the walk, so that the watches already below the folder take on
            // its new path. With no first half on record there is nothing to rename, and only the
            // walk applies.
            if (!from.empty())
                renameWatched(from, child);
            if (name[0] != '.')
                watchTree(child); // also a folder moved in from outside the watched trees
        } else if (isFolder && (event.mask & IN_CREATE) && name[0] != '.') {
            watchTree(child);
            record(child); // it may have filled before its watch was in place
        }
        record(folder);
    }
}

void KernelFsEventJournal::handleFanotify(const char* buffer, long length)
{
    const pid_t self = getpid();
    // The folders are kept by handle, one entry for a run of changes in the same folder; their
    // paths are looked up only when a reader asks.
    std::vector<std::string> handles;
    for (long offset = 0; offset + long(sizeof(fanotify_event_metadata)) <= length;) {
        fanotify_event_metadata meta;
        std::memcpy(&meta, buffer + offset, sizeof meta);
        // A length of zero would leave offset in place and loop for ever, so anything shorter than
        // the header ends the batch.
        if (meta.event_len < sizeof meta)
            break;
        const char* event = buffer + offset;
        offset += meta.event_len;
        if (meta.fd >= 0)
            close(meta.fd);
        if (meta.mask & FAN_Q_OVERFLOW) {
            // What was gathered before the overflow is recorded first, to keep the ids in the
            // order of the events; exchange leaves the vector empty for those that follow.
            recordHandles(std::exchange(handles, {}));
            recordAllWatched();
            continue;
        }
        if (meta.pid == self)
            continue; // our own changes are not news
        // A folder moved takes the folders below it along: their paths learnt before are stale.
        if ((meta.mask & FAN_ONDIR) && (meta.mask & (FAN_MOVED_FROM | FAN_MOVED_TO)))
            resolution_.forgetPaths();
        // Information records follow the fixed part, each with its own length; a zero length would
        // never advance and ends the walk.
        for (unsigned info = meta.metadata_len;
             info + sizeof(fanotify_event_info_header) <= meta.event_len;) {
            fanotify_event_info_header header;
            std::memcpy(&header, event + info, sizeof header);
            if (header.len == 0)
                break;
            if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME
                || header.info_type == FAN_EVENT_INFO_TYPE_DFID) {
                // The header, the file system's identity, then a struct file_handle.
                const char* fileSystem = event + info + sizeof(fanotify_event_info_header);
                const char* handleBytes = fileSystem + sizeof(__kernel_fsid_t);
                file_handle probe;
                std::memcpy(&probe, handleBytes, sizeof probe);
                // With info at 24 and a handle of 8 bytes, end is 24 + 4 + 8 + 8 + 8 = 52, and the
                // event must be at least that long before the handle's bytes are copied.
                const std::size_t end = info + sizeof(fanotify_event_info_header)
                    + sizeof(__kernel_fsid_t) + sizeof(file_handle) + probe.handle_bytes;
                if (probe.handle_bytes <= MAX_HANDLE_SZ && end <= meta.event_len) {
                    // This is the layout KernelFolderHandles::handleOf builds, so that handles
                    // from either source can be compared as strings.
                    std::string handle(fileSystem, sizeof(__kernel_fsid_t));
                    handle.append(reinterpret_cast<const char*>(&probe.handle_type),
                        sizeof probe.handle_type);
                    handle.append(handleBytes + sizeof(file_handle), probe.handle_bytes);
                    if (handles.empty() || handles.back() != handle)
                        handles.push_back(std::move(handle));
                }
            }
            info += header.len;
        }
    }
    recordHandles(std::move(handles));
}

std::uint64_t KernelFsEventJournal::currentEventId() const
{
    std::lock_guard lock(ringMutex_);
    return lastId_;
}

std::vector<RecordedChange> KernelFsEventJournal::recordedSince(
    std::uint64_t sinceId, std::uint64_t& last) const
{
    std::lock_guard lock(ringMutex_);
    std::vector<RecordedChange> changes;
    // The ring is in the order of the ids: only its tail is copied.
    auto first = std::partition_point(ring_.begin(), ring_.end(),
        [&](const RecordedChange& change) { return change.id <= sinceId; });
    changes.assign(first, ring_.end());
    // For ids 3, 5 and 9 and sinceId 5, only 9 is copied and last becomes 9. With nothing newer
    // last stays at sinceId, so a reader's position does not go back.
    last = changes.empty() ? sinceId : changes.back().id;
    return changes;
}

std::vector<FsEventJournal::Event> KernelFsEventJournal::eventsSince(std::uint64_t sinceId) const
{
    requestDrain();
    std::uint64_t last;
    const auto changes = recordedSince(sinceId, last);
    std::vector<Event> events;
    for (auto& change : resolution_.resolve(changes)) {
        // Changes kept by handle can be tested against the ignored prefixes only now that their
        // path is known.
        if (!isIgnored(change.path))
            events.push_back({ change.id, std::move(change.path) });
    }
    return events;
}

std::uint64_t KernelFsEventJournal::changesBelow(
    std::uint64_t sinceId, const std::vector<std::string>& folders, const Callback& callback)
{
    requestDrain();
    std::uint64_t last;
    const auto changes = recordedSince(sinceId == sinceNow ? currentEventId() : sinceId, last);
    std::vector<std::string> changed = resolution_.changedBelow(changes, folders);
    std::erase_if(changed, [&](const std::string& path) { return isIgnored(path); });
    if (!changed.empty())
        callback(changed);
    return last;
}

std::uint64_t KernelFsEventJournal::replay(
    std::uint64_t sinceId, double window, double latency, const Callback& callback)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::duration<double>(window);
    std::uint64_t cursor = sinceId == sinceNow ? currentEventId() : sinceId;
    // Delivers what came after cursor and moves cursor on even when all of it is ignored or gone.
    // The callback runs on the caller's thread without ringMutex_ and gets each path once per
    // delivery; the same folder may come again in a later one.
    const auto deliver = [&] {
        requestDrain();
        std::uint64_t last;
        const auto changes = recordedSince(cursor, last);
        cursor = last;
        std::vector<Event> events;
        for (auto& change : resolution_.resolve(changes)) {
            if (!isIgnored(change.path))
                events.push_back({ change.id, std::move(change.path) });
        }
        if (events.empty())
            return;
        std::vector<std::string> paths;
        std::unordered_set<std::string> seen;
        for (auto& event : events) {
            if (seen.insert(event.path).second)
                paths.push_back(std::move(event.path));
        }
        callback(paths);
    };
    const auto stopped = [this] {
        std::lock_guard lock(ringMutex_);
        return replaysStopped_;
    };
    deliver(); // the history first
    // A window of 0 skips the loop and leaves the two deliveries around it, and so does a replay
    // begun after stopReplays().
    while (clock::now() < end && !stopped()) {
        {
            std::unique_lock lock(ringMutex_);
            recorded_.wait_until(lock, end, [&] { return lastId_ > cursor || replaysStopped_; });
        }
        // Gather what else comes in during the latency before handing it over.
        const auto gatherUntil
            = std::min(end, clock::now() + std::chrono::duration<double>(latency));
        {
            std::unique_lock lock(ringMutex_);
            // The predicate leaves new ids out, so further changes do not cut the gathering short;
            // only a stop does.
            recorded_.wait_until(lock, gatherUntil, [&] { return replaysStopped_; });
        }
        deliver();
    }
    deliver(); // nothing recorded before the window closed is left for nobody
    return cursor;
}

void KernelFsEventJournal::stopReplays()
{
    // The flag changes under the mutex its waiters test it with, so none can miss it. It stays set
    // until allowReplays() clears it.
    std::lock_guard lock(ringMutex_);
    replaysStopped_ = true;
    recorded_.notify_all();
}

void KernelFsEventJournal::allowReplays()
{
    std::lock_guard lock(ringMutex_);
    replaysStopped_ = false;
}

} // namespace platform
