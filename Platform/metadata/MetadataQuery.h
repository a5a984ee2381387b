#pragma once

#include "Platform/metadata/MetadataBackend.h"
#include "Platform/metadata/Predicate.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class MainQueue;
struct Notification;

// A live metadata query: a predicate, the scopes it looks in, start and stop. After start the
// backend gathers the matches; the query then posts `didFinishGatheringNotification` once, and
// `didUpdateNotification` after every change it is told of, both through the default
// NotificationCenter, on the main queue of `platform::services()`, with the query as the
// notification's object. While it gathers, it posts `gatheringProgressNotification` for every
// batch of matches the backend finds, with the batch (`progressItems`). `results()` is a
// consistent snapshot, readable from any thread: while gathering, the matches of the batches so
// far; then all current matches.
//
// The query can be started again after a stop (with a new predicate, say); each start begins a
// new gathering with empty results, and no report of an earlier start is posted after it.
class MetadataQuery {
public:
    static const QString didFinishGatheringNotification;
    static const QString didUpdateNotification;
    static const QString gatheringProgressNotification;
    // The batch a `gatheringProgressNotification` carries; nothing for other notifications.
    static std::shared_ptr<const std::vector<MetadataItem>> progressItems(
        const Notification& notification);
    // Whether a `didFinishGatheringNotification` ends a gathering whose every match was in one of
    // its `gatheringProgressNotification` batches; false for other notifications.
    static bool everyMatchWasInABatch(const Notification& notification);
    // The scope of the whole computer: the home folder and every mounted local data volume.
    static constexpr char localComputerScope[] = "kMDQueryScopeComputer";

    // With no backend given, the one of `platform::services()` answers.
    explicit MetadataQuery(std::shared_ptr<MetadataBackend> backend = nullptr);
    ~MetadataQuery();
    MetadataQuery(const MetadataQuery&) = delete;
    MetadataQuery& operator=(const MetadataQuery&) = delete;

    // Sets the predicate from its text; false (and no predicate) when the text is refused.
    bool setPredicateFromFormat(std::string_view text, std::string* error = nullptr);
    void setPredicate(std::optional<Predicate> predicate);
    std::optional<Predicate> predicate() const;

    void setSearchScopes(std::vector<std::string> scopes);
    std::vector<std::string> searchScopes() const;
    // What the owner can do without (see `MetadataSearchScope`); empty lists by default. Read by
    // the next `startQuery`.
    void setWithinFolders(std::vector<std::string> folders);
    void setFoldersWalkedElsewhere(std::vector<std::string> folders);

    // Starts gathering; false without a predicate or while already started.
    bool startQuery();
    // Ends the query; the results gathered so far stay readable.
    void stopQuery();

    bool isStarted() const;
    bool isGathering() const;
    bool isStopped() const;

    std::shared_ptr<const std::vector<MetadataItem>> results() const;
    std::size_t resultCount() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace platform
