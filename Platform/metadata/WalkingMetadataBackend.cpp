#include "Platform/metadata/WalkingMetadataBackend.h"

#include "Platform/Services.h"
#include "Platform/dispatch/BackgroundPriority.h"
#include "Platform/dispatch/WorkerThreads.h"
#include "Platform/foundation/Paths.h"
#include "Platform/fs/MountTable.h"
#include "Platform/metadata/MetadataQuery.h"
#include "Platform/metadata/WalkEntryAttributes.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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
    // Guarded by the backend's mutex. What it was last told is kept as a digest: a copy of every
    // match would double the memory of a large answer for as long as the query lives.
    bool gathered = false;
    std::uint64_t lastDigest = 0;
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
    // Touched only by the group's walk, one at a time:
    std::uint64_t journalCursor = 0; // the journal's last event before the last walk began
    bool hasJournalCursor = false;
    double lookAgainAfter = 0; // seconds from one walk's end to the next look at the journal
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

namespace {

    // Whether `path` is `folder` or lies below it.
    bool isInside(std::string_view path, std::string_view folder)
    {
        if (folder == "/")
            return !path.empty() && path.front() == '/';
        return path.starts_with(folder)
            && (path.size() == folder.size() || path[folder.size()] == '/');
    }

    // Whether a name between `folder` and `path` (below it) begins with ".".
    bool hasHiddenComponentBelow(std::string_view path, std::string_view folder)
    {
        const std::string_view rest = path.substr(folder == "/" ? 0 : folder.size());
        return rest.find("/.") != std::string_view::npos;
    }

    // An item that has no attribute at all: what every item looks like to a predicate that
    // reads only attributes no walk gives.
    class NoAttributes final : public AttributeSource {
    public:
        const std::vector<MetadataValue>* values(AttributeId, std::string_view) override
        {
            return nullptr;
        }
        bool textContentMatches(const ContentMatcher&) override { return false; }
    };

    // The attributes a walked entry has: its name, path, size, dates and type, and for text
    // files the text content.
    bool walkGivesAttribute(AttributeId id)
    {
        return id != AttributeId::other && id != AttributeId::appStoreCategoryType;
    }

    bool readsWalkedAttributes(const PredicateNode& node)
    {
        if (node.kind == PredicateNode::Kind::comparison)
            return walkGivesAttribute(node.comparison.attributeId);
        return std::any_of(node.children.begin(), node.children.end(),
            [](const PredicateNode& child) { return readsWalkedAttributes(child); });
    }

    std::string withoutTrailingSlashes(std::string folder)
    {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }

    // The matches of one query's first gathering that the walkers found and have not told yet,
    // told in batches as the search engines batch theirs: the first at once, then at most one
    // every 0.1 s during the first 2 s of the walk and one a second after that. Shared by the
    // walkers.
    class GatheringProgress {
    public:
        explicit GatheringProgress(double started)
            : started_(started)
        {
        }
        // Keeps a match; gives the batch to tell when one is due (told outside the lock).
        std::vector<MetadataItem> add(const MetadataItem& item, double now)
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(item);
            const double interval = now - started_ < fastPhase ? fastInterval : slowInterval;
            if (lastTold_ && now - *lastTold_ < interval)
                return {};
            lastTold_ = now;
            return std::exchange(pending_, {});
        }
        // The matches not told yet, once the walk has ended.
        std::vector<MetadataItem> rest()
        {
            std::lock_guard lock(mutex_);
            return std::exchange(pending_, {});
        }

    private:
        static constexpr double fastPhase = 2.0;
        static constexpr double fastInterval = 0.1;
        static constexpr double slowInterval = 1.0;
        std::mutex mutex_;
        const double started_;
        std::optional<double> lastTold_;
        std::vector<MetadataItem> pending_;
    };

} // namespace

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
            roots.push_back(withoutTrailingSlashes(scope));
        }
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

