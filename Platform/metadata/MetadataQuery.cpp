/*
 * Runs a metadata search on a backend and turns its reports into notifications and a readable
 * snapshot. startQuery copies the settings, raises a generation number and gives the backend a
 * handler; the handler sends each report to the main queue, where Core checks it against the
 * generation, stores it and posts. Core is held by shared pointer apart from the query, so a
 * report still queued when the query is gone finds either no Core or no owner. One mutex guards
 * Core's state, and it is released before a search is started or stopped or a notification posted.
 */
#include "Platform/metadata/MetadataQuery.h"

#include "Platform/Services.h"
#include "Platform/dispatch/BackgroundPriority.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/metadata/DefaultMetadataBackend.h"

#include <mutex>

namespace platform {

const QString MetadataQuery::didFinishGatheringNotification
    = QStringLiteral("MetadataQueryDidFinishGatheringNotification");
const QString MetadataQuery::didUpdateNotification
    = QStringLiteral("MetadataQueryDidUpdateNotification");
const QString MetadataQuery::gatheringProgressNotification
    = QStringLiteral("MetadataQueryGatheringProgressNotification");

namespace {
    constexpr std::size_t largeAnswer = 10000;
    using Batch = std::shared_ptr<const std::vector<MetadataItem>>;
    const QString progressItemsKey = QStringLiteral("items");
    const QString everyMatchToldKey = QStringLiteral("everyMatchTold");
}

bool MetadataQuery::everyMatchWasInABatch(const Notification& notification)
{
    // deliver adds the key only when the flag is true; a missing key reads as an invalid QVariant,
    // which converts to false.
    return notification.name == didFinishGatheringNotification
        && notification.userInfo.value(everyMatchToldKey).toBool();
}

std::shared_ptr<const std::vector<MetadataItem>> MetadataQuery::progressItems(
    const Notification& notification)
{
    if (notification.name != gatheringProgressNotification)
        return nullptr;
    return notification.userInfo.value(progressItemsKey).value<Batch>();
}

struct MetadataQuery::Core : std::enable_shared_from_this<MetadataQuery::Core> {
    // A query goes from idle or stopped to gathering, from there to live with its first full
    // report, and from either of these two to stopped.
    enum class Phase { idle, gathering, live, stopped };

    mutable std::mutex mutex;
    const MetadataQuery* owner = nullptr;
    std::shared_ptr<MetadataBackend> backend;
    std::optional<Predicate> predicate;
    std::vector<std::string> scopes;
    std::vector<std::string> within;
    std::vector<std::string> walkedElsewhere;
    Phase phase = Phase::idle;
    // Raised by each start and by each stop that ends a running query. With a start at 1, a stop
    // at 2 and a new start at 3, a report still queued from the first start carries 1 and is
    // dropped.
    std::uint64_t generation = 0;
    // Not null, and replaced as a whole rather than changed, so a snapshot handed out earlier
    // keeps its contents.
    std::shared_ptr<const std::vector<MetadataItem>> results
        = std::make_shared<const std::vector<MetadataItem>>();
    // While gathering: the batches told so far, which `results` is made of when asked.
    std::vector<Batch> progress;
    std::unique_ptr<MetadataSearch> search;

    // On the main queue: a batch found while gathering.
    void deliverProgress(std::uint64_t fromGeneration, std::vector<MetadataItem> items)
    {
        const void* object;
        auto batch = std::make_shared<const std::vector<MetadataItem>>(std::move(items));
        {
            std::lock_guard lock(mutex);
            // A batch must not enter after the gathering has ended: results() prefers the batches
            // when there are some and would then hide the full list.
            if (fromGeneration != generation || !owner || phase != Phase::gathering)
                return;
            progress.push_back(batch);
            // Copied out so that the post happens without the lock; an observer that reads
            // results() during the post would otherwise lock the same mutex twice.
            object = owner;
        }
        NotificationCenter::defaultCenter().post(gatheringProgressNotification, object,
            { { progressItemsKey, QVariant::fromValue(batch) } });
    }

