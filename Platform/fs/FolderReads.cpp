/*
 * Hands the path of each folder a walker reports to one process-wide watcher, checking an atomic
 * flag first and then copying a shared pointer under a mutex, so that a report with no watcher
 * takes no lock.
 */
#include "Platform/fs/FolderReads.h"

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {
    std::atomic<bool> watched { false };

    std::mutex& watcherMutex()
    {
        static auto* const mutex = new std::mutex();
        return *mutex;
    }

    std::shared_ptr<const FolderReads::Watcher>& currentWatcher()
    {
        static auto* const watcher = new std::shared_ptr<const FolderReads::Watcher>();
        return *watcher;
    }
}

void FolderReads::watch(Watcher watcher)
{
    std::lock_guard lock(watcherMutex());
    currentWatcher() = watcher ? std::make_shared<const Watcher>(std::move(watcher)) : nullptr;
    watched.store(currentWatcher() != nullptr, std::memory_order_release);
}

void FolderReads::reading(int folderFd)
{
    if (!watched.load(std::memory_order_acquire) || folderFd < 0)
        return;
    // The copy keeps the function alive while it runs outside the lock, even if watch() replaces
    // it meanwhile.
    std::shared_ptr<const Watcher> watcher;
    {
        std::lock_guard lock(watcherMutex());
        watcher = currentWatcher();
    }
    if (!watcher)
        return;
    // The descriptor's own path: walkers open folders relative to their parents.
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    // A length equal to the buffer size may mean a cut path, so it is not reported.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
        return;
    (*watcher)(std::string(path, static_cast<std::size_t>(length)));
}

} // namespace platform