std::vector<std::string> WalkingMetadataBackend::walkRoots(
    const Predicate& predicate, const MetadataSearchScope& scope) const
{
    // A predicate that reads nothing a walk gives answers every item alike: all or none.
    if (!readsWalkedAttributes(predicate.root())) {
        NoAttributes nothing;
        if (!predicate.evaluate(nothing))
            return {};
    }
    std::vector<std::string> roots = resolve(scope.scopes);
    const std::vector<std::string> mounts
        = options_.mountPoints ? options_.mountPoints() : ScopeWalker::mountPoints();
    // Whether a walk from `root` meets `folder` (or, with `skipHidden`, would meet it if hidden
    // folders were entered): folders below another volume's mount point are not its own.
    const auto reaches = [&](const std::string& root, const std::string& folder, bool skipHidden) {
        if (!isInside(folder, root))
            return false;
        if (folder == root)
            return true;
        if (ScopeWalker::isSystemTree(folder)
            || (skipHidden && hasHiddenComponentBelow(folder, root)))
            return false;
        return std::none_of(mounts.begin(), mounts.end(), [&](const std::string& point) {
            return point != root && isInside(point, root) && isInside(folder, point);
        });
    };

    if (!scope.within.empty()) {
        std::vector<std::string> narrowed;
        for (const std::string& root : roots) {
            for (const std::string& given : scope.within) {
                const std::string folder = withoutTrailingSlashes(given);
                if (isInside(root, folder))
                    narrowed.push_back(root);
                else if (reaches(root, folder, options_.skipHidden))
                    narrowed.push_back(folder);
            }
        }
        std::sort(narrowed.begin(), narrowed.end());
        narrowed.erase(std::unique(narrowed.begin(), narrowed.end()), narrowed.end());
        // A folder that another one's walk meets would be walked, and its matches told, twice.
        roots.clear();
        for (const std::string& folder : narrowed) {
            if (std::none_of(narrowed.begin(), narrowed.end(), [&](const std::string& other) {
                    return other != folder && reaches(other, folder, options_.skipHidden);
                }))
                roots.push_back(folder);
        }
    }

    // What another walk of the search lists whole needs no walk here, unless the predicate reads
    // the content of files.
    if (!predicate.references(AttributeId::textContent) && !scope.walkedElsewhere.empty()) {
        std::erase_if(roots, [&](const std::string& root) {
            return std::any_of(scope.walkedElsewhere.begin(), scope.walkedElsewhere.end(),
                [&](const std::string& walked) {
                    return reaches(withoutTrailingSlashes(walked), root, false);
                });
        });
    }
    return roots;
}

std::unique_ptr<MetadataSearch> WalkingMetadataBackend::start(
    const Predicate& predicate, const std::vector<std::string>& scopes, ReportHandler report)
{
    return startScoped(predicate, MetadataSearchScope { scopes, {}, {} }, std::move(report));
}

