#pragma once

#include "Platform/metadata/MetadataBackend.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A metadata backend that a test drives by hand: it records every search started on it and
// reports what the test tells it to, from the test's thread.
class FakeMetadataBackend final : public platform::MetadataBackend {
public:
    struct Started {
        platform::Predicate predicate;
        std::vector<std::string> scopes;
        ReportHandler report;
        std::vector<std::string> within = {};
        std::vector<std::string> walkedElsewhere = {};
        std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    };

    bool canAnswer(const platform::Predicate&) const override { return true; }
    std::unique_ptr<platform::MetadataSearch> start(const platform::Predicate& predicate,
        const std::vector<std::string>& scopes, ReportHandler report) override;
    std::unique_ptr<platform::MetadataSearch> startScoped(const platform::Predicate& predicate,
        const platform::MetadataSearchScope& scope, ReportHandler report) override;

    std::size_t startCount() const;
    Started started(std::size_t index) const;
    // Reports to the latest search unless it was stopped (a stopped search hears nothing).
    void gather(std::vector<platform::MetadataItem> items, std::size_t index = lastSearch);
    void update(std::vector<platform::MetadataItem> items, std::size_t index = lastSearch);
    // A batch found while gathering (only the new items).
    void progress(std::vector<platform::MetadataItem> items, std::size_t index = lastSearch);
    // The end of a gathering whose every match was in a batch before it.
    void gatherAfterBatches(
        std::vector<platform::MetadataItem> items, std::size_t index = lastSearch);

    static constexpr std::size_t lastSearch = ~std::size_t(0);

    // A found file as the embedded backend reports it.
    static platform::MetadataItem item(const std::string& path, std::int64_t size = 0,
        double created = 0, double changed = 0, bool isDirectory = false);

private:
    void report(bool gathering, std::vector<platform::MetadataItem> items, std::size_t index,
        bool progress = false, bool everyMatchTold = false);
    mutable std::mutex mutex_;
    std::vector<Started> searches_;
};

} // namespace testsupport
