/*
 * Records each started search with its predicate, scopes and handler, and lets the test play the
 * results by hand. gather(), update(), progress() and gatherAfterBatches() differ only in the
 * flags they pass to report(), which calls the chosen search's handler directly on the calling
 * thread. The handle returned at the start shares a stopped flag with the record, so stop()
 * silences later reports.
 */
#include "FakeMetadataBackend.h"

#include <optional>

namespace testsupport {

namespace {
    // Shares ownership of the flag, so stop() works however the backend's list of searches has
    // grown or moved since.
    class FakeSearch final : public platform::MetadataSearch {
    public:
        explicit FakeSearch(std::shared_ptr<std::atomic<bool>> stopped)
            : stopped_(std::move(stopped))
        {
        }
        void stop() override { *stopped_ = true; }

    private:
        std::shared_ptr<std::atomic<bool>> stopped_;
    };
}

std::unique_ptr<platform::MetadataSearch> FakeMetadataBackend::start(
    const platform::Predicate& predicate, const std::vector<std::string>& scopes,
    ReportHandler report)
{
    std::lock_guard lock(mutex_);
    searches_.push_back(Started { predicate, scopes, std::move(report) });
    return std::make_unique<FakeSearch>(searches_.back().stopped);
}

std::unique_ptr<platform::MetadataSearch> FakeMetadataBackend::startScoped(
    const platform::Predicate& predicate, const platform::MetadataSearchScope& scope,
    ReportHandler report)
{
    std::lock_guard lock(mutex_);
    Started started { predicate, scope.scopes, std::move(report) };
    started.within = scope.within;
    started.walkedElsewhere = scope.walkedElsewhere;
    searches_.push_back(std::move(started));
    return std::make_unique<FakeSearch>(searches_.back().stopped);
}

std::size_t FakeMetadataBackend::startCount() const
{
    std::lock_guard lock(mutex_);
    return searches_.size();
}

FakeMetadataBackend::Started FakeMetadataBackend::started(std::size_t index) const
{
    std::lock_guard lock(mutex_);
    return searches_.at(index);
}

void FakeMetadataBackend::gather(std::vector<platform::MetadataItem> items, std::size_t index)
{
    report(true, std::move(items), index);
}

void FakeMetadataBackend::update(std::vector<platform::MetadataItem> items, std::size_t index)
{
    report(false, std::move(items), index);
}

void FakeMetadataBackend::progress(std::vector<platform::MetadataItem> items, std::size_t index)
{
    report(false, std::move(items), index, true);
}

void FakeMetadataBackend::gatherAfterBatches(
    std::vector<platform::MetadataItem> items, std::size_t index)
{
    report(true, std::move(items), index, false, true);
}

void FakeMetadataBackend::report(bool gathering, std::vector<platform::MetadataItem> items,
    std::size_t index, bool progress, bool everyMatchTold)
{
    std::optional<Started> search;
    {
        std::lock_guard lock(mutex_);
        // Reporting before any search has started does nothing, whereas an index past the last
        // search throws from at().
        if (searches_.empty())
            return;
        // Copied so that the handler runs after the mutex is released and may itself start another
        // search. With three searches, lastSearch picks index 2.
        search = searches_.at(index == lastSearch ? searches_.size() - 1 : index);
    }
    if (!*search->stopped)
        search->report(
            platform::MetadataReport { gathering, std::move(items), progress, everyMatchTold });
}

platform::MetadataItem FakeMetadataBackend::item(
    const std::string& path, std::int64_t size, double created, double changed, bool isDirectory)
{
    platform::MetadataItem made;
    made.setValue(platform::kMDItemPath, path);
    // For "/a/b.txt" this gives "b.txt"; without a slash rfind() returns npos, which plus 1 wraps
    // to 0 and keeps the whole path.
    made.setValue(platform::kMDItemFSName, path.substr(path.rfind('/') + 1));
    made.setValue(platform::kMDItemFSSize, size);
    made.setValue(platform::kMDItemFSCreationDate, platform::MetadataDate { created });
    made.setValue(platform::kMDItemFSContentChangeDate, platform::MetadataDate { changed });
    made.isDirectory = isDirectory;
    return made;
}

} // namespace testsupport