std::unique_ptr<MetadataSearch> WalkingMetadataBackend::startScoped(
    const Predicate& predicate, const MetadataSearchScope& scope, ReportHandler report)
{
    auto member = std::make_shared<Member>(predicate, std::move(report));
    const auto roots = walkRoots(predicate, scope);
    if (roots.empty()) {
        // Nothing to walk can give a match: gathered, empty, at once (the report only posts).
        member->report(MetadataReport { true, {} });
        return std::make_unique<Search>(weak_from_this(), member);
    }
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

std::shared_ptr<FsEventJournal> WalkingMetadataBackend::journal() const
{
    return options_.journal ? options_.journal : FsEventJournal::published();
}

void WalkingMetadataBackend::scheduleWalk(const std::shared_ptr<Group>& group, double delay)
{
    group->walkScheduled = true;
    group->scheduledNow = delay <= 0;
    const std::uint64_t token = ++group->scheduleToken;
    const bool onlyIfChanged = delay > 0;
    std::weak_ptr<WalkingMetadataBackend> weakSelf = weak_from_this();
    std::weak_ptr<Group> weakGroup = group;
    // Through the main queue, so that every query started in this turn joins the walk.
    auto begin = [weakSelf, weakGroup, token, onlyIfChanged] {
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
        WorkerThreads::start([self, group, onlyIfChanged] {
            // A walk is background work: the GUI thread comes first.
            lowerCurrentThreadPriority();
            self->runWalk(group, onlyIfChanged);
        });
    };
    if (delay <= 0)
        mainQueue_->async(std::move(begin));
    else
        mainQueue_->asyncAfter(delay, std::move(begin));
}

bool WalkingMetadataBackend::changedSinceLastWalk(Group& group)
{
    const auto changes = journal();
    if (!changes || !group.hasJournalCursor)
        return false;
    bool changed = false;
    // Only the changes that may lie below the walked folders are looked at closely.
    group.journalCursor = changes->changesBelow(
        group.journalCursor, group.roots, [&](const std::vector<std::string>& folders) {
            for (const std::string& folder : folders) {
                for (const std::string& root : group.roots) {
                    // A change in a hidden folder changes nothing the walk would meet.
                    if (isInside(folder, root)
                        && !(options_.skipHidden && hasHiddenComponentBelow(folder, root)))
                        changed = true;
                }
            }
        });
    return changed;
}

void WalkingMetadataBackend::runWalk(const std::shared_ptr<Group>& group, bool onlyIfChanged)
{
    if (onlyIfChanged && !changedSinceLastWalk(*group)) {
        {
            std::lock_guard lock(mutex_);
            group->walking = false;
            ++quietChecks_;
            const auto entry = groups_.find(group->key);
            const bool current = entry != groups_.end() && entry->second == group;
            if (current && !group->members.empty()) {
                // One that joined during the look waits for a walk, not for the next look.
                const bool someoneWaits = std::any_of(group->members.begin(), group->members.end(),
                    [](const auto& member) { return !member->gathered; });
                scheduleWalk(group, someoneWaits ? 0 : group->lookAgainAfter);
            } else if (current) {
                groups_.erase(entry);
            }
            --running_;
        }
        idle_.notify_all();
        return;
    }
    walkAndReport(group);
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    idle_.notify_all();
    // The walk's lists were large and short-lived: give their memory back.
    returnFreedMemoryToSystem();
}

void WalkingMetadataBackend::walkAndReport(const std::shared_ptr<Group>& group)
{
    std::vector<std::shared_ptr<Member>> served;
    const auto& clock = clock_;
    const double started = clock->monotonic();
    // Queries still on their first gathering are told their matches as they are found.
    std::vector<std::unique_ptr<GatheringProgress>> progress;
    {
        std::lock_guard lock(mutex_);
        served = group->members;
        for (const auto& member : served)
            progress.push_back(
                member->gathered ? nullptr : std::make_unique<GatheringProgress>(started));
    }
    // Taken before the walk, so that what changes during it is looked at next time.
    if (const auto changes = journal()) {
        group->journalCursor = changes->currentEventId();
        group->hasJournalCursor = true;
    }
    const unsigned workers = walker_.threadCount();
    std::vector<std::vector<std::vector<MetadataItem>>> found(
        workers, std::vector<std::vector<MetadataItem>>(served.size()));
    // Read again when the database changed, so that types installed meanwhile count.
    std::vector<MimeKindLookup> kinds(workers, MimeKindLookup(MimeKindTable::current()));
    if (!served.empty()) {
        walker_.walk(
            group->roots,
            [&](unsigned worker, const WalkEntry& entry) {
                WalkEntryAttributes attributes(entry, options_.textContentLimit, kinds[worker]);
                std::optional<MetadataItem> item;
                for (std::size_t j = 0; j < served.size(); ++j) {
                    if (!served[j]->active.load(std::memory_order_relaxed)
                        || !served[j]->predicate.evaluate(attributes))
                        continue;
                    if (!item)
                        item = attributes.makeItem();
                    if (!item)
                        continue;
                    found[worker][j].push_back(*item);
                    if (!progress[j])
                        continue;
                    auto batch = progress[j]->add(*item, clock->monotonic());
                    if (!batch.empty() && served[j]->active.load(std::memory_order_relaxed))
                        served[j]->report(MetadataReport { false, std::move(batch), true });
                }
            },
            group->cancelled);
    }
    const double duration = clock->monotonic() - started;

    std::vector<std::pair<std::shared_ptr<Member>, MetadataReport>> reports;
    {
        std::lock_guard lock(mutex_);
        group->walking = false;
        group->lookAgainAfter = std::max(
            options_.minimumRewalkInterval, duration * options_.rewalkIntervalPerWalkSecond);
        ++walks_;
        for (std::size_t j = 0; j < served.size() && !group->cancelled; ++j) {
            Member& member = *served[j];
            if (!member.active)
                continue;
            std::vector<MetadataItem> items;
            for (auto& perWorker : found) {
                std::move(perWorker[j].begin(), perWorker[j].end(), std::back_inserter(items));
                std::vector<MetadataItem>().swap(perWorker[j]);
            }
            std::sort(items.begin(), items.end(),
                [](const MetadataItem& a, const MetadataItem& b) { return a.path() < b.path(); });
            std::uint64_t digest = items.size();
            for (const MetadataItem& item : items)
                digest = digest * 1099511628211ull ^ item.digest();
            if (!member.gathered) {
                member.gathered = true;
                member.lastDigest = digest;
                // The last batch comes first: the end then holds nothing it has not told.
                auto rest = progress[j] ? progress[j]->rest() : std::vector<MetadataItem> {};
                if (!rest.empty())
                    reports.push_back(
                        { served[j], MetadataReport { false, std::move(rest), true } });
                reports.push_back({ served[j],
                    MetadataReport { true, std::move(items), false, progress[j] != nullptr } });
            } else if (digest != member.lastDigest) {
                member.lastDigest = digest;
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
            else if (group->hasJournalCursor)
                scheduleWalk(group, group->lookAgainAfter);
        } else if (current) {
            groups_.erase(entry);
        }
    }
    for (auto& [member, report] : reports) {
        if (member->active)
            member->report(std::move(report));
    }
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

std::size_t WalkingMetadataBackend::quietCheckCount() const
{
    std::lock_guard lock(mutex_);
    return quietChecks_;
}

} // namespace platform
