#pragma once

#include "Platform/fs/FsEventJournal.h"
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
// every entry at query time. Queries over the same folders that are started in the same turn of
// the main queue share one walk; one that comes while a walk runs gets the next.
//
// It walks no more than can give a result: only the part of the scope inside the caller's
// `within` folders, none of the folders `walkedElsewhere` for a predicate that reads nothing but
// names, sizes, dates and kinds, and nothing at all for a predicate that reads only attributes
// no walk can give (it is answered, empty, at once).
//
// After its gathering a query is kept current: now and then (a while after the last walk ended,
// longer for slow walks) the backend asks the file-event journal whether anything changed below
// the walked folders, and walks again only when it did, telling the query of the new matches
// when they differ from what it was last told. Without a journal there is no second walk.
class WalkingMetadataBackend final : public MetadataBackend,
                                     public std::enable_shared_from_this<WalkingMetadataBackend> {
public:
    struct Options {
        // The folders of `MetadataQuery::localComputerScope`; empty: the home folder and every
        // mounted local data volume but "/".
        std::function<std::vector<std::string>()> localComputerRoots;
        // Where changes are learnt; empty: the one published (`FsEventJournal::published()`).
        std::shared_ptr<FsEventJournal> journal {};
        double minimumRewalkInterval = 10.0;
        double rewalkIntervalPerWalkSecond = 4.0;
        unsigned threads = 0;
        bool skipHidden = true;
        std::size_t textContentLimit = 16 * 1024 * 1024;
        // The mount points the walk knows of; empty: the mount table's.
        std::function<std::vector<std::string>()> mountPoints {};
    };

    static std::shared_ptr<WalkingMetadataBackend> make(Options options);
    explicit WalkingMetadataBackend(Options options);
    ~WalkingMetadataBackend() override;

    bool canAnswer(const Predicate&) const override { return true; }
    std::unique_ptr<MetadataSearch> start(const Predicate& predicate,
        const std::vector<std::string>& scopes, ReportHandler report) override;
    std::unique_ptr<MetadataSearch> startScoped(const Predicate& predicate,
        const MetadataSearchScope& scope, ReportHandler report) override;

    // The folders a search of the predicate walks: the scope's roots, narrowed to `within` and
    // without the folders walked elsewhere where the predicate allows; sorted, each once.
    std::vector<std::string> walkRoots(
        const Predicate& predicate, const MetadataSearchScope& scope) const;

    // Blocks until no walk is running or queued (walks that the main queue has yet to start do
    // not count).
    void waitUntilIdle();
    std::size_t walkCount() const;
    // The looks at the journal that found nothing to walk for.
    std::size_t quietCheckCount() const;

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
    std::shared_ptr<FsEventJournal> journal() const;
    // A walk at once (`delay` 0), or a look at the journal after `delay` seconds that walks only
    // when something changed.
    void scheduleWalk(const std::shared_ptr<Group>& group, double delay);
    // On a thread of its own: with `onlyIfChanged`, first asks the journal; then walks.
    void runWalk(const std::shared_ptr<Group>& group, bool onlyIfChanged);
    bool changedSinceLastWalk(Group& group);
    void walkAndReport(const std::shared_ptr<Group>& group);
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
    std::size_t quietChecks_ = 0;
    std::size_t running_ = 0; // queued or running on their threads
};

} // namespace platform
