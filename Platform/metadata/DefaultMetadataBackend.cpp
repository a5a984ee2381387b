/*
 * Routes each metadata search to the first backend in its list that accepts the predicate, so the
 * order of the list decides who answers. Both ways of starting a search go through the scoped one,
 * which hands the report handler on untouched. A shared instance is built on first use, unless the
 * services already hold a backend.
 */
#include "Platform/metadata/DefaultMetadataBackend.h"

#include "Platform/Services.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/WalkingMetadataBackend.h"

#include <mutex>

namespace platform {

namespace {
    // A search that never reports: what a predicate no backend can answer gets.
    class SilentSearch final : public MetadataSearch {
    public:
        void stop() override { }
    };
}

DefaultMetadataBackend::DefaultMetadataBackend(
    std::vector<std::shared_ptr<MetadataBackend>> backends)
    : backends_(std::move(backends))
{
}

bool DefaultMetadataBackend::canAnswer(const Predicate& predicate) const
{
    for (const auto& backend : backends_) {
        if (backend->canAnswer(predicate))
            return true;
    }
    return false;
}

std::unique_ptr<MetadataSearch> DefaultMetadataBackend::start(
    const Predicate& predicate, const std::vector<std::string>& scopes, ReportHandler report)
{
    return startScoped(predicate, MetadataSearchScope { scopes, {}, {} }, std::move(report));
}

std::unique_ptr<MetadataSearch> DefaultMetadataBackend::startScoped(
    const Predicate& predicate, const MetadataSearchScope& scope, ReportHandler report)
{
    for (const auto& backend : backends_) {
        if (backend->canAnswer(predicate))
            return backend->startScoped(predicate, scope, std::move(report));
    }
    // The caller gets a search it can stop like any other, not a null pointer, but the handler is
    // dropped: a query waiting for its first report stays gathering until it is stopped.
    return std::make_unique<SilentSearch>();
}

std::shared_ptr<MetadataBackend> defaultMetadataBackend()
{
    // Asked on every call, so a backend installed later goes before a shared one already made.
    if (auto installed = services().metadataBackend)
        return installed;
    static std::once_flag once;
    static std::shared_ptr<MetadataBackend> shared;
    std::call_once(once, [] {
        shared = std::make_shared<DefaultMetadataBackend>(
            std::vector<std::shared_ptr<MetadataBackend>> {
                ApplicationMetadataBackend::make({}), WalkingMetadataBackend::make({}) });
    });
    return shared;
}

} // namespace platform
