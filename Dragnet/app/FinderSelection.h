#pragma once

#include "Dragnet/core/FinderWindows.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/foundation/NotificationCenter.h"

#include <QLatin1String>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FileManagerWindows;
}

namespace trawler {

// Follows the folders the user has open in the file manager: the front window's folder (where
// the file manager can tell it) and the folders of all open windows. Each time the application
// becomes active, and each time the file manager announces a change of its windows, it asks the
// file manager on a serial background queue, stores what changed and announces each change on
// the main queue. The disk catalog catalogues the open folders; the location pop-up offers the
// front one, until the file manager says that no window is in front.
//
// The two values are written on the background queue and read on other threads, so they are
// kept under a lock and read as copies.
class FinderSelection final : public FinderWindows,
                              public std::enable_shared_from_this<FinderSelection> {
public:
    static constexpr QLatin1String FrontFinderWindowChangedNotification
        = FinderWindows::FrontFinderWindowChangedNotification;
    static constexpr QLatin1String FinderOpenWindowsChangedNotification
        = FinderWindows::FinderOpenWindowsChangedNotification;

    // The shared watcher, made on first use (and installed as the file-manager windows that the
    // rest of the application reads); it follows activations from then on.
    static std::shared_ptr<FinderSelection> shared();
    // A watcher of its own over `source` (tests); it observes activations like the shared one.
    static std::shared_ptr<FinderSelection> make(
        std::shared_ptr<platform::FileManagerWindows> source);
    ~FinderSelection() override;

    // The folders of all open windows, sorted by path in descending order.
    std::vector<std::string> allOpenWindowURLs() const override;
    std::optional<std::string> frontmostWindowURL() const override;

    // Queues one refresh unless one is queued or running already.
    void applicationDidBecomeActiveNotification();
    // The file manager's windows changed: queues a refresh unless one is queued and not yet
    // running.
    void fileManagerWindowsChanged();
    // Blocks until the refresh queued now has run (tests).
    void waitUntilIdle() { finderAEQueue.waitUntilIdle(); }

private:
    explicit FinderSelection(std::shared_ptr<platform::FileManagerWindows> source);
    void observeActivation();
    void followFileManager();
    void refresh();
    // None when the file manager cannot tell; an empty inner value when no window is in front.
    std::optional<std::optional<std::string>> urlOfFrontmostWindow();
    std::optional<std::vector<std::string>> urlsOfAllOpenWindows();
    void postOnMainQueue(const QString& name);

    std::shared_ptr<platform::FileManagerWindows> source_;
    mutable std::mutex valuesLock_;
    std::vector<std::string> allOpenWindowURLs_;
    std::optional<std::string> frontmostWindowURL_;
    // True from the moment a refresh is queued until it has run.
    std::atomic<bool> refreshPending_ { false };
    // True from the moment a change's refresh is queued until it starts.
    std::atomic<bool> changeRefreshPending_ { false };
    platform::NotificationCenter::Token observer_ = 0;
    platform::SerialQueue finderAEQueue { "FinderSelection finderAEQueue" };
};

} // namespace trawler
