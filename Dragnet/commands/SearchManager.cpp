#include "Dragnet/commands/SearchManager.h"

#include "Dragnet/commands/KnownDirectoriesCommand.h"
#include "Dragnet/commands/KnownDirectoriesSearch.h"
#include "Dragnet/commands/ShowAppsCommandDataSource.h"
#include "Dragnet/commands/SpotlightCommandDataSource.h"
#include "Dragnet/core/AppShouldLog.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/engines/DiskCatalogDataSource.h"
#include "Dragnet/engines/SearchFileSystem.h"
#include "Dragnet/engines/SpotlightQuerySet.h"
#include "Dragnet/engines/SpotlightRecentSearch.h"
#include "Dragnet/language/IgnoreListMatcher.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "Platform/Services.h"
#include "Platform/dispatch/BackgroundPriority.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/dispatch/WorkerThreads.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/VolumeLayout.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <functional>
#include <iterator>
#include <thread>

namespace trawler {

namespace {

    // The line is made only while logging is on: some descriptions are not cheap.
    void logLine(const std::function<QString()>& text)
    {
        if (appShouldLog)
            Logger::shared().log(text());
    }

    std::atomic<bool>& searchInsideSystemAndAppsMirror()
    {
        static std::atomic<bool> mirror { false };
        return mirror;
    }

