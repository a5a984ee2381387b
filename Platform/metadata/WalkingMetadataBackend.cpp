#include "Platform/metadata/WalkingMetadataBackend.h"

#include "Platform/Services.h"
#include "Platform/dispatch/WorkerThreads.h"
#include "Platform/foundation/Paths.h"
#include "Platform/fs/MountTable.h"
#include "Platform/metadata/MetadataQuery.h"
#include "Platform/metadata/WalkEntryAttributes.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace platform {

struct WalkingMetadataBackend::Member {
    Member(Predicate predicate, ReportHandler report)
        : predicate(std::move(predicate))
        , report(std::move(report))
    {
    }
    const Predicate predicate;
    const ReportHandler report;
    std::atomic<bool> active { true };
    // Guarded by the backend's mutex:
    bool gathered = false;
    std::vector<MetadataItem> last;
};

struct WalkingMetadataBackend::Group {
    std::string key;
    std::vector<std::string> roots;
    std::vector<std::shared_ptr<Member>> members;
    bool walkScheduled = false;
    bool scheduledNow = false;
    bool walking = false;
    std::uint64_t scheduleToken = 0;
    std::atomic<bool> cancelled { false };
};

class WalkingMetadataBackend::Search final : public MetadataSearch {
public:
    Search(std::weak_ptr<WalkingMetadataBackend> backend, std::shared_ptr<Member> member)
        : backend_(std::move(backend))
        , member_(std::move(member))
    {
    }
    ~Search() override { stop(); }
    void stop() override
    {
        if (!member_->active.exchange(false))
            return;
        if (auto backend = backend_.lock())
            backend->leave(member_);
    }

private:
    std::weak_ptr<WalkingMetadataBackend> backend_;
    std::shared_ptr<Member> member_;
};

std::shared_ptr<WalkingMetadataBackend> WalkingMetadataBackend::make(Options options)
{
    return std::make_shared<WalkingMetadataBackend>(std::move(options));
}

WalkingMetadataBackend::WalkingMetadataBackend(Options options)
    : options_(std::move(options))
    , walker_(ScopeWalker::Options { options_.threads, options_.skipHidden })
    , mainQueue_(services().mainQueue)
    , clock_(services().clock)
{
}

WalkingMetadataBackend::~WalkingMetadataBackend() = default;

std::vector<std::string> WalkingMetadataBackend::defaultLocalComputerRoots()
{
    const std::string home = paths::homeDirectory().toStdString();
    const auto mounts = MountTable::current();
    if (!mounts)
        return { home };
    return localComputerRoots(home, *mounts);
}

std::vector<std::string> WalkingMetadataBackend::localComputerRoots(
    const std::string& home, const MountList& mounts)
{
    std::vector<std::string> roots { home };
    for (const MountEntry& entry : mounts) {
        // Local data volumes only: "/" itself is left to the home folder.
        if (entry.mountPoint == "/" || !isBrowsableMount(entry) || isNetworkFileSystem(entry.fsType)
            || isFuseFileSystem(entry.fsType))
            continue;
        if (std::find(roots.begin(), roots.end(), entry.mountPoint) == roots.end())
            roots.push_back(entry.mountPoint);
    }
    return roots;
}

