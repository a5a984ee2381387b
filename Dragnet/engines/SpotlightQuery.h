#pragma once

#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Dragnet/store/SearchResult.h"
#include "Platform/dispatch/Operation.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/metadata/MetadataQuery.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trawler {

// One live metadata query for a predicate text, turning every report of the query into batches
// of `SearchResult` for a handler: while the query first gathers, each batch it finds as it
// comes; then every report, converting all current matches again (receivers drop what they have
// seen), except the end of a gathering whose every match came in those batches. It keeps running
// after its first gathering, until the owner stops it (clear `handler`, then
// `metadataSearch->stopQuery()`) or 900 s after `perform`. An owner that must say when everything
// has been gathered once passes `gathered` to `perform`.
class SpotlightQuery : public std::enable_shared_from_this<SpotlightQuery> {
public:
    using Handler = std::function<void(std::vector<SearchResult>)>;
    using Gathered = std::function<void()>;

    // The handler, shared between the main thread that sets and clears it and the merge queue
    // that reads it at every delivery; each read sees a whole old or new value.
    class HandlerSlot {
    public:
        HandlerSlot& operator=(std::nullptr_t)
        {
            set(nullptr);
            return *this;
        }
        HandlerSlot& operator=(Handler handler)
        {
            set(std::move(handler));
            return *this;
        }
        void set(Handler handler);
        std::shared_ptr<const Handler> load() const;
        explicit operator bool() const { return load() != nullptr; }

    private:
        mutable std::mutex mutex_;
        std::shared_ptr<const Handler> handler_;
    };

    // Made only through `make()`: the notification observers and queued runs need to reach the
    // record through shared ownership.
    static std::shared_ptr<SpotlightQuery> make();
    ~SpotlightQuery();

    std::shared_ptr<platform::MetadataQuery> metadataSearch;
    platform::OperationQueue mergeQueue { "SpotlightQuery mergeQueue" };
    bool searchNeverEnds = true;
    std::string query;
    HandlerSlot handler;
    // What the owner can do without, given to the metadata query at every `perform`: only items
    // inside `withinFolders` are kept (empty: any), and `foldersWalkedElsewhere` are walked whole
    // by another engine of the same search (see `platform::MetadataSearchScope`).
    std::vector<std::string> withinFolders;
    std::vector<std::string> foldersWalkedElsewhere;

    // Called on the main thread. A text the predicate parser refuses is told to `errorDelegate`
    // (when there is one) as an invalid query, nothing runs, and the result is false. A second
    // `perform` replaces the registrations, the 900 s stop and the `gathered` call of the first,
    // and restarts the metadata query. `gathered` is called once, on the merge queue, after the
    // batches of the first gathering have gone to the handler, unless the handler was cleared
    // first; when the 900 s stop comes before the first gathering has ended, it is called then,
    // after the batches delivered so far.
    bool perform(std::string query, std::shared_ptr<SearchDataSourceDelegate> errorDelegate,
        Handler handler, Gathered gathered = {});

    // Ends the query for its owner: clears `handler` and the `gathered` call (with whatever
    // they hold, often the owner's own delegate), then stops the metadata query.
    void stop();

    // What the notification centre calls for both reports of `metadataSearch`.
    void nsmetadataQueryResultsNotification(const platform::Notification* notification);

    // The accessors this engine reads the platform's records with.
    static std::vector<platform::MetadataItem> metadataItems(const platform::MetadataQuery& query);
    static std::optional<std::int64_t> creationDate(const platform::MetadataItem& item);
    static std::optional<std::int64_t> modDate(const platform::MetadataItem& item);

    static constexpr double stopAfterSeconds = 900.0;

private:
    SpotlightQuery();
    void convert(bool gatheringFinished, bool everyMatchPassedOn, std::uint64_t run);
    // Hands the items, converted, to the handler in batches.
    void convertItems(const std::vector<platform::MetadataItem>& items);
    void unregister();
    // The `gathered` call of perform number `run`, once; nothing for an earlier run.
    Gathered takeGathered(std::uint64_t run);
    void queueConversion(const platform::Notification* notification, std::uint64_t run);

    std::mutex registrationMutex_;
    std::vector<platform::NotificationCenter::Token> observers_;
    std::shared_ptr<platform::Operation> scheduledStop_;
    std::mutex gatheredMutex_;
    Gathered gathered_;
    std::uint64_t runs_ = 0; // performs so far
};

} // namespace trawler
