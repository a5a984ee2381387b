/*
 * Keeps the last known list of mount points and, when the kernel flags a change, reads the list
 * anew and hands each difference to a handler. By default the handler posts a notification on a
 * centre kept apart for such events. A single shared watcher can be set up from any thread, but is
 * built on the application's thread.
 */
#include "Platform/fs/MountWatcher.h"

#include "Platform/dispatch/QueuedCall.h"
#include "Platform/fs/FileSystemInfo.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {

NotificationCenter& workspaceNotificationCenter()
{
    // Never destroyed: threads still running while the process exits may reach it.
    static NotificationCenter& center = *new NotificationCenter;
    return center;
}

namespace {
    void postChange(const MountChange& change)
    {
        QVariantMap info;
        info.insert(workspaceDevicePathKey, QString::fromStdString(change.path));
        workspaceNotificationCenter().post(
            change.mounted ? workspaceDidMountNotification : workspaceDidUnmountNotification,
            nullptr, info);
    }
} // namespace

MountWatcher::MountWatcher(Reader reader, Handler handler)
    : reader_(std::move(reader))
    , handler_(std::move(handler))
{
    if (!reader_)
        reader_ = [] { return fileSystemInfo()->mountedVolumePaths(); };
    if (!handler_)
        handler_ = postChange;
    // Open before the first read, so that a change in between is not missed.
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (auto current = reader_())
        mounted_ = std::move(*current);
    // Without an application object there is no notifier, and changes are found only when
    // `check()` is called directly.
    if (fd_ >= 0 && QCoreApplication::instance()) {
        // A mount change flags the descriptor with POLLPRI, which Qt watches as an exception.
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { check(); });
    }
}

MountWatcher::~MountWatcher()
{
    // The notifier goes before the descriptor is closed, so Qt never watches a closed or reused
    // descriptor number.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

void MountWatcher::check()
{
    auto current = reader_();
    // A failed read keeps the old list; treating it as empty would announce each volume as
    // unmounted.
    if (!current)
        return;
    const auto changes = difference(mounted_, *current);
    // Stored before the handlers run, so a handler that calls `check()` does not get the same
    // changes again.
    mounted_ = std::move(*current);
    for (const MountChange& change : changes)
        handler_(change);
}

std::vector<MountChange> MountWatcher::difference(
    const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    // From {A, B} to {B, C} this gives A unmounted, then C mounted; B is left out.
    std::vector<MountChange> changes;
    for (const std::string& path : before) {
        if (std::find(after.begin(), after.end(), path) == after.end())
            changes.push_back({ path, false });
    }
    for (const std::string& path : after) {
        if (std::find(before.begin(), before.end(), path) == before.end())
            changes.push_back({ path, true });
    }
    return changes;
}

void MountWatcher::startShared()
{
    static std::once_flag once;
    QCoreApplication* app = QCoreApplication::instance();
    // Leaves before `call_once`, so a call made too early does not use up the one chance.
    if (!app)
        return;
    std::call_once(once, [app] {
        auto make = [] {
            // Kept while the application object lives, like the observers that listen to it.
            static MountWatcher* watcher = nullptr;
            watcher = new MountWatcher();
            // Qt runs this routine as the application object is destroyed, so the notifier does
            // not outlive it.
            qAddPostRoutine([] {
                delete watcher;
                watcher = nullptr;
            });
        };
        // The socket notifier works only on a thread with an event loop, so other threads queue
        // the construction and return without waiting.
        if (QThread::currentThread() == app->thread())
            make();
        else
            queueCall(app, make);
    });
}

} // namespace platform
