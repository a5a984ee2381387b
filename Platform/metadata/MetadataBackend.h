#pragma once

#include "Platform/metadata/MetadataItem.h"
#include "Platform/metadata/Predicate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// What a backend tells a running query: all current matches, first once when gathering has
// finished, then again after every change. While it first gathers, a backend may also tell the
// matches in batches as it finds them (`progress`): each such report holds only the matches
// found since the one before, and the report that ends the gathering still holds them all. When
// every match of that report was in a batch before it, the report says so (`everyMatchTold`), so
// that a reader who passed on every batch need not go through them all again.
struct MetadataReport {
    bool gatheringFinished = false;
    std::vector<MetadataItem> items;
    bool progress = false;
    bool everyMatchTold = false;
};

// A running search of a backend; stopping it ends its reports.
class MetadataSearch {
public:
    virtual ~MetadataSearch() = default;
    // After it returns no further report starts (one already under way may still finish).
    virtual void stop() = 0;
};

// Where a search looks. Beyond the scopes, a caller may say what it can do without, so that a
// backend that has to walk for its answers walks no more than can give a result.
struct MetadataSearchScope {
    // Folder paths, or `MetadataQuery::localComputerScope`.
    std::vector<std::string> scopes;
    // When not empty, the caller keeps only items inside one of these folders.
    std::vector<std::string> within;
    // Folders whose every item the caller learns, with its name, size, dates and kind, from
    // another walk of the same search: a predicate that reads nothing else need not be answered
    // from inside them.
    std::vector<std::string> walkedElsewhere;
};

// Something that answers metadata predicates: the embedded walk, the desktop entries of the
// installed applications, or later a desktop index. `MetadataQuery` reaches one through this
// interface only, so a backend can be added or replaced without touching its users.
class MetadataBackend {
public:
    using ReportHandler = std::function<void(MetadataReport)>;

    virtual ~MetadataBackend() = default;

    // Whether this backend can answer the predicate at all (a router asks in turn).
    virtual bool canAnswer(const Predicate& predicate) const = 0;

    // Starts answering the predicate over the scopes (folder paths, or
    // `MetadataQuery::localComputerScope`). `report` is called from any thread.
    virtual std::unique_ptr<MetadataSearch> start(
        const Predicate& predicate, const std::vector<std::string>& scopes, ReportHandler report)
        = 0;

    // The same with what the caller can do without. A backend that does not look at `within`
    // and `walkedElsewhere` answers over the scopes, which gives the caller a superset.
    virtual std::unique_ptr<MetadataSearch> startScoped(
        const Predicate& predicate, const MetadataSearchScope& scope, ReportHandler report)
    {
        return start(predicate, scope.scopes, std::move(report));
    }
};

} // namespace platform
