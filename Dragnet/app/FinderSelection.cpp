/*
 * Keeps a local copy of the file manager's front folder and open folders, so that readers never
 * wait for the file manager itself. An activation or a window change queues `refresh()` on the
 * serial queue; it asks the source, compares the answer with the stored value under the lock, and
 * posts a notification on the main queue when they differ. Two flags, one for each trigger, keep
 * refreshes from piling up. Blocks that may outlive the object hold weak pointers, so an instance
 * has to be owned by a `shared_ptr` before it starts observing.
 */
#include "Dragnet/app/FinderSelection.h"

#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/Logger.h"
#include "Platform/Services.h"
#include "Platform/desktop/FileManagerWindows.h"

#include <algorithm>

namespace trawler {

std::shared_ptr<FinderSelection> FinderSelection::shared()
{
    static const std::shared_ptr<FinderSelection> instance = [] {
        auto made = make(platform::fileManagerWindows());
        FinderWindows::setShared(made);
        return made;
    }();
    return instance;
}

// Observing starts after construction because `weak_from_this()` is still empty inside the
// constructor: callbacks registered there would never reach the object.
std::shared_ptr<FinderSelection> FinderSelection::make(
    std::shared_ptr<platform::FileManagerWindows> source)
{
    std::shared_ptr<FinderSelection> made(new FinderSelection(std::move(source)));
    made->observeActivation();
    made->followFileManager();
    return made;
}

FinderSelection::FinderSelection(std::shared_ptr<platform::FileManagerWindows> source)
    : source_(std::move(source))
{
    Logger::LogFunc();
}

FinderSelection::~FinderSelection()
{
    if (observer_)
        platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

void FinderSelection::observeActivation()
{
    const std::weak_ptr<FinderSelection> weak = weak_from_this();
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        ApplicationNotifications::ApplicationDidBecomeActiveNotification,
        [weak](const platform::Notification&) {
            if (const auto selection = weak.lock())
                selection->applicationDidBecomeActiveNotification();
        });
}

std::vector<std::string> FinderSelection::allOpenWindowURLs() const
{
    std::lock_guard lock(valuesLock_);
    return allOpenWindowURLs_;
}

std::optional<std::string> FinderSelection::frontmostWindowURL() const
{
    std::lock_guard lock(valuesLock_);
    return frontmostWindowURL_;
}

// Without a source nothing is followed, and both queries return no answer, so the stored values
// stay empty.
void FinderSelection::followFileManager()
{
    if (!source_)
        return;
    const std::weak_ptr<FinderSelection> weak = weak_from_this();
    source_->startFollowing([weak] {
        if (const auto selection = weak.lock())
            selection->fileManagerWindowsChanged();
    });
}

// The flag is cleared before the refresh reads. If change A's refresh is running when B arrives, B
// queues another; a change C that arrives while B's still waits is dropped, because B's refresh
// will read it too.
void FinderSelection::fileManagerWindowsChanged()
{
    // Unlike activations, a change is never dropped: one that comes while a refresh runs is
    // read by the refresh queued after it.
    if (changeRefreshPending_.exchange(true))
        return;
    finderAEQueue.async([this] {
        changeRefreshPending_ = false;
        refresh();
    });
}

void FinderSelection::applicationDidBecomeActiveNotification()
{
    // Activations while a refresh waits or runs are dropped, not deferred.
    if (refreshPending_.exchange(true))
        return;
    // The queue is the last member: it finishes its blocks before anything they use is gone.
    finderAEQueue.async([this] {
        refresh();
        refreshPending_ = false;
    });
}

// No answer from the file manager leaves the old value in place, and a failed front query does not
// hold back the list. The lock is not held while the file manager is asked. The two values are
// stored separately, so a reader may briefly see the new front folder with the old list.
void FinderSelection::refresh()
{
    // The front window first, then the list; each value is stored before it is announced.
    if (const auto front = urlOfFrontmostWindow()) {
        bool changed = false;
        {
            std::lock_guard lock(valuesLock_);
            // Compares optionals: "/a" followed by no front window is a change and is announced,
            // while none followed by none is not.
            if (*front != frontmostWindowURL_) {
                frontmostWindowURL_ = *front;
                changed = true;
            }
        }
        if (changed)
            postOnMainQueue(FrontFinderWindowChangedNotification);
    }
    if (const auto all = urlsOfAllOpenWindows()) {
        bool changed = false;
        {
            std::lock_guard lock(valuesLock_);
            if (*all != allOpenWindowURLs_) {
                allOpenWindowURLs_ = *all;
                changed = true;
            }
        }
        if (changed)
            postOnMainQueue(FinderOpenWindowsChangedNotification);
    }
}

std::optional<std::optional<std::string>> FinderSelection::urlOfFrontmostWindow()
{
    if (!source_)
        return std::nullopt;
    const auto location = source_->frontmostWindowLocation();
    if (!location)
        return std::nullopt;
    // The file manager says no window is in front: the folder goes with the window.
    if (location->isEmpty())
        return std::optional<std::string>();
    return std::optional<std::string>(location->toStdString());
}

std::optional<std::vector<std::string>> FinderSelection::urlsOfAllOpenWindows()
{
    if (!source_)
        return std::nullopt;
    const auto locations = source_->openWindowLocations();
    if (!locations)
        return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& location : *locations) {
        if (!location.isEmpty())
            paths.push_back(location.toStdString());
    }
    // The fixed order keeps a mere reordering of windows from counting as a change. "/a", "/a/b",
    // "/c" becomes "/c", "/a/b", "/a"; two windows on one folder give two entries.
    std::sort(paths.begin(), paths.end(), std::greater<>());
    return paths;
}

void FinderSelection::postOnMainQueue(const QString& name)
{
    // During destruction the queue may still finish a refresh; the weak pointer has expired by
    // then, so nothing is posted for the dying object.
    const std::weak_ptr<FinderSelection> weak = weak_from_this();
    platform::services().mainQueue->async([weak, name] {
        if (const auto selection = weak.lock())
            platform::NotificationCenter::defaultCenter().post(name, selection.get());
    });
}

} // namespace trawler
