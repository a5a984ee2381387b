#include "Dragnet/engines/SpotlightQuery.h"

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/FSUtilitiesDiskKeyCache.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/store/SearchResultCollection.h"

#include <utility>

namespace trawler {

void SpotlightQuery::HandlerSlot::set(Handler handler)
{
    auto made = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    std::lock_guard lock(mutex_);
    handler_ = std::move(made);
}

std::shared_ptr<const SpotlightQuery::Handler> SpotlightQuery::HandlerSlot::load() const
{
    std::lock_guard lock(mutex_);
    return handler_;
}

std::shared_ptr<SpotlightQuery> SpotlightQuery::make()
{
    return std::shared_ptr<SpotlightQuery>(new SpotlightQuery());
}

SpotlightQuery::SpotlightQuery()
    : metadataSearch(std::make_shared<platform::MetadataQuery>())
{
}

SpotlightQuery::~SpotlightQuery()
{
    unregister();
    if (scheduledStop_)
        scheduledStop_->cancel();
}

void SpotlightQuery::unregister()
{
    std::vector<platform::NotificationCenter::Token> tokens;
    {
        std::lock_guard lock(registrationMutex_);
        tokens.swap(observers_);
    }
    for (auto token : tokens)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

SpotlightQuery::Gathered SpotlightQuery::takeGathered(std::uint64_t run)
{
    std::lock_guard lock(gatheredMutex_);
    if (run != runs_)
        return nullptr;
    return std::exchange(gathered_, nullptr);
}

bool SpotlightQuery::perform(std::string queryText,
    std::shared_ptr<SearchDataSourceDelegate> errorDelegate, Handler block, Gathered gathered)
{
    query = std::move(queryText);
    handler = std::move(block);
    std::uint64_t run;
    {
        std::lock_guard lock(gatheredMutex_);
        gathered_ = std::move(gathered);
        run = ++runs_;
    }

    // One registration per record: a repeated perform must not convert each report twice.
    unregister();
    std::weak_ptr<SpotlightQuery> weakSelf = weak_from_this();
    const void* observed = metadataSearch.get();
    std::vector<platform::NotificationCenter::Token> tokens;
    for (const QString& name : { platform::MetadataQuery::didFinishGatheringNotification,
             platform::MetadataQuery::didUpdateNotification }) {
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name, [weakSelf, observed, run](const platform::Notification& notification) {
                if (notification.object != observed)
                    return;
                if (auto self = weakSelf.lock())
                    self->queueConversion(&notification, run);
            }));
    }
    // The matches the query finds while it gathers are passed on as they come, each batch once;
    // the end of the gathering then delivers them all again, as every report does, unless every
    // one of them was in a batch.
    tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        platform::MetadataQuery::gatheringProgressNotification,
        [weakSelf, observed](const platform::Notification& notification) {
            if (notification.object != observed)
                return;
            auto self = weakSelf.lock();
            auto batch = platform::MetadataQuery::progressItems(notification);
            if (!self || !batch)
                return;
            self->mergeQueue.addOperation(
                [self, batch](platform::Operation&) { self->convertItems(*batch); });
        }));
    {
        std::lock_guard lock(registrationMutex_);
        observers_ = std::move(tokens);
    }

    // A query still running from an earlier perform would refuse to start again.
    metadataSearch->stopQuery();
    const bool started = metadataSearch->setPredicateFromFormat(query);
    if (!started) {
        takeGathered(run);
        if (errorDelegate)
            errorDelegate->searchInvalidQuery();
    } else {
        metadataSearch->setSearchScopes({ platform::MetadataQuery::localComputerScope });
        metadataSearch->setWithinFolders(withinFolders);
        metadataSearch->setFoldersWalkedElsewhere(foldersWalkedElsewhere);
        metadataSearch->startQuery();
    }

    // Only the latest perform's stop stays due, so an earlier one never cuts a later run short.
    if (scheduledStop_)
        scheduledStop_->cancel();
    scheduledStop_ = GCDAdditions::perform(stopAfterSeconds, [weakSelf, run] {
        if (auto self = weakSelf.lock()) {
            const bool listening = static_cast<bool>(self->handler);
            self->handler = nullptr;
            self->metadataSearch->stopQuery();
            // A walk still gathering is cut short here and will never say it has gathered: an
            // owner still listening is told now, after the conversions already queued, so that
            // a search waiting for it ends with what it was given.
            Gathered told = self->takeGathered(run);
            if (told && listening)
                self->mergeQueue.addOperation([told](platform::Operation&) { told(); });
        }
    });
    return started;
}

