#pragma once

#include "Platform/fs/FsEventHandles.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

// A history of changed folders, so that a reader who looks only now and then can ask "what
// changed since I last looked?". Each recorded change is a folder path with an event id that
// only grows. The journal keeps a bounded ring of the latest changes.
class FsEventJournal {
public:
    // Start at "now": only changes recorded after the call are delivered.
    static constexpr std::uint64_t sinceNow = ~std::uint64_t(0);

    struct Event {
        std::uint64_t id = 0;
        std::string path; // the folder whose contents changed
    };

    using Callback = std::function<void(const std::vector<std::string>& paths)>;

    virtual ~FsEventJournal() = default;

    // Delivers, on the calling thread, the recorded changes after `sinceId` and those that come
    // in during the next `window` seconds, gathered into calls at most every `latency` seconds.
    // Returns the id of the last event recorded when the window closed (the start of the next
    // replay). Blocks the caller for `window` seconds, or until `stopReplays()`.
    virtual std::uint64_t replay(
        std::uint64_t sinceId, double window, double latency, const Callback& callback)
        = 0;
    // Ends the replay running now at once (it still delivers what was recorded), and makes any
    // replay begun before `allowReplays()` end as soon as it has delivered the history: quitting
    // must not wait out a replay's window.
    virtual void stopReplays() = 0;
    virtual void allowReplays() = 0;
    virtual std::uint64_t currentEventId() const = 0;

    // Delivers at once, on the calling thread, the folders changed after `sinceId` that are one
    // of `folders` or lie below one, each once (no call when there are none); returns the id of
    // the last event looked at (the start of the next look). A journal that names changes by
    // handle turns into paths only those that may lie there. This one looks at every change.
    virtual std::uint64_t changesBelow(
        std::uint64_t sinceId, const std::vector<std::string>& folders, const Callback& callback);

    // Paths that system temporary and variable data live under; such changes are of no interest
    // to someone looking for their own files.
    static bool isSystemScratchPath(const std::string& path);

    // The journal the application keeps (its disk catalog starts one), for the others that want
    // to know whether something changed; empty until one is published and once its owner let
    // go of it. Safe from any thread.
    static void publish(std::shared_ptr<FsEventJournal> journal);
    static std::shared_ptr<FsEventJournal> published();
};

// The journal fed by the kernel: inotify watches on a set of folder trees (hidden folders
// skipped, new folders watched as they appear, the number of watches kept below the user's
// limit), or, for a privileged process, one fanotify mark on each file system. The changes of a
// whole file system are kept as the kernel names them, by handle, and turned into paths only
// when a reader asks for them: a replay for its period, a look below some folders for the
// changes that may lie there. A busy program elsewhere costs the reading of its events only.
class KernelFsEventJournal final : public FsEventJournal {
public:
    struct Options {
        std::vector<std::string> roots; // trees to watch (inotify)
        std::vector<std::string> ignoredPrefixes; // e.g. our own caches folder
        std::size_t capacity = 1 << 16; // events kept in the ring
        std::size_t maxWatches = 0; // 0: three quarters of the user's inotify limit
        bool allowFanotify = true; // use fanotify when the process may
    };

    explicit KernelFsEventJournal(Options options);
    ~KernelFsEventJournal() override;

    // Starts watching on a thread of its own; false when neither inotify nor fanotify works.
    bool start();
    void stop();
    bool usesFanotify() const { return fanotifyFd_ >= 0; }
    std::size_t watchCount() const;

    // Watches another tree from now on (a folder the user asked to remember).
    void addRoot(const std::string& root);

    std::uint64_t replay(
        std::uint64_t sinceId, double window, double latency, const Callback& callback) override;
    void stopReplays() override;
    void allowReplays() override;
    std::uint64_t currentEventId() const override;
    std::uint64_t changesBelow(std::uint64_t sinceId, const std::vector<std::string>& folders,
        const Callback& callback) override;

    // Every event after `sinceId` still in the ring (for tests and for callers that poll).
    std::vector<Event> eventsSince(std::uint64_t sinceId) const;
    // The handles turned into paths so far.
    std::size_t resolutionCount() const { return resolution_.resolutionCount(); }

private:
    // The changes after `sinceId` as recorded, and the id of the last one (or `sinceId`).
    std::vector<RecordedChange> recordedSince(std::uint64_t sinceId, std::uint64_t& last) const;
    void record(const std::string& folder);
    void recordHandles(std::vector<std::string> handles);
    void append(RecordedChange change);
    void recordAllWatched();
    bool isIgnored(const std::string& path) const;
    void watchTree(const std::string& root);
    bool addWatch(const std::string& folder);
    void renameWatched(const std::string& from, const std::string& to);
    void readLoop();
    // Reads what the kernel holds now (on the reader's thread).
    void drain(int eventFd);
    // Takes a wake-up; whether it asks the reader to stop.
    bool takeWake();
    // Has the reader read what the kernel holds now, and waits for it (a while at most).
    void requestDrain() const;
    void handleInotify(const char* buffer, long length);
    void handleFanotify(const char* buffer, long length);
    bool startFanotify();

    Options options_;
    int inotifyFd_ = -1;
    int fanotifyFd_ = -1;
    int wakeFd_ = -1;
    std::thread reader_;

    mutable std::mutex watchMutex_;
    std::unordered_map<int, std::string> pathOfWatch_;
    std::unordered_map<std::string, int> watchOfPath_;
    std::map<std::uint32_t, std::string> pendingMoves_; // cookie -> folder moved away
    std::shared_ptr<KernelFolderHandles> handles_ = std::make_shared<KernelFolderHandles>();
    mutable ChangeResolution resolution_ { handles_ };

    mutable std::mutex ringMutex_;
    mutable std::condition_variable recorded_;
    std::deque<RecordedChange> ring_;
    std::uint64_t lastId_ = 0;
    bool replaysStopped_ = false;
    mutable std::uint64_t drainsAsked_ = 0;
    std::uint64_t drainsDone_ = 0;
    std::atomic<bool> stopping_ { false };
};

} // namespace platform
