#pragma once

#include "Platform/fs/MountTable.h"

#include "Platform/dispatch/Clock.h"
#include "Platform/dispatch/MainQueue.h"
#include "Platform/metadata/MetadataBackend.h"
#include "Platform/metadata/ScopeWalker.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

// The embedded backend: answers a predicate by walking its scope and evaluating the predicate on
// every entry at query time. Queries over the same scope that are started in the same turn of
// the main queue share one walk; one that comes while a walk runs gets the next. After its
// gathering, a query is kept current by walking its scope again (the next walk starts a while
// after the last one ended, longer for slow walks), and is told of the new matches when they
// differ from what it was last told.
class WalkingMetadataBackend final : public MetadataBackend,
                                     public std::enable_shared_from_this<WalkingMetadataBackend> {
public:
    struct Options {
        // The folders of `MetadataQuery::localComputerScope`; empty: the home folder and every
        // mounted local data volume but "/".
        std::function<std::vector<std::string>()> localComputerRoots;
        double minimumRewalkInterval = 10.0;
        double rewalkIntervalPerWalkSecond = 4.0;
        unsigned threads = 0;
        bool skipHidden = true;
        std::size_t textContentLimit = 16 * 1024 * 1024;
    };

    static std::shared_ptr<WalkingMetadataBackend> make(Options options);
    explicit WalkingMetadataBackend(Options options);
    ~WalkingMetadataBackend() override;

    bool canAnswer(const Predicate&) const override { return true; }
    std::unique_ptr<MetadataSearch> start(const Predicate& predicate,
        const std::vector<std::string>& scopes, ReportHandler report) override;

    // Blocks until no walk is running or queued (walks that the main queue has yet to start do
    // not count).
    void waitUntilIdle();
    std::size_t walkCount() const;

    // The home folder and every mounted local data volume other than "/".
    static std::vector<std::string> defaultLocalComputerRoots();
    // The same from a given mount table. Network and FUSE volumes are left out: walking them
    // whole on every query would go far outside any search's location and hold up the rest.
    static std::vector<std::string> localComputerRoots(
        const std::string& home, const MountList& mounts);

private:
    struct Member;
    struct Group;
    class Search;

    std::vector<std::string> resolve(const std::vector<std::string>& scopes) const;
    void scheduleWalk(const std::shared_ptr<Group>& group, double delay);
    void runWalk(const std::shared_ptr<Group>& group);
    void leave(const std::shared_ptr<Member>& member);

    Options options_;
    ScopeWalker walker_;
    // Taken from `platform::services()` when made; walks end on threads of their own.
    std::shared_ptr<MainQueue> mainQueue_;
    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Group>> groups_;
    std::condition_variable idle_;
    std::size_t walks_ = 0; // finished
    std::size_t running_ = 0; // queued or running on their threads
};

} // namespace platform