std::vector<std::string> WalkingMetadataBackend::resolve(
    const std::vector<std::string>& scopes) const
{
    std::vector<std::string> roots;
    for (const auto& scope : scopes) {
        if (scope == MetadataQuery::localComputerScope) {
            const auto local = options_.localComputerRoots ? options_.localComputerRoots()
                                                           : defaultLocalComputerRoots();
            roots.insert(roots.end(), local.begin(), local.end());
        } else if (!scope.empty()) {
            std::string root = scope;
            while (root.size() > 1 && root.back() == '/')
                root.pop_back();
            roots.push_back(std::move(root));
        }
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

std::unique_ptr<MetadataSearch> WalkingMetadataBackend::start(
    const Predicate& predicate, const std::vector<std::string>& scopes, ReportHandler report)
{
    auto member = std::make_shared<Member>(predicate, std::move(report));
    const auto roots = resolve(scopes);
    std::string key;
    for (const auto& root : roots)
        key += root + '\n';
    std::lock_guard lock(mutex_);
    auto& group = groups_[key];
    if (!group) {
        group = std::make_shared<Group>();
        group->key = key;
        group->roots = roots;
    }
    group->members.push_back(member);
    // A query that joins waits at most for the walk under way, never for a later re-walk.
    if (!group->walking && !(group->walkScheduled && group->scheduledNow))
        scheduleWalk(group, 0);
    return std::make_unique<Search>(weak_from_this(), member);
}

void WalkingMetadataBackend::scheduleWalk(const std::shared_ptr<Group>& group, double delay)
{
    group->walkScheduled = true;
    group->scheduledNow = delay <= 0;
    const std::uint64_t token = ++group->scheduleToken;
    std::weak_ptr<WalkingMetadataBackend> weakSelf = weak_from_this();
    std::weak_ptr<Group> weakGroup = group;
    // Through the main queue, so that every query started in this turn joins the walk.
    auto begin = [weakSelf, weakGroup, token] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto group = weakGroup.lock();
        {
            std::lock_guard lock(self->mutex_);
            if (!group || group->scheduleToken != token || group->cancelled)
                return;
            group->walkScheduled = false;
            group->walking = true;
            ++self->running_;
        }
        WorkerThreads::start([self, group] { self->runWalk(group); });
    };
    if (delay <= 0)
        mainQueue_->async(std::move(begin));
    else
        mainQueue_->asyncAfter(delay, std::move(begin));
}

void WalkingMetadataBackend::runWalk(const std::shared_ptr<Group>& group)
{
    std::vector<std::shared_ptr<Member>> served;
    {
        std::lock_guard lock(mutex_);
        served = group->members;
    }
    const auto& clock = clock_;
    const double started = clock->monotonic();
    const unsigned workers = walker_.threadCount();
    std::vector<std::vector<std::vector<MetadataItem>>> found(
        workers, std::vector<std::vector<MetadataItem>>(served.size()));
    if (!served.empty()) {
        walker_.walk(
            group->roots,
            [&](unsigned worker, const WalkEntry& entry) {
                WalkEntryAttributes attributes(entry, options_.textContentLimit);
                std::optional<MetadataItem> item;
                for (std::size_t j = 0; j < served.size(); ++j) {
                    if (!served[j]->active.load(std::memory_order_relaxed)
                        || !served[j]->predicate.evaluate(attributes))
                        continue;
                    if (!item)
                        item = attributes.makeItem();
                    if (item)
                        found[worker][j].push_back(*item);
                }
            },
            group->cancelled);
    }
    const double duration = clock->monotonic() - started;

    std::vector<std::pair<std::shared_ptr<Member>, MetadataReport>> reports;
    {
        std::lock_guard lock(mutex_);
        group->walking = false;
        ++walks_;
        for (std::size_t j = 0; j < served.size() && !group->cancelled; ++j) {
            Member& member = *served[j];
            if (!member.active)
                continue;
            std::vector<MetadataItem> items;
            for (auto& perWorker : found)
                std::move(perWorker[j].begin(), perWorker[j].end(), std::back_inserter(items));
            std::sort(items.begin(), items.end(),
                [](const MetadataItem& a, const MetadataItem& b) { return a.path() < b.path(); });
            if (!member.gathered) {
                member.gathered = true;
                member.last = items;
                reports.push_back({ served[j], MetadataReport { true, std::move(items) } });
            } else if (items != member.last) {
                member.last = items;
                reports.push_back({ served[j], MetadataReport { false, std::move(items) } });
            }
        }
        const auto entry = groups_.find(group->key);
        const bool current = entry != groups_.end() && entry->second == group;
        if (current && !group->members.empty()) {
            const bool someoneWaits = std::any_of(group->members.begin(), group->members.end(),
                [](const auto& member) { return !member->gathered; });
            if (someoneWaits)
                scheduleWalk(group, 0);
            else
                scheduleWalk(group,
                    std::max(options_.minimumRewalkInterval,
                        duration * options_.rewalkIntervalPerWalkSecond));
        } else if (current) {
            groups_.erase(entry);
        }
    }
    for (auto& [member, report] : reports) {
        if (member->active)
            member->report(std::move(report));
    }
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    idle_.notify_all();
}

void WalkingMetadataBackend::leave(const std::shared_ptr<Member>& member)
{
    std::lock_guard lock(mutex_);
    for (auto entry = groups_.begin(); entry != groups_.end(); ++entry) {
        auto& members = entry->second->members;
        const auto found = std::find(members.begin(), members.end(), member);
        if (found == members.end())
            continue;
        members.erase(found);
        if (members.empty()) {
            entry->second->cancelled = true;
            groups_.erase(entry);
        }
        return;
    }
}

void WalkingMetadataBackend::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
}

std::size_t WalkingMetadataBackend::walkCount() const
{
    std::lock_guard lock(mutex_);
    return walks_;
}

} // namespace platform
