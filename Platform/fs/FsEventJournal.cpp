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

namespace platform {

namespace {

    constexpr std::uint32_t inotifyMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
        | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

    // How long the reader lets changes gather after it has read some.
    constexpr int gatherMilliseconds = 20;

    constexpr std::uint64_t fanotifyMask = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO
        | FAN_MODIFY | FAN_ATTRIB | FAN_ONDIR;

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
    if (options_.maxWatches == 0)
        options_.maxWatches = userWatchLimit() / 4 * 3;
}

KernelFsEventJournal::~KernelFsEventJournal() { stop(); }

bool KernelFsEventJournal::start()
{
    if (reader_.joinable())
        return true;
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
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
        reader_.join();
    }
    for (int* fd : { &inotifyFd_, &fanotifyFd_, &wakeFd_ }) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    std::lock_guard lock(watchMutex_);
    for (int fd : mountFds_)
        close(fd);
    mountFds_.clear();
}

void KernelFsEventJournal::openMountFd(const std::string& root)
{
    // open_by_handle_at refuses O_PATH descriptors as its mount argument.
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::lock_guard lock(watchMutex_);
    mountFds_.push_back(fd);
}

bool KernelFsEventJournal::startFanotify()
{
    const int fd = fanotify_init(
        FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // not privileged, or an old kernel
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
        openMountFd(root);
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
            openMountFd(root);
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

void KernelFsEventJournal::record(const std::string& folder)
{
    if (isIgnored(folder))
        return;
    {
        std::lock_guard lock(ringMutex_);
        if (!ring_.empty() && ring_.back().path == folder) {
            ring_.back().id = ++lastId_; // a burst in one folder is one change
        } else {
            ring_.push_back({ ++lastId_, folder });
            while (ring_.size() > options_.capacity)
                ring_.pop_front();
        }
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
    if (folders.empty())
        folders = options_.roots;
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders)
        record(folder);
}

void KernelFsEventJournal::readLoop()
{
    alignas(8) static thread_local char buffer[64 * 1024];
    const int eventFd = fanotifyFd_ >= 0 ? fanotifyFd_ : inotifyFd_;
    pollfd fds[2] = { { eventFd, POLLIN, 0 }, { wakeFd_, POLLIN, 0 } };
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        for (;;) {
            const long length = read(eventFd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            if (fanotifyFd_ >= 0)
                handleFanotify(buffer, length);
            else
                handleInotify(buffer, length);
        }
        // Changes come in bursts (a build, a copy): the rest of a burst is read in one go a
        // moment later instead of waking for each change. Nobody asks sooner than that.
        pollfd wake = { wakeFd_, POLLIN, 0 };
        if (poll(&wake, 1, gatherMilliseconds) > 0)
            return;
    }
}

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
    std::vector<int> mountFds;
    {
        std::lock_guard lock(watchMutex_);
        mountFds = mountFds_;
    }
    // A burst of changes in one folder carries the same handle again and again: it is resolved
    // once per read.
    std::string lastHandle;
    std::string lastFolder;
    for (long offset = 0; offset + long(sizeof(fanotify_event_metadata)) <= length;) {
        fanotify_event_metadata meta;
        std::memcpy(&meta, buffer + offset, sizeof meta);
        if (meta.event_len < sizeof meta)
            break;
        const char* event = buffer + offset;
        offset += meta.event_len;
        if (meta.fd >= 0)
            close(meta.fd);
        if (meta.mask & FAN_Q_OVERFLOW) {
            recordAllWatched();
            continue;
        }
        if (meta.pid == self)
            continue; // our own changes are not news
        for (unsigned info = meta.metadata_len;
             info + sizeof(fanotify_event_info_header) <= meta.event_len;) {
            fanotify_event_info_header header;
            std::memcpy(&header, event + info, sizeof header);
            if (header.len == 0)
                break;
            if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME
                || header.info_type == FAN_EVENT_INFO_TYPE_DFID) {
                // header, fsid, then a struct file_handle: resolve it through any descriptor on
                // the same file system (the roots were marked by path).
                const char* handleBytes
                    = event + info + sizeof(fanotify_event_info_header) + sizeof(__kernel_fsid_t);
                alignas(file_handle) char handleCopy[sizeof(file_handle) + MAX_HANDLE_SZ];
                file_handle probe;
                std::memcpy(&probe, handleBytes, sizeof probe);
                const std::size_t handleSize = sizeof(file_handle) + probe.handle_bytes;
                if (probe.handle_bytes <= MAX_HANDLE_SZ
                    && std::string_view(handleBytes, handleSize) == lastHandle) {
                    if (!lastFolder.empty())
                        record(lastFolder);
                } else if (probe.handle_bytes <= MAX_HANDLE_SZ) {
                    lastHandle.assign(handleBytes, handleSize);
                    lastFolder.clear();
                    std::memcpy(handleCopy, handleBytes, sizeof(file_handle) + probe.handle_bytes);
                    for (const int mountFd : mountFds) {
                        const int dirFd = open_by_handle_at(mountFd,
                            reinterpret_cast<file_handle*>(handleCopy), O_PATH | O_CLOEXEC);
                        if (dirFd < 0)
                            continue;
                        char path[PATH_MAX];
                        const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
                        const ssize_t size = readlink(link.c_str(), path, sizeof path - 1);
                        close(dirFd);
                        if (size > 0) {
                            std::string folder(path, std::size_t(size));
                            if (folder.size() < 10
                                || folder.compare(folder.size() - 10, 10, " (deleted)") != 0) {
                                record(folder);
                                lastFolder = std::move(folder);
                            }
                        }
                        break;
                    }
                }
            }
            info += header.len;
        }
    }
}

std::uint64_t KernelFsEventJournal::currentEventId() const
{
    std::lock_guard lock(ringMutex_);
    return lastId_;
}

std::vector<FsEventJournal::Event> KernelFsEventJournal::eventsSince(std::uint64_t sinceId) const
{
    std::lock_guard lock(ringMutex_);
    std::vector<Event> events;
    for (const auto& event : ring_) {
        if (event.id > sinceId)
            events.push_back(event);
    }
    std::sort(
        events.begin(), events.end(), [](const Event& a, const Event& b) { return a.id < b.id; });
    return events;
}

std::uint64_t KernelFsEventJournal::replay(
    std::uint64_t sinceId, double window, double latency, const Callback& callback)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::duration<double>(window);
    std::uint64_t cursor = sinceId == sinceNow ? currentEventId() : sinceId;
    const auto deliver = [&] {
        std::vector<Event> events = eventsSince(cursor);
        if (events.empty())
            return;
        cursor = std::max_element(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.id < b.id;
        })->id;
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
            recorded_.wait_until(lock, gatherUntil, [&] { return replaysStopped_; });
        }
        deliver();
    }
    deliver(); // nothing recorded before the window closed is left for nobody
    return cursor;
}

void KernelFsEventJournal::stopReplays()
{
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
