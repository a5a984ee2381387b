#pragma once

#include "Platform/metadata/MetadataItem.h"
#include "Platform/metadata/Predicate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// What a backend tells a running query: all current matches, first once when gathering has
// finished, then again after every change.
struct MetadataReport {
    bool gatheringFinished = false;
    std::vector<MetadataItem> items;
};

// A running search of a backend; stopping it ends its reports.
class MetadataSearch {
public:
    virtual ~MetadataSearch() = default;
    // After it returns no further report starts (one already under way may still finish).
    virtual void stop() = 0;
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
};

} // namespace platform
