#pragma once

#include "Dragnet/store/SearchResult.h"

#include <memory>
#include <vector>

namespace platform {
class Clock;
}

namespace trawler {

// The buffer in which a source collects what it finds and hands it on in batches: at most one
// batch per 0.1 s during the first 2 s after the buffer was made, at most one per second after
// that, and a last one when the search ends. There is no timer: items wait until the next append
// finds the interval passed. Owned by one source and used from its thread only.
//
// A source appends each item, asks `shouldEmptyCollection()`, and when it answers true passes
// `searchResultsFromCollection()` to its receiver; when the search ends it takes the batch once
// more without asking (the receiver accepts an empty batch), and only then reports the end.
class SearchResultCollection {
public:
    // Reads the clock of `platform::services()`; `created` and `lastFlush` are now.
    SearchResultCollection();

    void append(const SearchResult& item) { items.push_back(item); }
    void append(SearchResult&& item) { items.push_back(std::move(item)); }
    void append(const std::vector<SearchResult>& contentsOf);

    // Whether it is time to hand on a batch. Looks at the clock only, never at the number of
    // items, and changes nothing.
    bool shouldEmptyCollection() const;

    // Every item collected since the last batch, in the order appended; empties the buffer and
    // moves `lastFlush` to now, also when there was nothing to take.
    std::vector<SearchResult> searchResultsFromCollection();

    std::size_t count() const { return items.size(); }

private:
    std::shared_ptr<platform::Clock> clock;
    double created;
    std::vector<SearchResult> items;
    double lastFlush;
};

} // namespace trawler
