/*
 * Translates between folder paths and the byte strings that name folders in kernel events, and
 * filters recorded changes by the folders a reader asks about. KernelFolderHandles makes the
 * system calls, and needs addFileSystem for a file system before pathOf can resolve handles on it.
 * ChangeResolution gathers the handles of a batch, has pathsOf answer from its cache or from the
 * FolderHandles object, then builds the result in the order of the changes. Its mutex guards the
 * cache, the generation and the counter, and is not held during look-ups.
 */
#include "Platform/fs/FsEventHandles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_set>

namespace platform {

namespace {

    // Paths kept at most; beyond that they are looked up again.
    constexpr std::size_t knownLimit = 16384;
    // FolderHandles::fileSystemOf cuts off the same 8 bytes, so the two must stay in step.
    constexpr std::size_t fileSystemBytes = 8;
    constexpr std::size_t typeBytes = sizeof(int);

    // Whole path components are compared: "/home/ab" is not inside "/home/a", as the character
    // after the prefix is 'b' and not '/'. Apart from "/", a folder must come without a trailing
    // slash.
    bool isInside(std::string_view path, std::string_view folder)
    {
        if (folder == "/")
            return !path.empty() && path.front() == '/';
        return path.starts_with(folder)
            && (path.size() == folder.size() || path[folder.size()] == '/');
    }

    // Asks through the descriptor when there is one and by path otherwise; path may be null only
    // with a valid fd.
    std::optional<std::string> fileSystemIdentity(int fd, const char* path)
    {
        struct statfs info { };
        if ((fd >= 0 ? ::fstatfs(fd, &info) : ::statfs(path, &info)) != 0)
            return std::nullopt;
        static_assert(sizeof info.f_fsid == fileSystemBytes);
        return std::string(reinterpret_cast<const char*>(&info.f_fsid), fileSystemBytes);
    }