    // Keeps the mirror current for the whole run once the first manager is made.
    void observePreferenceChanges()
    {
        static const bool observed = [] {
            platform::NotificationCenter::defaultCenter().addObserver(
                QString(PreferencesKeys::PreferencesDidChangeNotification),
                [](const platform::Notification&) {
                    SearchManager::refreshSearchInsideSystemAndAppsSetting();
                });
            return true;
        }();
        (void)observed;
    }

} // namespace

SearchManager::Configuration SearchManager::Configuration::standard()
{
    Configuration configuration;
    configuration.commandBasedDataSources = [] {
        return std::vector<CommandSource> {
            { ShowAppsCommandDataSource::shared(), true },
            { std::make_shared<KnownDirectoriesSearch>(), false },
            { std::make_shared<SpotlightContentSearchDataSource>(), false },
            { std::make_shared<SpotlightMetadataSearchDataSource>(), false },
            { std::make_shared<SpotlightAuthorSearchDataSource>(), false },
        };
    };
    configuration.engines = [] {
        // The file-system engine walks the whole location, so the metadata engines leave it to
        // it wherever all they would read is what that walk reads too.
        auto recent = std::make_shared<SpotlightRecentSearch>();
        recent->locationWalkedByFileSystemSearch = true;
        auto querySet = std::make_shared<SpotlightQuerySet>();
        querySet->locationWalkedByFileSystemSearch = true;
        return std::vector<std::shared_ptr<SearchDataSource>> {
            recent,
            std::make_shared<DiskCatalogDataSource>(),
            ResultsSQLCache::shared(),
            querySet,
            std::make_shared<SearchFileSystem>(),
        };
    };
    configuration.addToResultsCache
        = [](const std::vector<SearchResult>& batch) { ResultsSQLCache::shared()->add(batch); };
    configuration.returnFreedMemory = [] { platform::returnFreedMemoryToSystem(); };
    configuration.addToDiskCatalog = [](const std::vector<SearchResult>& batch) {
        DiskCatalogDataEngine::shared()->addSearchResults(batch);
    };
    configuration.isResultsCache = [](const SearchDataSource& source) {
        return dynamic_cast<const ResultsSQLCache*>(&source) != nullptr;
    };
    return configuration;
}

std::shared_ptr<SearchManager> SearchManager::make(std::weak_ptr<SearchManagerDelegate> delegate,
    SystemItems systemItems, Configuration configuration)
{
    return std::make_shared<SearchManager>(
        Passkey(), std::move(delegate), systemItems, std::move(configuration));
}

SearchManager::SearchManager(Passkey, std::weak_ptr<SearchManagerDelegate> delegate,
    SystemItems systemItems, Configuration configuration)
    : searchInsideSystemAndApps(systemItems == SystemItems::included)
    , delegate_(std::move(delegate))
    , currentSearchQuery_(std::make_shared<const QueryContainer>())
    , configuration_(std::move(configuration))
    , returnResultsQueue_(
          std::make_unique<platform::SerialQueue>("SearchManager returnResultsQueue"))
{
    observePreferenceChanges();
    refreshSearchInsideSystemAndAppsSetting();
    if (configuration_.commandBasedDataSources)
        commandBasedDataSources_ = configuration_.commandBasedDataSources();
}

SearchManager::~SearchManager()
{
    logLine([] { return QStringLiteral("deinit: SearchManager"); });
    if (returnResultsQueue_->isCurrent()) {
        // Released from one of its own blocks (a delegate let go of it while being told): the
        // blocks still queued would outlive the manager, so they are dropped, and the queue's
        // thread is joined from elsewhere once the running block returns.
        returnResultsQueue_->cancelPending();
        platform::WorkerThreads::start([queue = std::shared_ptr<platform::SerialQueue>(std::move(
                                            returnResultsQueue_))]() mutable { queue.reset(); });
    } else {
        // Runs every block already queued while all members still exist (a block may queue
        // another through `returnResultsQueue`, which must not be null yet), then joins.
        returnResultsQueue_->waitUntilIdle();
        returnResultsQueue_.reset();
    }
    // A large search's paths and its sources' answers (the metadata queries keep every match)
    // go first, so that the memory handed back includes them.
    const bool large = seenPaths_.size() >= manyItems;
    seenPaths_ = SeenPaths();
    activeDataSources_.clear();
    commandBasedDataSources_.clear();
    if (large && configuration_.returnFreedMemory)
        configuration_.returnFreedMemory();
}

bool SearchManager::searchInsideSystemAndAppsSetting()
{
    return searchInsideSystemAndAppsMirror().load(std::memory_order_relaxed);
}

void SearchManager::refreshSearchInsideSystemAndAppsSetting()
{
    const auto defaults = platform::UserDefaults::standard();
    searchInsideSystemAndAppsMirror().store(
        defaults && defaults->boolForKey(PreferencesKeys::SearchInsideSystemAndAppsPrefsKey),
        std::memory_order_relaxed);
}

void SearchManager::setSearchInsideSystemAndAppsSetting(bool value)
{
    searchInsideSystemAndAppsMirror().store(value, std::memory_order_relaxed);
}

bool SearchManager::isSystemItem(FSUtilities& utilities, std::string_view path)
{
    return utilities.isSystemInvisibleOrInsidePackage(path)
        && !ShowAppsCommandDataSource::isApplicationEntry(path);
}

SearchManager::LeftOut SearchManager::leftOutAs(FSUtilities& utilities, std::string_view path,
    const std::vector<std::string>& chosenSystemFolders)
{
    for (const std::string& folder : chosenSystemFolders) {
        if (platform::pathIsInside(path, folder))
            return utilities.isInvisibleOrInsidePackage(path, folder.size()) ? LeftOut::invisible
                                                                             : LeftOut::no;
    }
    LeftOut leftOut = LeftOut::no;
    if (utilities.isInsideOSDirectory(path))
        leftOut = LeftOut::inSystemFolder;
    else if (utilities.isInvisibleOrInsidePackage(path))
        leftOut = LeftOut::invisible;
    if (leftOut != LeftOut::no && ShowAppsCommandDataSource::isApplicationEntry(path))
        return LeftOut::no;
    return leftOut;
}

std::vector<std::string> SearchManager::chosenSystemFolders(const QueryContainer& query)
{
    std::vector<std::string> chosen;
    if (query.whereLocation
        && query.whereLocation->type.kind == SearchLocationType::Kind::singleLocation)
        chosen.push_back(query.whereLocation->type.url);
    for (const auto& command : query.commandsFoundInQuery) {
        if (const auto* remembered = dynamic_cast<const KnownDirectoriesCommand*>(command.get()))
            if (remembered->directory)
                chosen.push_back(remembered->directory->toStdString());
    }
    std::vector<std::string> folders;
    FSUtilities& utilities = FSUtilities::shared();
    for (std::string& folder : chosen) {
        while (folder.size() > 1 && folder.ends_with('/'))
            folder.pop_back();
        // A volume chosen in the location menu is no folder inside a system folder: "/" is
        // searched with its system folders left out as everywhere else.
        if (folder.empty() || !folder.starts_with('/')
            || platform::volumeLayout()->volumeRootOf(folder) == folder)
            continue;
        if (isSystemItem(utilities, folder))
            folders.push_back(std::move(folder));
    }
    return folders;
}

bool SearchManager::stopFlagIsSet() const
{
    return shouldStopSearching_.load(std::memory_order_acquire);
}

void SearchManager::searchFor(QueryContainerPtr query)
{
    if (!query)
        return;
    currentSearchQuery_ = query;
    numberOfSearchesToComplete_ = 0;
    hasSearchWords_ = std::any_of(query->searchWordStrings.begin(), query->searchWordStrings.end(),
        [](const QString& word) { return !word.isEmpty(); });
    chosenSystemFolders_ = chosenSystemFolders(*query);
    ignoreList_ = IgnoreListMatcher(query->ignoreList);

    if (const auto told = delegate_.lock()) {
        resultsNeedSizesAndDates_ = query->readsSizesOrDates() || told->showsSizesAndDates();
        told->searchManagerIsBeginingSearches(query);
    }

    const auto self = shared_from_this();
    // Every source that will report finished is counted before the first one starts, so a source
    // that finishes at once cannot end the search early.
    for (const CommandSource& command : commandBasedDataSources_)
        if (command.source->willReportFinished(*query))
            ++numberOfSearchesToComplete_;
    if (query->isSomethingToDo() && configuration_.engines)
        activeDataSources_ = configuration_.engines();
    for (const auto& engine : activeDataSources_)
        if (!engine->searchNeverEnds())
            ++numberOfSearchesToComplete_;
    // A search in which nothing will report finished (an empty query, filters alone) is
    // complete once what its sources gave at once has been delivered: it does not look as if
    // it searched for ever.
    const bool nothingToWaitFor = numberOfSearchesToComplete_ == 0;

    for (const CommandSource& command : commandBasedDataSources_)
        command.source->search(query, self);
    for (const auto& engine : activeDataSources_)
        engine->search(query, self);
    if (nothingToWaitFor)
        returnResultsQueue_->async([this] { notifyThatSearchHaveCompleted(); });
}

void SearchManager::stop()
{
    if (shouldStopSearching_.exchange(true, std::memory_order_acq_rel))
        return;
    {
        // A source waiting for delivery to catch up sees the flag.
        std::lock_guard lock(backlog_->lock);
    }
    backlog_->changed.notify_all();
    logLine([] { return QStringLiteral("stop: SearchManager"); });
    for (const auto& engine : activeDataSources_)
        engine->searchShouldStop();
    // The manager's own command searches end with it, so a stopped search keeps no live
    // metadata query running; the shared show-applications source stays ready for the next
    // search, which ends its listing.
    for (const CommandSource& command : commandBasedDataSources_)
        if (!command.sharedBetweenSearches)
            command.source->searchShouldStop();
}

bool SearchManager::shouldStop() const { return stopFlagIsSet(); }

void SearchManager::searchResults(
    std::vector<SearchResult> results, const std::shared_ptr<SearchDataSource>& fromDataSource)
{
    if (stopFlagIsSet() || results.empty())
        return;
    const std::string sourceDescription
        = fromDataSource ? fromDataSource->debugDescription() : std::string();
    logLine([&] {
        return QStringLiteral("searchResults: %1 %2")
            .arg(QString::fromStdString(sourceDescription))
            .arg(results.size());
    });

    const bool fromCache = fromDataSource && configuration_.isResultsCache
        && configuration_.isResultsCache(*fromDataSource);
    if (!fromCache && (configuration_.addToDiskCatalog || configuration_.addToResultsCache)) {
        // The batch itself where every item is learned; a copy only of those that are.
        std::vector<SearchResult> some;
        const std::vector<SearchResult>* learned = &results;
        if (!searchInsideSystemAndAppsSetting()) {
            FSUtilities& utilities = FSUtilities::shared();
            const auto isSystem
                = [&](const SearchResult& result) { return isSystemItem(utilities, result.path); };
            const auto first = std::find_if(results.begin(), results.end(), isSystem);
            if (first != results.end()) {
                some.reserve(results.size());
                some.assign(results.begin(), first);
                std::copy_if(first + 1, results.end(), std::back_inserter(some),
                    [&](const SearchResult& result) { return !isSystem(result); });
                learned = &some;
            }
        }
        if (configuration_.addToDiskCatalog)
            configuration_.addToDiskCatalog(*learned);
        if (configuration_.addToResultsCache)
            configuration_.addToResultsCache(*learned);
    }

    waitForDeliveryToCatchUp();
    // Counts the batch's items as waiting until it is delivered, or dropped with its block.
    struct Ticket {
        std::shared_ptr<Backlog> backlog;
        std::size_t items;
        ~Ticket()
        {
            {
                std::lock_guard lock(backlog->lock);
                backlog->items -= items;
            }
            backlog->changed.notify_all();
        }
    };
    {
        std::lock_guard lock(backlog_->lock);
        backlog_->items += results.size();
    }
    std::shared_ptr<Ticket> ticket(new Ticket { backlog_, results.size() });
    returnResultsQueue_->async([this, batch = std::move(results), sourceDescription,
                                   ticket = std::move(ticket)]() mutable {
        deliver(std::move(batch), sourceDescription);
        ticket.reset();
    });
}

void SearchManager::waitForDeliveryToCatchUp()
{
    // Never the queue that delivers, which would wait for itself, nor the GUI thread.
    if (returnResultsQueue_->isCurrent()
        || (QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread()))
        return;
    const std::size_t limit = configuration_.deliveryBacklogLimit;
    std::unique_lock lock(backlog_->lock);
    const auto roomOrStopped = [&] { return backlog_->items < limit || stopFlagIsSet(); };
    if (roomOrStopped())
        return;
    if (configuration_.waitsForDelivery)
        configuration_.waitsForDelivery();
    backlog_->changed.wait(lock, roomOrStopped);
}

void SearchManager::deliver(std::vector<SearchResult> batch, const std::string& sourceDescription)
{
    const QueryContainer& query = *currentSearchQuery_;
    // The batch's own items are recorded first (before their tests: a copy that fails them now
    // is not delivered later from another source either), so that expansion makes no record of
    // a folder the batch itself holds.
    std::vector<char> firstSeen(batch.size());
    for (std::size_t index = 0; index < batch.size(); ++index)
        firstSeen[index] = seenPaths_.record(batch[index].path);
    // The folders that expansion adds, examined after the batch's own items, and their nodes
    // where expansion here knows them. Expansion looks for the search words in the items'
    // folders; without words it finds nothing.
    std::vector<SearchResult> expanded;
    std::vector<std::optional<SeenPaths::Node>> expandedNodes;
    if (hasSearchWords_) {
        for (const SearchResult& item : batch) {
            const std::string_view path = item.path;
            const std::size_t slash = path.rfind('/');
            // A path with a trailing "/" goes the query's own way: its folder is not simply the
            // text before the last "/".
            if (slash == std::string_view::npos || path.ends_with('/')) {
                if (auto folders = query.expandMatchingItemsForSearchResult(item)) {
                    expanded.insert(expanded.end(), std::make_move_iterator(folders->begin()),
                        std::make_move_iterator(folders->end()));
                    expandedNodes.resize(expanded.size());
                }
                continue;
            }
            expandFolder(slash == 0 ? std::string_view("//") : path.substr(0, slash + 1), expanded,
                expandedNodes);
        }
    }

    // What passes stays in the batch, moved forward over what does not: the batch that came is
    // the one that goes.
    std::vector<SearchResult>& kept = batch;
    std::size_t keptCount = 0;
    const ItemsNotShown notShownBefore = itemsNotShown_;
    const auto keepIfItPasses = [&](SearchResult& item) {
        if (!query.pathIsInQueryLocation(item.path)
            || !query.searchResultPassesQueryFiltering(item, ignoreList_))
            return false;
        if (!searchInsideSystemAndApps) {
            switch (leftOutAs(mergeQueueFSUtilities_, item.path, chosenSystemFolders_)) {
            case LeftOut::inSystemFolder:
                ++itemsNotShown_.inSystemFolders;
                return false;
            case LeftOut::invisible:
                ++itemsNotShown_.invisible;
                return false;
            case LeftOut::no:
                break;
            }
        }
        return true;
    };
    for (std::size_t index = 0; index < batch.size(); ++index) {
        if (!firstSeen[index] || !keepIfItPasses(batch[index]))
            continue;
        if (keptCount != index)
            batch[keptCount] = std::move(batch[index]);
        ++keptCount;
    }
    batch.resize(keptCount);
    for (std::size_t index = 0; index < expanded.size(); ++index) {
        SearchResult& item = expanded[index];
        const std::optional<SeenPaths::Node> node = expandedNodes[index];
        if ((node ? seenPaths_.record(*node) : seenPaths_.record(item.path))
            && keepIfItPasses(item))
            kept.push_back(std::move(item));
    }
    // The window can say why it shows nothing: told before the batch, so the line that counts
    // the batch already knows what was left out beside it.
    if (itemsNotShown_ != notShownBefore && !stopFlagIsSet()) {
        const QueryContainerPtr reported = currentSearchQuery_;
        if (const auto told = delegate_.lock())
            told->searchManagerItemsNotShown(itemsNotShown_, reported);
    }
    if (kept.empty())
        return;

    logLine([&] {
        return QStringLiteral("%1: After filtering, will return: %2")
            .arg(QString::fromStdString(sourceDescription))
            .arg(kept.size());
    });
    const std::int64_t total = numberOfResultsReturned_ += static_cast<std::int64_t>(kept.size());
    if (stopFlagIsSet())
        return;
    // The delegate may let go of the manager while it is told; what it is given stays valid.
    const QueryContainerPtr reported = currentSearchQuery_;
    if (const auto told = delegate_.lock())
        told->searchManagerFoundItems(std::move(kept), total, reported);
}

void SearchManager::expandFolder(std::string_view text, std::vector<SearchResult>& into,
    std::vector<std::optional<SeenPaths::Node>>& nodes)
{
    // The query's expansion: every occurrence of a word (overlapping ones included, and words
    // that reach over a "/") names the folder in whose name, or in front of it, it starts. Only
    // folders never examined before are looked at, each once: a result deep in a long chain
    // costs its path's length, not the chain's depth times it. No record is made for a folder
    // already recorded: making one reads the folder's times from the disk.
    seenPaths_.examineFolders(text, [&](SeenPaths::Node node, size_t before, size_t end) {
        if (seenPaths_.isRecorded(node)
            || !currentSearchQuery_->foldersHoldingSearchWordsInclude(text, before, end))
            return;
        into.push_back(SearchResult::fromDirectory(std::string(text.substr(0, end))));
        nodes.push_back(node);
    });
}

void SearchManager::searchDataSourceFinishedSearch(
    const std::shared_ptr<SearchDataSource>& forDataSource, const QueryContainerPtr& forQuery)
{
    if (stopFlagIsSet())
        return;
    logLine([&] {
        return QStringLiteral("finishedSearch: %1 %2")
            .arg(QString::fromStdString(
                     forDataSource ? forDataSource->debugDescription() : std::string()),
                forQuery ? forQuery->debugDescription() : QString());
    });
    returnResultsQueue_->async([this] { countFinished(); });
}

void SearchManager::countFinished()
{
    // Exactly when the last counted source finishes, right after its last batch was delivered:
    // batches of sources that never end, queued meanwhile, do not hold the end back. A source
    // that was not counted cannot end the search a second time.
    if (--numberOfSearchesToComplete_ == 0)
        notifyThatSearchHaveCompleted();
}

void SearchManager::notifyThatSearchHaveCompleted()
{
    const QueryContainerPtr query = currentSearchQuery_;
    if (const auto told = delegate_.lock())
        told->searchManagerHasFinishedAllSearches(query);
}

void SearchManager::searchErrorOccured(std::int32_t errorNumber, const std::string& onPath)
{
    // On the road of the found items and the end, so that the window hears a source's errors
    // before that source's end, never after the search has ended.
    returnResultsQueue_->async([this, errorNumber, onPath] {
        // A folder whose items would be left out anyway hides nothing the user would see.
        if (!searchInsideSystemAndApps
            && leftOutAs(mergeQueueFSUtilities_, onPath, chosenSystemFolders_) != LeftOut::no)
            return;
        if (const auto told = delegate_.lock())
            told->searchErrorOccured(errorNumber, onPath);
    });
}

void SearchManager::searchInvalidQuery()
{
    returnResultsQueue_->async([this] {
        if (const auto told = delegate_.lock())
            told->searchInvalidQuery();
    });
}

void SearchManager::cancelPendingReports() { returnResultsQueue_->cancelPending(); }

void SearchManager::waitUntilReturnQueueIsIdle() { returnResultsQueue_->waitUntilIdle(); }

} // namespace trawler
