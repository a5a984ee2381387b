#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One entry met by the walk. Valid only during the visit.
struct WalkEntry {
    int directoryFd; // the open folder that holds the entry
    const std::string& directoryPath;
    std::string_view name;
    bool isDirectory;
};

// Walks folder trees with several threads: names come from getdents64 without a stat, so a
// visitor that needs only names pays for nothing more. Links, devices, FIFOs and sockets are
// passed over; the walk never enters the kernel folders (`isInsideKernelFolder`) nor another
// volume's mount point below a root. Roots themselves are not visited.
class ScopeWalker {
public:
    struct Options {
        unsigned threads = 0; // 0: one per core, at most 8
        bool skipHidden = true; // names beginning with "." (neither visited nor entered)
    };
    using Visitor = std::function<void(unsigned worker, const WalkEntry& entry)>;

    explicit ScopeWalker(Options options);
    unsigned threadCount() const { return threads_; }

    // Visits every entry below the roots, from `threadCount()` workers at once; returns when all
    // are done or `cancelled` became true.
    void walk(const std::vector<std::string>& roots, const Visitor& visit,
        const std::atomic<bool>& cancelled) const;

    // The mount points of this process (decoded from /proc/self/mountinfo).
    static std::vector<std::string> mountPoints();
    // Folders no walk enters, whatever the root.
    static bool isSystemTree(std::string_view path);

private:
    Options options_;
    unsigned threads_;
};

} // namespace platform