    // The path an open descriptor names, as the kernel gives it; nothing for a deleted folder.
    std::optional<std::string> pathOfDescriptor(int fd)
    {
        char path[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t size = ::readlink(link.c_str(), path, sizeof path - 1);
        if (size <= 0)
            return std::nullopt;
        std::string folder(path, std::size_t(size));
        if (folder.ends_with(" (deleted)"))
            return std::nullopt;
        return folder;
    }

} // namespace

KernelFolderHandles::~KernelFolderHandles()
{
    for (const auto& [fileSystem, fd] : mountFds_)
        ::close(fd);
}

void KernelFolderHandles::addFileSystem(const std::string& folder)
{
    // open_by_handle_at refuses O_PATH descriptors as its mount argument.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const auto fileSystem = fileSystemIdentity(fd, nullptr);
    std::lock_guard lock(mutex_);
    // emplace never replaces an entry, so the first descriptor of a file system stays open for
    // pathOf, which uses it after letting go of the lock, and a second one is closed here.
    if (!fileSystem || !mountFds_.emplace(*fileSystem, fd).second)
        ::close(fd);
}

std::optional<std::string> KernelFolderHandles::pathOf(std::string_view handle)
{
    // The size is checked before the subtraction, which would wrap round for a short handle. A
    // handle of 20 bytes leaves 20 - 8 - 4 = 8 for the kernel's part.
    if (handle.size() < fileSystemBytes + typeBytes
        || handle.size() - fileSystemBytes - typeBytes > MAX_HANDLE_SZ)
        return std::nullopt;
    int mountFd;
    {
        std::lock_guard lock(mutex_);
        const auto found = mountFds_.find(std::string(fileSystemOf(handle)));
        if (found == mountFds_.end())
            return std::nullopt;
        mountFd = found->second;
    }
    alignas(file_handle) char bytes[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* made = reinterpret_cast<file_handle*>(bytes);
    made->handle_bytes = static_cast<unsigned>(handle.size() - fileSystemBytes - typeBytes);
    std::memcpy(&made->handle_type, handle.data() + fileSystemBytes, typeBytes);
    std::memcpy(made->f_handle, handle.data() + fileSystemBytes + typeBytes, made->handle_bytes);
    const int fd = ::open_by_handle_at(mountFd, made, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto path = pathOfDescriptor(fd);
    ::close(fd);
    return path;
}

std::optional<std::string> KernelFolderHandles::handleOf(const std::string& folder)
{
    const auto fileSystem = fileSystemIdentity(-1, folder.c_str());
    if (!fileSystem)
        return std::nullopt;
    alignas(file_handle) char bytes[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* made = reinterpret_cast<file_handle*>(bytes);
    // The kernel takes this field as the room available and sets it to the size used, which is the
    // count appended below.
    made->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(AT_FDCWD, folder.c_str(), made, &mountId, 0) != 0)
        return std::nullopt;
    std::string handle = *fileSystem;
    handle.append(reinterpret_cast<const char*>(&made->handle_type), typeBytes);
    handle.append(reinterpret_cast<const char*>(made->f_handle), made->handle_bytes);
    return handle;
}

ChangeResolution::ChangeResolution(std::shared_ptr<FolderHandles> handles)
    : handles_(std::move(handles))
{
}

std::unordered_map<std::string, std::optional<std::string>> ChangeResolution::pathsOf(
    const std::vector<std::string>& handles)
{
    std::unordered_map<std::string, std::optional<std::string>> paths;
    std::vector<std::string> unknown;
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        for (const std::string& handle : handles) {
            if (paths.contains(handle))
                continue;
            const auto found = known_.find(handle);
            if (found != known_.end()) {
                paths.emplace(handle, found->second);
            } else {
                // The empty entry marks the handle as seen, so a repeat within the batch is not
                // queued twice; the look-up below fills it in.
                paths.emplace(handle, std::nullopt);
                unknown.push_back(handle);
            }
        }
    }
    // Two threads may look up the same handle at once, as no lock is held here; each counts its
    // look-up and the first to store it wins.
    for (const std::string& handle : unknown)
        paths[handle] = handles_->pathOf(handle);
    std::lock_guard lock(mutex_);
    resolutions_ += unknown.size();
    // What was looked up before a folder moved may be out of date already: not kept.
    if (generation != generation_)
        return paths;
    if (known_.size() + unknown.size() > knownLimit)
        known_.clear();
    // Empty results are kept too, so a folder that is gone is not looked up again until the cache
    // is cleared.
    for (const std::string& handle : unknown)
        known_.emplace(handle, paths[handle]);
    return paths;
}

std::vector<ChangeResolution::Resolved> ChangeResolution::resolve(
    const std::vector<RecordedChange>& changes)
{
    std::vector<std::string> handles;
    for (const RecordedChange& change : changes) {
        if (change.isHandle)
            handles.push_back(change.folder);
    }
    const auto paths = pathsOf(handles);
    std::vector<Resolved> resolved;
    resolved.reserve(changes.size());
    for (const RecordedChange& change : changes) {
        if (!change.isHandle) {
            resolved.push_back({ change.id, change.folder });
        } else if (const auto& path = paths.at(change.folder)) {
            resolved.push_back({ change.id, *path });
        }
    }
    return resolved;
}

std::vector<std::string> ChangeResolution::changedBelow(
    const std::vector<RecordedChange>& changes, const std::vector<std::string>& folders)
{
    // The folders' own handles: a change on another file system, or in one of the folders
    // themselves, is told apart without a look-up.
    std::vector<std::pair<std::string, std::string>> identities; // handle, folder
    for (const std::string& folder : folders) {
        if (auto handle = handles_->handleOf(folder))
            identities.emplace_back(std::move(*handle), folder);
    }
    const auto sameFileSystem = [&](std::string_view handle) {
        return std::any_of(identities.begin(), identities.end(), [&](const auto& identity) {
            return FolderHandles::fileSystemOf(identity.first)
                == FolderHandles::fileSystemOf(handle);
        });
    };
    // Only these can cost a look-up: handles on a file system of one of the folders that are not a
    // folder's own handle.
    std::vector<std::string> candidates;
    for (const RecordedChange& change : changes) {
        if (change.isHandle && sameFileSystem(change.folder)
            && std::none_of(identities.begin(), identities.end(),
                [&](const auto& identity) { return identity.first == change.folder; }))
            candidates.push_back(change.folder);
    }
    const auto paths = pathsOf(candidates);

    std::vector<std::string> changed;
    std::unordered_set<std::string> seen;
    // The path decides in the end, since sharing a file system does not put a change below a
    // folder; the first sighting fixes the place in the result.
    const auto add = [&](const std::string& path) {
        const bool below = std::any_of(folders.begin(), folders.end(),
            [&](const std::string& folder) { return isInside(path, folder); });
        if (below && seen.insert(path).second)
            changed.push_back(path);
    };
    for (const RecordedChange& change : changes) {
        if (!change.isHandle) {
            add(change.folder);
            continue;
        }
        // An own handle was left out of the candidates, so its path comes from the reader's list.
        const auto own = std::find_if(identities.begin(), identities.end(),
            [&](const auto& identity) { return identity.first == change.folder; });
        if (own != identities.end()) {
            add(own->second);
        } else if (const auto found = paths.find(change.folder);
                   found != paths.end() && found->second) {
            add(*found->second);
        }
    }
    return changed;
}

void ChangeResolution::forgetPaths()
{
    std::lock_guard lock(mutex_);
    known_.clear();
    // A pathsOf that read generation 4 before this finds 5 afterwards and returns its paths
    // without storing them.
    ++generation_;
}

std::size_t ChangeResolution::resolutionCount() const
{
    std::lock_guard lock(mutex_);
    return resolutions_;
}

} // namespace platform
