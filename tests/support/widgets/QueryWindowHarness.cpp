/*
 * Runs real query windows against a fake clock, a fake main queue and fake search sources, so that
 * a test decides when results arrive and when time passes. Opening a window gives its session a
 * configuration whose one engine is a new fake source, kept in `sources` for the test to report
 * through. After each step, settling drains the queues and Qt events, so that checks see the
 * finished state. The harness must outlive the searches of its windows, because their
 * configuration captures it.
 */
#include "QueryWindowHarness.h"

#include "Dragnet/commands/SearchCommands.h"
#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/querywindow/PathVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/results/ResultsListFeed.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/store/History.h"
#include "FakeServices.h"
#include "Platform/dispatch/SerialQueue.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

namespace testsupport {

QueryWindowHarness::QueryWindowHarness()
    : clock(std::make_shared<FakeClock>())
    , mainQueue(std::make_shared<FakeMainQueue>(clock))
    , services(std::make_unique<platform::ScopedServices>(fakeServices(clock, mainQueue)))
{
    // The fake services are in place before this body runs, so the start-up calls already see
    // them. Clearing the history keeps one test's searches out of the next.
    trawler::PreferencesKeys::startup();
    trawler::registerSearchCommands();
    trawler::History::clear();
}

QueryWindowHarness::~QueryWindowHarness()
{
    // A copy of the list, so deleting windows cannot disturb the loop. This runs before the
    // members are destroyed, so the windows still have the fake services while they go.
    const auto windows = trawler::QueryWindowController::allQueryWindows();
    for (auto* window : windows)
        delete window;
    // Deferred deletions are asked for by type, since `processEvents` alone does not deliver them
    // when no event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // A fake source keeps its handler (the window's manager) until told otherwise; the manager
    // keeps its sources.
    for (const auto& source : sources)
        source->release();
}

trawler::QueryWindowController* QueryWindowHarness::openWindow()
{
    auto* window = trawler::QueryWindowController::newQueryWindow();
    content(window)->searchSession().searchManagerConfiguration = [this] {
        trawler::SearchManager::Configuration configuration;
        configuration.commandBasedDataSources
            = [] { return std::vector<trawler::SearchManager::CommandSource> {}; };
        // Made on the session's start queue; two windows' queues may make theirs at once.
        configuration.engines = [this] {
            // Each call makes another source, so a second search appends a second entry and leaves
            // the first one in place for late reports.
            auto made = FakeSearchDataSource::make();
            std::lock_guard lock(sourcesLock);
            sources.push_back(made);
            return std::vector<std::shared_ptr<trawler::SearchDataSource>> { made };
        };
        // Results go nowhere but to the window: both stores are replaced by functions that drop
        // them, and no source counts as the cache.
        configuration.addToResultsCache = [](std::vector<trawler::SearchResult>) {};
        configuration.addToDiskCatalog = [](const std::vector<trawler::SearchResult>&) {};
        configuration.isResultsCache = [](const trawler::SearchDataSource&) { return false; };
        return configuration;
    };
    settle();
    return window;
}

trawler::QueryWindowContentController* QueryWindowHarness::content(
    trawler::QueryWindowController* window)
{
    return window->contentController();
}

void QueryWindowHarness::type(trawler::QueryWindowController* window, const QString& text)
{
    // Sends key by key to the field, adding to the text already there, and neither presses Return
    // nor settles; `search` replaces the text and does both.
    QTest::keyClicks(content(window)->parts().queryTextFieldsVC->searchInput, text);
}

void QueryWindowHarness::search(trawler::QueryWindowController* window, const QString& text)
{
    QLineEdit* field = content(window)->parts().queryTextFieldsVC->searchInput;
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    settle();
}

void QueryWindowHarness::settle()
{
    // One pass is not enough, as work can hop between queues: what a background queue posts to the
    // main queue in round one runs in round two. Four rounds is a fixed bound, so a longer chain
    // of hops needs another call.
    for (int round = 0; round < 4; ++round) {
        mainQueue->runUntilIdle();
        // Asked for again in each round, so windows opened or closed by the work just run are
        // taken into account.
        for (auto* window : trawler::QueryWindowController::allQueryWindows()) {
            auto* shown = content(window);
            shown->searchSession().waitUntilIdle();
            shown->parts().resultsOutlineViewVC->feed().waitUntilIdle();
            shown->parts().searchLocationVC->rebuildQueue->waitUntilIdle();
            shown->parts().pathVC->updateQueue->waitUntilIdle();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void QueryWindowHarness::advance(double seconds)
{
    mainQueue->advance(seconds);
    // Work set going by the new time is finished before the test looks.
    settle();
}

trawler::SearchResult QueryWindowHarness::result(const std::string& name)
{
    // "a.txt" gives the file "/srv/found/a.txt"; "docs/" gives the folder "/srv/found/docs", its
    // slash dropped.
    return FakeSearchDataSource::result("/srv/found/" + name);
}

} // namespace testsupport