void SpotlightQuery::stop()
{
    handler = nullptr;
    {
        std::lock_guard lock(gatheredMutex_);
        gathered_ = nullptr;
    }
    metadataSearch->stopQuery();
}

void SpotlightQuery::nsmetadataQueryResultsNotification(const platform::Notification* notification)
{
    std::uint64_t run;
    {
        std::lock_guard lock(gatheredMutex_);
        run = runs_;
    }
    queueConversion(notification, run);
}

void SpotlightQuery::queueConversion(const platform::Notification* notification, std::uint64_t run)
{
    auto self = shared_from_this();
    const bool gatheringFinished = notification
        && notification->name == platform::MetadataQuery::didFinishGatheringNotification;
    const bool everyMatchPassedOn
        = notification && platform::MetadataQuery::everyMatchWasInABatch(*notification);
    mergeQueue.addOperation(
        [self, gatheringFinished, everyMatchPassedOn, run](
            platform::Operation&) { self->convert(gatheringFinished, everyMatchPassedOn, run); });
}

std::vector<platform::MetadataItem> SpotlightQuery::metadataItems(
    const platform::MetadataQuery& query)
{
    return *query.results();
}

namespace {
    std::optional<std::int64_t> wholeSeconds(const platform::MetadataItem& item, const char* key)
    {
        const auto* value = item.valueForAttribute(key);
        const auto* date = value ? std::get_if<platform::MetadataDate>(value) : nullptr;
        if (!date)
            return std::nullopt;
        // Toward zero: 1.9 s is 1, -1.5 s is -1.
        return static_cast<std::int64_t>(date->secondsSince1970);
    }
}

std::optional<std::int64_t> SpotlightQuery::creationDate(const platform::MetadataItem& item)
{
    return wholeSeconds(item, platform::kMDItemFSCreationDate);
}

std::optional<std::int64_t> SpotlightQuery::modDate(const platform::MetadataItem& item)
{
    return wholeSeconds(item, platform::kMDItemFSContentChangeDate);
}

void SpotlightQuery::convert(bool gatheringFinished, bool everyMatchPassedOn, std::uint64_t run)
{
    // One consistent snapshot, taken as the run starts. Matches all passed on in the batches
    // before are not converted again (an empty answer still delivers its one empty batch).
    const auto results = metadataSearch->results();
    if (!everyMatchPassedOn || results->empty())
        convertItems(*results);
    // Told after the batches it covers; a cleared handler means the owner stopped listening.
    if (gatheringFinished && handler) {
        if (const Gathered told = takeGathered(run))
            told();
    }
}

void SpotlightQuery::convertItems(const std::vector<platform::MetadataItem>& items)
{
    SearchResultCollection collection;
    FSUtilitiesDiskKeyCache diskKeys;
    for (const auto& item : items) {
        const auto* pathValue = item.valueForAttribute(platform::kMDItemPath);
        const auto* path = pathValue ? std::get_if<std::string>(pathValue) : nullptr;
        if (!path)
            continue;
        const auto* sizeValue = item.valueForAttribute(platform::kMDItemFSSize);
        const auto* size = sizeValue ? std::get_if<std::int64_t>(sizeValue) : nullptr;
        if (!size || *size < 0)
            continue; // a negative size is a broken record, not a huge file
        const auto created = creationDate(item);
        const auto modified = modDate(item);
        if (!created || !modified)
            continue;
        SearchResult result;
        const std::string diskPath = FSUtilities::diskPathFromFullPath(*path);
        if (!diskPath.empty())
            result.diskKey = diskKeys.keyForDisk(diskPath);
        result.path = *path;
        result.isDirectory = item.isDirectory;
        result.size = static_cast<std::uint64_t>(*size);
        result.creationDate = *created;
        result.modDate = *modified;
        result.lastAccessDate = 0;
        result.maybeStale = false;
        collection.append(std::move(result));
        if (collection.shouldEmptyCollection()) {
            if (auto current = handler.load())
                (*current)(collection.searchResultsFromCollection());
        }
    }
    if (auto current = handler.load())
        (*current)(collection.searchResultsFromCollection());
}

} // namespace trawler
