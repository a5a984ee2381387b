#pragma once

#include "Dragnet/store/SearchManagerDelegate.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

namespace trawlerquery {

// The harness's stand-in for a query window: prints every delivered batch as it arrives (one
// path per line, one path ended by a NUL, or one JSON object per line), errors on standard
// error, and keeps the figures of the summary.
class QueryPrinter final : public trawler::SearchManagerDelegate {
public:
    enum class Format { paths, nullSeparated, json, none };

    // `output` is where results go (standard output unless a test gives another stream).
    QueryPrinter(Format format, std::function<void()> onFinished, std::FILE* output = stdout);

    // The moment the search starts; the times of the summary count from it.
    void markStart();

    void searchManagerIsBeginingSearches(const trawler::QueryContainerPtr& query) override;
    void searchManagerFoundItems(std::vector<trawler::SearchResult> items,
        std::int64_t totalNumberOfResultsReturnedSoFar,
        const trawler::QueryContainerPtr& forQuery) override;
    void searchManagerItemsNotShown(
        const trawler::ItemsNotShown& counts, const trawler::QueryContainerPtr& forQuery) override;
    void searchManagerHasFinishedAllSearches(const trawler::QueryContainerPtr& query) override;
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override;
    void searchInvalidQuery() override;
    // Only the JSON lines carry sizes and dates.
    bool showsSizesAndDates() const override { return format_ == Format::json; }

    // One line: items, errors, items left out in system folders and as invisible items,
    // milliseconds to the first batch and to the end ("-" when there was none), and the peak
    // resident memory of the process.
    std::string summary() const;
    std::int64_t items() const { return items_; }
    bool finished() const { return finished_; }

    // JSON string literal of UTF-8 text (control characters escaped). Bytes that are not
    // well-formed UTF-8 become U+FFFD, so the literal is always valid JSON.
    static std::string jsonString(const std::string& text);
    // One result as a JSON object. "path" is the path as text; a path that is not well-formed
    // UTF-8 also gets "pathBytes", its exact bytes in base64, so that nothing is lost.
    static std::string jsonObject(const trawler::SearchResult& item);

private:
    double millisecondsSinceStart() const;

    Format format_;
    std::function<void()> onFinished_;
    std::FILE* output_;
    std::chrono::steady_clock::time_point start_;
    mutable std::mutex outputMutex_;
    std::atomic<std::int64_t> items_ { 0 };
    std::atomic<int> errors_ { 0 };
    std::atomic<std::int64_t> notShownInSystemFolders_ { 0 };
    std::atomic<std::int64_t> notShownInvisible_ { 0 };
    std::atomic<bool> invalid_ { false };
    std::atomic<bool> finished_ { false };
    std::optional<double> firstBatchMs_;
    std::optional<double> finishedMs_;
};

} // namespace trawlerquery
