#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// Folders as the kernel's whole-file-system events name them: by a handle, the identity of the
// file system (8 bytes) followed by the handle's type (4 bytes) and bytes. Turning a handle into
// a path costs system calls; the handle itself is kept for nothing.
class FolderHandles {
public:
    virtual ~FolderHandles() = default;
    // The folder the handle names now; nothing once it is gone.
    virtual std::optional<std::string> pathOf(std::string_view handle) = 0;
    // The handle a folder has now, made as the events make theirs; nothing when it has none.
    virtual std::optional<std::string> handleOf(const std::string& folder) = 0;

    // The file system a handle lies on (its first 8 bytes).
    static std::string_view fileSystemOf(std::string_view handle) { return handle.substr(0, 8); }
};

// The kernel's handles: resolved through a descriptor on each file system given.
class KernelFolderHandles final : public FolderHandles {
public:
    ~KernelFolderHandles() override;
    // A folder on a file system whose handles are to be resolved (kept open).
    void addFileSystem(const std::string& folder);
    std::optional<std::string> pathOf(std::string_view handle) override;
    std::optional<std::string> handleOf(const std::string& folder) override;

private:
    std::mutex mutex_;
    std::unordered_map<std::string, int> mountFds_; // by file system
};

// One change as the journal keeps it: the folder's path (inotify gives paths), or its handle
// (fanotify), looked up only when a reader needs it.
struct RecordedChange {
    std::uint64_t id = 0;
    bool isHandle = false;
    std::string folder; // the path, or the handle
};

// Turns recorded changes into folders for their readers, in batches: each handle of a batch is
// resolved once, and a path once learnt is kept until a folder is moved (which may change the
// paths of the folders below it). Changes that cannot lie in a reader's folders (another file
// system; a handle already known to lie elsewhere) are passed over unresolved. Safe from any
// thread.
class ChangeResolution {
public:
    explicit ChangeResolution(std::shared_ptr<FolderHandles> handles);

    // Every change's folder, in order; changes whose folder is gone are left out.
    struct Resolved {
        std::uint64_t id;
        std::string path;
    };
    std::vector<Resolved> resolve(const std::vector<RecordedChange>& changes);
    // The folders of the changes that lie in one of `folders` or below, each once, in order.
    std::vector<std::string> changedBelow(
        const std::vector<RecordedChange>& changes, const std::vector<std::string>& folders);
    // A folder moved: the paths learnt may be out of date.
    void forgetPaths();
    // Handles turned into paths so far (for tests and benchmarks).
    std::size_t resolutionCount() const;

private:
    // The paths of the handles, each looked up once (outside the lock).
    std::unordered_map<std::string, std::optional<std::string>> pathsOf(
        const std::vector<std::string>& handles);

    std::shared_ptr<FolderHandles> handles_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::optional<std::string>> known_;
    std::uint64_t generation_ = 0; // counts `forgetPaths`
    std::size_t resolutions_ = 0;
};

} // namespace platform
