/*
 * Counts the entries of a directory tree with raw system calls, as a baseline for real search
 * engines. The walkers run the same loop over one stack of folders guarded by a mutex: take a
 * folder, read it with the mutex released, then push its subfolders in one go. The walk is over
 * when the stack is empty and no walker is still reading, since a reader may yet push more.
 */
#pragma once

// The floor the search benchmarks compare with: a bare parallel getdents64 walk.

#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace benchtree {

// ---- the floor ----------------------------------------------------------------------------------

// A bare walk: getdents64 over every folder, subfolders opened relative to their parent, the
// folders shared by `threads` walkers through one stack. Counts entries.
inline std::size_t floorWalk(const std::string& root, unsigned threads)
{
    // Shared by the waiting subfolders, so the descriptor stays open until the last of them has
    // been opened relative to it.
    struct Dir {
        int fd;
        ~Dir() { ::close(fd); }
    };
    struct Item {
        std::shared_ptr<Dir> parent;
        std::string name;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Item> stack;
    // Walkers between taking a folder and pushing its subfolders.
    unsigned active = 0;
    bool done = false;
    std::atomic<std::size_t> total { 0 };

    auto rootDir = std::make_shared<Dir>();
    rootDir->fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootDir->fd < 0)
        return 0;
    // Opening "." relative to the root lets the root take the same path as every other folder.
    stack.push_back({ rootDir, "." });

    auto worker = [&] {
        std::vector<char> buffer(65536);
        std::vector<Item> found;
        std::size_t count = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return done || !stack.empty(); });
            if (done)
                break;
            Item item = std::move(stack.back());
            stack.pop_back();
            ++active;
            lock.unlock();
            const int fd = ::openat(item.parent->fd, item.name.c_str(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            // Lets go of the parent now, so its descriptor is not held through the reading below.
            item = {};
            if (fd >= 0) {
                auto dir = std::make_shared<Dir>();
                dir->fd = fd;
                for (;;) {
                    const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
                    // Zero is the end of the folder and a negative value an error; either way the
                    // entries counted so far stay.
                    if (n <= 0)
                        break;
                    for (long at = 0; at < n;) {
                        const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
                        at += entry->d_reclen;
                        const char* name = entry->d_name;
                        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
                            continue;
                        ++count;
                        if (entry->d_type == DT_DIR)
                            found.push_back({ dir, name });
                    }
                }
            }
            lock.lock();
            // Lowered under the same lock that pushes the subfolders, so no walker can see an
            // empty stack and nobody active while subfolders are still to come.
            --active;
            for (auto& child : found)
                stack.push_back(std::move(child));
            const bool more = !found.empty();
            found.clear();
            if (stack.empty() && active == 0) {
                done = true;
                changed.notify_all();
            } else if (more) {
                changed.notify_all();
            }
        }
        total += count;
    };
    std::vector<std::thread> pool;
    // The caller walks too: 4 threads start 3 more, and 0 or 1 start none.
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (auto& thread : pool)
        thread.join();
    return total;
}

} // namespace benchtree
