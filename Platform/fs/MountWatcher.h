#pragma once

#include "Platform/foundation/NotificationCenter.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

// Where mount and unmount events are announced, apart from the application's default centre.
NotificationCenter& workspaceNotificationCenter();
inline const QString workspaceDidMountNotification
    = QStringLiteral("NSWorkspaceDidMountNotification");
inline const QString workspaceDidUnmountNotification
    = QStringLiteral("NSWorkspaceDidUnmountNotification");
// The user-information key that holds the mount point (a string).
inline const QString workspaceDevicePathKey = QStringLiteral("NSDevicePath");

// One change between two lists of mount points.
struct MountChange {
    std::string path;
    bool mounted = false;
    bool operator==(const MountChange&) const = default;
};

// Watches the mount table and reports the browsable mount points that appear and disappear.
// Lives on the thread that made it, which must run a Qt event loop (the main thread).
class MountWatcher {
public:
    using Reader = std::function<std::optional<std::vector<std::string>>()>;
    using Handler = std::function<void(const MountChange&)>;

    // `reader` gives the current browsable mount points; `handler` receives each change. The
    // defaults read the kernel's table and post to `workspaceNotificationCenter()`.
    explicit MountWatcher(Reader reader = {}, Handler handler = {});
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // Whether the kernel's change events reach this watcher.
    bool isWatching() const { return notifier_ != nullptr; }
    // Reads the table again and reports what changed since the last read.
    void check();

    // Unmounts first (in the old order), then mounts (in the new order).
    static std::vector<MountChange> difference(
        const std::vector<std::string>& before, const std::vector<std::string>& after);

    // Makes the process-wide watcher on the main thread, once.
    static void startShared();

private:
    Reader reader_;
    Handler handler_;
    std::vector<std::string> mounted_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace platform
