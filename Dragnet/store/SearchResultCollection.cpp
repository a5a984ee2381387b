#include "Dragnet/store/SearchResultCollection.h"

#include "Platform/Services.h"

#include <cmath>

namespace trawler {

namespace {
    constexpr double fastPhase = 2.0; // seconds after creation during which batches come quickly
    constexpr double fastInterval = 0.1;
    constexpr double slowInterval = 1.0;
} // namespace

SearchResultCollection::SearchResultCollection()
    : clock(platform::services().clock)
    , created(clock->wallTime())
    , lastFlush(created)
{
}

void SearchResultCollection::append(const std::vector<SearchResult>& contentsOf)
{
    items.insert(items.end(), contentsOf.begin(), contentsOf.end());
}

bool SearchResultCollection::shouldEmptyCollection() const
{
    // Wall time, as the buffer's dates are; the absolute values make a clock that was set back
    // count like one that moved forward, so a batch is never held back for ever.
    const double now = clock->wallTime();
    const double sinceCreated = std::fabs(now - created);
    const double sinceFlush = std::fabs(now - lastFlush);
    if (sinceCreated < fastPhase && sinceFlush > fastInterval)
        return true;
    return sinceFlush > slowInterval;
}

std::vector<SearchResult> SearchResultCollection::searchResultsFromCollection()
{
    std::vector<SearchResult> batch;
    batch.swap(items);
    // The next batch is likely as large: room for it now spares growing it item by item.
    items.reserve(batch.size());
    lastFlush = clock->wallTime();
    return batch;
}

} // namespace trawler