    // On the main queue: take the report as the new results and tell the observers.
    void deliver(std::uint64_t fromGeneration, MetadataReport report)
    {
        if (report.progress)
            return deliverProgress(fromGeneration, std::move(report.items));
        QString name;
        const void* object;
        bool everyMatchTold = false;
        {
            std::lock_guard lock(mutex);
            if (fromGeneration != generation || !owner
                || (phase != Phase::gathering && phase != Phase::live))
                return;
            progress.clear();
            results = std::make_shared<const std::vector<MetadataItem>>(std::move(report.items));
            // Gathering ends once, with the first report, whatever the backend calls it.
            name = phase == Phase::gathering ? didFinishGatheringNotification
                                             : didUpdateNotification;
            // Worked out before the phase moves to live: the flag counts only for the report that
            // ends the gathering, and an update that carries it is posted without it.
            everyMatchTold = phase == Phase::gathering && report.everyMatchTold;
            phase = Phase::live;
            object = owner;
        }
        if (everyMatchTold)
            NotificationCenter::defaultCenter().post(name, object, { { everyMatchToldKey, true } });
        else
            NotificationCenter::defaultCenter().post(name, object);
    }
};

MetadataQuery::MetadataQuery(std::shared_ptr<MetadataBackend> backend)
    : core_(std::make_shared<Core>())
{
    core_->owner = this;
    core_->backend = std::move(backend);
}

MetadataQuery::~MetadataQuery()
{
    stopQuery();
    bool large;
    {
        std::lock_guard lock(core_->mutex);
        core_->owner = nullptr;
        large = core_->results->size() >= largeAnswer;
        core_->results = std::make_shared<const std::vector<MetadataItem>>();
        core_->progress.clear();
    }
    // A large answer leaves the allocator holding memory the process no longer uses.
    if (large)
        returnFreedMemoryToSystem();
}

bool MetadataQuery::setPredicateFromFormat(std::string_view text, std::string* error)
{
    auto parsed = Predicate::fromFormat(text, error);
    const bool valid = parsed.has_value();
    // A refused text also clears the predicate set before, so a later start fails instead of
    // searching for the old one.
    setPredicate(std::move(parsed));
    return valid;
}

void MetadataQuery::setPredicate(std::optional<Predicate> predicate)
{
    std::lock_guard lock(core_->mutex);
    core_->predicate = std::move(predicate);
}

std::optional<Predicate> MetadataQuery::predicate() const
{
    std::lock_guard lock(core_->mutex);
    return core_->predicate;
}

void MetadataQuery::setSearchScopes(std::vector<std::string> scopes)
{
    std::lock_guard lock(core_->mutex);
    core_->scopes = std::move(scopes);
}

std::vector<std::string> MetadataQuery::searchScopes() const
{
    std::lock_guard lock(core_->mutex);
    return core_->scopes;
}

void MetadataQuery::setWithinFolders(std::vector<std::string> folders)
{
    std::lock_guard lock(core_->mutex);
    core_->within = std::move(folders);
}

void MetadataQuery::setFoldersWalkedElsewhere(std::vector<std::string> folders)
{
    std::lock_guard lock(core_->mutex);
    core_->walkedElsewhere = std::move(folders);
}

bool MetadataQuery::startQuery()
{
    std::optional<Predicate> predicate;
    MetadataSearchScope scope;
    std::shared_ptr<MetadataBackend> backend;
    std::uint64_t generation;
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->predicate || core_->phase == Core::Phase::gathering
            || core_->phase == Core::Phase::live)
            return false;
        predicate = core_->predicate;
        scope.scopes = core_->scopes;
        if (scope.scopes.empty())
            scope.scopes.push_back(localComputerScope);
        scope.within = core_->within;
        scope.walkedElsewhere = core_->walkedElsewhere;
        // Chosen at the first start and then kept, so a backend installed in the services
        // afterwards does not change this query.
        if (!core_->backend)
            core_->backend = defaultMetadataBackend();
        backend = core_->backend;
        generation = ++core_->generation;
        core_->phase = Core::Phase::gathering;
        core_->results = std::make_shared<const std::vector<MetadataItem>>();
        core_->progress.clear();
    }
    // A strong pointer could close a ring: Core owns the search, and the search may hold the
    // handler below.
    std::weak_ptr<Core> weakCore = core_;
    std::shared_ptr<MainQueue> mainQueue = services().mainQueue;
    auto search = backend->startScoped(
        *predicate, scope, [weakCore, mainQueue, generation](MetadataReport report) {
            mainQueue->async([weakCore, generation, report = std::move(report)]() mutable {
                if (auto core = weakCore.lock())
                    core->deliver(generation, std::move(report));
            });
        });
    {
        std::lock_guard lock(core_->mutex);
        // A stop during startScoped found no search to end, but it raised the generation. Say this
        // start took 1 and the number is now 2: the search must not be stored and is stopped below
        // instead.
        if (core_->generation == generation) {
            core_->search = std::move(search);
            return true;
        }
    }
    if (search)
        search->stop(); // stopped from another thread while starting
    return true;
}

void MetadataQuery::stopQuery()
{
    std::unique_ptr<MetadataSearch> search;
    {
        std::lock_guard lock(core_->mutex);
        // Stopping an idle query leaves it idle, and a second stop does not raise the generation
        // again.
        if (core_->phase == Core::Phase::gathering || core_->phase == Core::Phase::live) {
            core_->phase = Core::Phase::stopped;
            ++core_->generation;
        }
        // Moved out under the lock, so that of two concurrent stops only one gets the search.
        search = std::move(core_->search);
    }
    if (search)
        search->stop();
}

bool MetadataQuery::isStarted() const
{
    std::lock_guard lock(core_->mutex);
    return core_->phase == Core::Phase::gathering || core_->phase == Core::Phase::live;
}

bool MetadataQuery::isGathering() const
{
    std::lock_guard lock(core_->mutex);
    return core_->phase == Core::Phase::gathering;
}

bool MetadataQuery::isStopped() const
{
    std::lock_guard lock(core_->mutex);
    return core_->phase == Core::Phase::stopped;
}

std::shared_ptr<const std::vector<MetadataItem>> MetadataQuery::results() const
{
    std::lock_guard lock(core_->mutex);
    // The batches outlive a stop during gathering, which is how partial results stay readable.
    // Each call then joins them into a new vector, copying every item.
    if (core_->progress.empty())
        return core_->results;
    auto gathered = std::make_shared<std::vector<MetadataItem>>();
    for (const Batch& batch : core_->progress)
        gathered->insert(gathered->end(), batch->begin(), batch->end());
    return gathered;
}

// While there are batches this copies all their items just to count them.
std::size_t MetadataQuery::resultCount() const { return results()->size(); }

} // namespace platform
