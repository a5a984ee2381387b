/*
 * Reads folder trees with a pool of threads that share one stack of folders still to list. Roots
 * are handled one after another: for each, walk() builds a fence of the mount points below it,
 * starts the workers and joins them before the next root begins. A worker takes a folder, reads
 * its listing piece by piece, hands the subfolders to the others and then calls the visitor for
 * that piece. One mutex guards the stack and the count of busy workers, which together tell when a
 * tree is finished.
 */
#include "Platform/metadata/ScopeWalker.h"

#include "Platform/fs/FolderReads.h"
#include "Platform/fs/LongPath.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/VolumeLayout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

    // The record layout getdents64 writes. The terminated name starts at byte 19 and runs past the
    // single char declared here, so records are stepped through by recordLength, not by sizeof.
    struct LinuxDirent64 {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short recordLength;
        unsigned char type;
        char name[1];
    };

    // The character after the prefix must be a slash, so "/data" holds itself and "/data/x" but
    // not "/database". The root folder has its own case because its slash is already part of the
    // prefix.
    bool isInside(std::string_view path, std::string_view folder)
    {
        if (folder == "/")
            return !path.empty() && path.front() == '/';
        return path.starts_with(folder)
            && (path.size() == folder.size() || path[folder.size()] == '/');
    }

    std::string joinPath(const std::string& folder, std::string_view name)
    {
        std::string path;
        path.reserve(folder.size() + name.size() + 1);
        path = folder;
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        path.append(name);
        return path;
    }

} // namespace

// hardware_concurrency may return 0 when the count is unknown; the clamp then gives one thread,
// and 32 cores give 8. A number set in the options is taken as it is.
ScopeWalker::ScopeWalker(Options options)
    : options_(options)
    , threads_(options.threads ? options.threads
                               : std::clamp(std::thread::hardware_concurrency(), 1u, 8u))
{
}

std::vector<std::string> ScopeWalker::mountPoints()
{
    std::vector<std::string> points;
    if (const auto mounts = MountTable::current()) {
        for (const MountEntry& entry : *mounts)
            points.push_back(entry.mountPoint);
    }
    return points;
}

bool ScopeWalker::isSystemTree(std::string_view path) { return isInsideKernelFolder(path); }

void ScopeWalker::walk(const std::vector<std::string>& roots, const Visitor& visit,
    const std::atomic<bool>& cancelled) const
{
    const std::vector<std::string> mounts = mountPoints();
    for (const std::string& root : roots) {
        // Another volume mounted below the root is a volume of its own, never entered from here.
        std::vector<std::string> fence;
        for (const auto& point : mounts) {
            if (point != root && isInside(point, root))
                fence.push_back(point);
        }
        std::sort(fence.begin(), fence.end());

        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> pending { root };
        unsigned busy = 0;

        // Subfolders go to the other workers as soon as a piece of their folder's listing names
        // them, before this worker visits that piece's entries (which for a content search means
        // reading the files): a large folder near the root keeps nobody waiting.
        const auto share = [&](std::vector<std::string>& subfolders) {
            if (subfolders.empty())
                return;
            {
                std::lock_guard lock(mutex);
                for (auto& child : subfolders)
                    pending.push_back(std::move(child));
            }
            subfolders.clear();
            changed.notify_all();
        };

        auto work = [&](unsigned worker) {
            std::vector<char> buffer(64 * 1024);
            std::vector<std::string> found;
            struct Listed {
                std::string_view name;
                bool isDirectory;
            };
            std::vector<Listed> listed;
            for (;;) {
                std::string folder;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(
                        lock, [&] { return !pending.empty() || busy == 0 || cancelled.load(); });
                    // Waking with nothing pending means busy was 0 as well, so nobody is left to
                    // add folders and this worker can stop.
                    if (cancelled.load() || pending.empty())
                        return;
                    folder = std::move(pending.back());
                    pending.pop_back();
                    // Counted under the same lock as the pop: otherwise another worker could see
                    // nothing pending and nobody busy, and leave while this folder still had
                    // subfolders to give.
                    ++busy;
                }
                const int fd = openFolderAtPath(folder, false);
                if (fd >= 0) {
                    FolderReads::reading(fd);
                    for (;;) {
                        const long bytes
                            = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
                        if (bytes <= 0)
                            break;
                        listed.clear();
                        for (long offset = 0; offset < bytes;) {
                            const auto* entry
                                = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
                            offset += entry->recordLength;
                            const std::string_view name(entry->name);
                            if (name == "." || name == "..")
                                continue;
                            if (options_.skipHidden && name.front() == '.')
                                continue;
                            unsigned char type = entry->type;
                            // Some file systems leave the type unset in the listing, and only
                            // their entries cost a stat. A link is not followed and stays
                            // DT_UNKNOWN, which the test below passes over.
                            if (type == DT_UNKNOWN) {
                                struct stat info;
                                if (::fstatat(fd, entry->name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                                    continue;
                                type = S_ISDIR(info.st_mode) ? DT_DIR
                                    : S_ISREG(info.st_mode)  ? DT_REG
                                                             : DT_UNKNOWN;
                            }
                            if (type != DT_DIR && type != DT_REG)
                                continue;
                            const bool isDirectory = type == DT_DIR;
                            if (isDirectory) {
                                std::string child = joinPath(folder, name);
                                // A kernel folder is dropped altogether, while a mount point found
                                // in the fence is still listed and visited, only not entered.
                                if (isSystemTree(child))
                                    continue;
                                if (!std::binary_search(fence.begin(), fence.end(), child))
                                    found.push_back(std::move(child));
                            }
                            // The name points into buffer, so listed must be used up before the
                            // next getdents64 call overwrites it.
                            listed.push_back({ name, isDirectory });
                        }
                        share(found);
                        for (const Listed& entry : listed)
                            visit(worker, WalkEntry { fd, folder, entry.name, entry.isDirectory });
                        // Checked once per piece, so the visits of the current piece are completed
                        // even after a cancel.
                        if (cancelled.load())
                            break;
                    }
                    ::close(fd);
                }
                {
                    std::lock_guard lock(mutex);
                    --busy;
                }
                // Needed even when no subfolder was added: busy reaching 0 is what lets the
                // waiting workers leave.
                changed.notify_all();
            }
        };

        // The calling thread is worker 0, so a threads_ of 4 starts three helpers and the visitor
        // sees worker numbers 0 to 3.
        std::vector<std::thread> helpers;
        for (unsigned i = 1; i < threads_; ++i)
            helpers.emplace_back(work, i);
        work(0);
        {
            std::lock_guard lock(mutex);
            changed.notify_all();
        }
        for (auto& helper : helpers)
            helper.join();
        if (cancelled.load())
            return;
    }
}

} // namespace platform
