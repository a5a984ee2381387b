#pragma once

#include "Platform/metadata/MetadataBackend.h"

#include <memory>
#include <vector>

namespace platform {

// Hands each predicate to the first of its backends that can answer it: the installed
// applications for application predicates, the walk for everything else. A desktop index
// reached over D-Bus would go in front of the walk.
class DefaultMetadataBackend final : public MetadataBackend {
public:
    explicit DefaultMetadataBackend(std::vector<std::shared_ptr<MetadataBackend>> backends);

    bool canAnswer(const Predicate& predicate) const override;
    std::unique_ptr<MetadataSearch> start(const Predicate& predicate,
        const std::vector<std::string>& scopes, ReportHandler report) override;
    std::unique_ptr<MetadataSearch> startScoped(const Predicate& predicate,
        const MetadataSearchScope& scope, ReportHandler report) override;

private:
    std::vector<std::shared_ptr<MetadataBackend>> backends_;
};

// The backend of queries made without one: the one `platform::services()` holds, else the
// process-wide default (applications, then the walk), made on first use.
std::shared_ptr<MetadataBackend> defaultMetadataBackend();

} // namespace platform
