#pragma once

#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeSearchDataSource.h"
#include "Platform/Services.h"

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trawler {
class QueryWindowContentController;
class QueryWindowController;
} // namespace trawler

namespace testsupport {

// Query windows whose searches run on fake sources (one per search, driven by the test) and whose
// delays run on a fake clock. Queued view changes are Qt events; `settle()` runs everything that
// is due without moving the clock.
class QueryWindowHarness {
public:
    QueryWindowHarness();
    ~QueryWindowHarness();
    QueryWindowHarness(const QueryWindowHarness&) = delete;
    QueryWindowHarness& operator=(const QueryWindowHarness&) = delete;

    // A new shown window whose searches use fake sources.
    trawler::QueryWindowController* openWindow();
    static trawler::QueryWindowContentController* content(trawler::QueryWindowController* window);

    // Types the text into the window's query field, key by key (each key a change).
    void type(trawler::QueryWindowController* window, const QString& text);
    // Replaces the field's text and presses Return.
    void search(trawler::QueryWindowController* window, const QString& text);

    // Runs the due blocks of the main queue, the search's and the list's queues and the queued
    // Qt events, until nothing more happens.
    void settle();
    // Moves the fake clock, running what becomes due, then settles.
    void advance(double seconds);

    // The fake source of every search made so far, in the order the searches were made (each
    // window makes its own on a queue of its own: the order between windows is not kept).
    std::vector<std::shared_ptr<FakeSearchDataSource>> sources;
    std::shared_ptr<FakeSearchDataSource> lastSource() const
    {
        return sources.empty() ? nullptr : sources.back();
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeMainQueue> mainQueue;

    // A result of the fake sources: paths that pass the location and system-folder tests.
    static trawler::SearchResult result(const std::string& name);

private:
    std::unique_ptr<platform::ScopedServices> services;
    std::mutex sourcesLock;
};

} // namespace testsupport
