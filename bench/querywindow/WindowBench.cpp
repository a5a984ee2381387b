// Times a search in a real query window (offscreen, every source, the shared 1,000,000-entry
// generated tree, warm): from the search being triggered (`doSearch`) to the first row painted and
// to the last, beside trawler-query's first batch and end for the same query; and the longest
// stall of the GUI thread (the gap between two turns of a 1 ms timer, an event-loop probe) while
// about 200,000 rows arrive.
//
// The window searches the tree through an item added to its location pop-up once the pop-up's
// first rebuild is in place (a rebuild starts anew from the volumes and drops such an item); each
// search checks that the window still searches the tree. A window that never shows the rows ends
// the benchmark with a failure, not a figure.
//
//   bench_querywindow [entries]        default 1000000
//   TRAWLER_BENCH_TREE=folder          where the tree is kept (shared with bench_fssearch)
#include "Dragnet/app/ApplicationStartup.h"
#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Platform/Services.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/DefaultMetadataBackend.h"
#include "Platform/metadata/WalkingMetadataBackend.h"
#include "bench/support/BenchTree.h"
#include "bench/support/EventLoop.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>

using namespace trawler;
using namespace benchtree;

namespace {

constexpr double firstRowTarget = 1.2;
constexpr double lastRowTarget = 1.3;
// One frame.
constexpr double stallTarget = 0.016;

double threadCpu()
{
    timespec spent {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

// Times every event the GUI thread handles, so that a stall can be named.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        const double start = now();
        const double startCpu = threadCpu();
        const QString name = QString::fromLatin1(receiver->metaObject()->className());
        const int type = event->type();
        const bool handled = QApplication::notify(receiver, event);
        const double took = now() - start;
        if (took > longest) {
            longest = took;
            longestCpu = threadCpu() - startCpu;
            longestWhat = name + QStringLiteral(" event ") + QString::number(type);
        }
        --depth;
        return handled;
    }

    double longest = 0;
    // The processor time of that event: much less than its length means the thread waited for
    // a processor (a busy machine), not for its own work.
    double longestCpu = 0;
    QString longestWhat;

private:
    int depth = 0;
};

struct Figures {
    double firstRow = -1; // seconds from the trigger to the first paint showing a row
    double allRows = -1; // to the first paint showing every row
    double longestStall = 0; // seconds between two ticks of a 1 ms timer
    double startCost = 0; // what `doSearch` cost the GUI thread, wall and processor time
    double startCostCpu = 0;
    double longestEvent = 0;
    double longestEventCpu = 0;
    QString longestEventWhat;
    long rows = 0;
};

// The harness's summary line: first batch and end, in seconds from the start of the search.
struct HarnessRun {
    double firstBatch = -1;
    double finished = -1;
    long items = -1;
};

HarnessRun runHarness(
    const std::string& root, const std::string& word, const std::string& metadataRoot)
{
    const std::string command = std::string(TRAWLER_QUERY_PATH)
        + " --quiet --system --metadata-root " + quoted(metadataRoot) + " --location "
        + quoted(root) + " " + quoted(word) + " 2>&1 >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::map<std::string, std::string> values;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::strncmp(line, "summary:", 8) != 0)
            continue;
        std::istringstream fields(line + 8);
        std::string field;
        while (fields >> field)
            if (const auto equals = field.find('='); equals != std::string::npos)
                values[field.substr(0, equals)] = field.substr(equals + 1);
    }
    ::pclose(pipe);
    const auto number = [&](const char* key) {
        const std::string& text = values[key];
        return text.empty() || text == "-" ? -1.0 : std::atof(text.c_str());
    };
    return { number("first_batch_ms") / 1000, number("finished_ms") / 1000,
        static_cast<long>(number("items")) };
}

// Notes the paints of the list's rows: the time of the first one that shows a row, and of the
// first one that shows `expected` rows.
class PaintProbe final : public QObject {
public:
    PaintProbe(QWidget* viewport, const DisplayList& rows, long expected, double start)
        : viewport(viewport)
        , rows(rows)
        , expected(expected)
        , start(start)
    {
        viewport->installEventFilter(this);
    }
    ~PaintProbe() override { viewport->removeEventFilter(this); }

    double firstRow = -1;
    double allRows = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == viewport && event->type() == QEvent::Paint) {
            const auto shown = static_cast<long>(rows.size());
            if (shown > 0 && firstRow < 0)
                firstRow = now() - start;
            if (shown >= expected && allRows < 0)
                allRows = now() - start;
        }
        return false;
    }

private:
    QWidget* viewport;
    const DisplayList& rows;
    long expected;
    double start;
};

// The search location is the tree, or the benchmark would time another search.
bool searchesTheTree(QueryWindowContentController* content, const std::string& root)
{
    const std::optional<SearchLocation> location
        = content->parts().searchLocationVC->locationFromPopupIndex();
    if (location && location->type == SearchLocationType::singleLocation(root))
        return true;
    std::fprintf(stderr,
        "FAILED: the window's location pop-up shows \"%s\", not the tree %s; the search would "
        "time another location\n",
        qPrintable(content->parts().searchLocationVC->searchLocationPopup->currentText()),
        root.c_str());
    return false;
}

// One search typed into the window: the clock starts when the search is triggered (Return).
// Gives up after `patience` seconds; `allRows` then stays -1.
Figures runWindow(
    QueryWindowContentController* content, const std::string& word, long expected, double patience)
{
    Figures figures;
    const auto& rows = content->parts().resultsOutlineViewVC->displayContent();

    double lastTick = now();
    QTimer watchdog;
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const double tick = now();
        figures.longestStall = std::max(figures.longestStall, tick - lastTick);
        lastTick = tick;
    });

    content->parts().queryTextFieldsVC->searchInput->setText(QString::fromStdString(word));
    auto* timed = static_cast<TimedApplication*>(QCoreApplication::instance());
    timed->longest = 0;
    const double start = now();
    PaintProbe painted(content->parts().resultsOutlineViewVC->resultsOutlineView->viewport(), rows,
        expected, start);
    lastTick = start;
    watchdog.start();
    const double startCpu = threadCpu();
    content->performSearch();
    figures.startCost = now() - start;
    figures.startCostCpu = threadCpu() - startCpu;
    benchloop::runEventsUntil([&] { return painted.allRows >= 0; }, start + patience - now());
    watchdog.stop();
    figures.firstRow = painted.firstRow;
    figures.allRows = painted.allRows;
    figures.longestEvent = timed->longest;
    figures.longestEventCpu = timed->longestCpu;
    figures.longestEventWhat = timed->longestWhat;
    figures.rows = static_cast<long>(rows.size());
    return figures;
}

// Prints why a window run gave no figure; false when it did not.
bool reportMissingRows(const Figures& run, const std::string& word, long expected, double patience)
{
    if (run.allRows >= 0)
        return true;
    std::fprintf(stderr,
        "FAILED: search for \"%s\": the window showed %ld of the %ld rows trawler-query found "
        "within %.0f s (first row %s)\n",
        word.c_str(), run.rows, expected, patience, run.firstRow < 0 ? "never shown" : "shown");
    return false;
}

void printRatio(const char* what, double mine, double theirs, double target)
{
    const double ratio = theirs > 0 ? mine / theirs : -1;
    std::printf("%-34s %8.1f ms   trawler-query %8.1f ms   ratio %5.2f  (target <= %.1f) %s\n",
        what, mine * 1000, theirs * 1000, ratio, target,
        ratio >= 0 && ratio <= target ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!testsupport::prepareTestEnvironment(home))
        return 2;
    TimedApplication app(argc, argv);
    std::uint64_t entries = 1000000;
    if (argc > 1)
        entries = std::strtoull(argv[1], nullptr, 10);
    if (entries < 1000) {
        std::fprintf(stderr, "usage: bench_querywindow [entries >= 1000]\n");
        return 2;
    }

    const auto plan = treegen::TreePlan::make({ .entries = entries, .seed = 1 });
    const std::string root = treeFolder(entries);
    if (!ensureTree(plan, root))
        return 1;
    const std::string word = wordNearShare(plan, 0.01);
    // About 200,000 rows on the default tree: the stall while a large search's rows arrive.
    const std::string manyWord = wordNearShare(plan, 0.20, ShareCandidates::wordsAndLetters);
    std::printf("tree: %s (%llu entries)\nword: \"%s\" (in %zu names), \"%s\" (in %zu names)\n\n",
        root.c_str(), static_cast<unsigned long long>(plan.entryCount()), word.c_str(),
        namesHolding(plan, word), manyWord.c_str(), namesHolding(plan, manyWord));

    // The metadata queries walk an empty folder, as bench_manager has trawler-query do.
    const std::string metadataRoot = root + ".metadata-root";
    std::filesystem::create_directories(metadataRoot);
    platform::Services replacement;
    replacement.metadataBackend = std::make_shared<platform::DefaultMetadataBackend>(
        std::vector<std::shared_ptr<platform::MetadataBackend>> {
            platform::ApplicationMetadataBackend::make({ { metadataRoot }, 30.0 }),
            platform::WalkingMetadataBackend::make(
                { [metadataRoot] { return std::vector<std::string> { metadataRoot }; } }) });
    platform::ScopedServices services(std::move(replacement));

    ApplicationStartup::applicationDidFinishLaunching();
    QueryWindowController* window = QueryWindowController::newQueryWindow();
    QueryWindowContentController* content = window->contentController();
    // The pop-up's first rebuild replaces every item past the fixed ones; the tree's item goes
    // into the rebuilt menu, or the rebuild would take it away again.
    benchloop::runEventsUntil(
        [&] { return !content->parts().searchLocationVC->rebuildIsPending(); }, 30);
    QComboBox* locations = content->parts().searchLocationVC->searchLocationPopup;
    locations->addItem(
        QStringLiteral("in tree"), QUrl::fromLocalFile(QString::fromStdString(root)));
    locations->setCurrentIndex(locations->count() - 1);
    // The tree lies below /tmp, a system folder (trawler-query runs with --system alike).
    content->parts().searchLocationVC->searchInsideSystemAndApps = true;

    // Warm the file system and both processes' first-search work.
    runHarness(root, word, metadataRoot);
    const HarnessRun harness = [&] {
        HarnessRun best;
        for (int i = 0; i < 3; ++i) {
            const HarnessRun run = runHarness(root, word, metadataRoot);
            if (best.finished < 0 || (run.finished >= 0 && run.finished < best.finished))
                best = run;
        }
        return best;
    }();
    if (harness.items <= 0) {
        std::fprintf(stderr, "trawler-query found nothing for \"%s\"\n", word.c_str());
        return 1;
    }
    // Ten times the harness's end, and never less than 20 s: a window that has shown nothing by
    // then searches elsewhere or has lost the rows.
    const double patience = std::max(20.0, 10 * harness.finished);
    if (!searchesTheTree(content, root))
        return 1;
    // The search's start on the GUI thread, the longest of all runs (each Return costs it).
    double longestStart = 0, longestStartCpu = 0;
    const auto noteStart = [&](const Figures& run) {
        if (run.startCost > longestStart) {
            longestStart = run.startCost;
            longestStartCpu = run.startCostCpu;
        }
    };
    const Figures warm = runWindow(content, word, harness.items, patience);
    if (!reportMissingRows(warm, word, harness.items, patience))
        return 1;
    noteStart(warm);
    Figures best;
    for (int i = 0; i < 3; ++i) {
        if (!searchesTheTree(content, root))
            return 1;
        const Figures run = runWindow(content, word, harness.items, patience);
        if (!reportMissingRows(run, word, harness.items, patience))
            return 1;
        noteStart(run);
        if (best.allRows < 0 || run.allRows < best.allRows)
            best = run;
    }
    std::printf("search for \"%s\": %ld rows in the window, %ld items from trawler-query\n",
        word.c_str(), best.rows, harness.items);
    printRatio("first row painted", best.firstRow, harness.firstBatch, firstRowTarget);
    printRatio("last row painted", best.allRows, harness.finished, lastRowTarget);
    std::printf("%-34s %8.1f ms   (target <= %.0f ms) %s\n", "longest GUI-thread stall",
        best.longestStall * 1000, stallTarget * 1000,
        best.longestStall <= stallTarget ? "ok" : "MISSED");
    std::printf("%-34s %8.1f ms   %s (%.1f ms on a processor)\n\n", "  longest single event",
        best.longestEvent * 1000, qPrintable(best.longestEventWhat), best.longestEventCpu * 1000);

    const HarnessRun many = runHarness(root, manyWord, metadataRoot);
    if (many.items <= 0) {
        std::fprintf(stderr, "trawler-query found nothing for \"%s\"\n", manyWord.c_str());
        return 1;
    }
    const double manyPatience = std::max(30.0, 10 * many.finished);
    if (!searchesTheTree(content, root))
        return 1;
    const Figures warmMany = runWindow(content, manyWord, many.items, manyPatience);
    if (!reportMissingRows(warmMany, manyWord, many.items, manyPatience))
        return 1;
    noteStart(warmMany);
    const Figures large = runWindow(content, manyWord, many.items, manyPatience);
    if (!reportMissingRows(large, manyWord, many.items, manyPatience))
        return 1;
    noteStart(large);
    std::printf("search for \"%s\": %ld rows in the window, %ld items from trawler-query\n",
        manyWord.c_str(), large.rows, many.items);
    printRatio("first row painted", large.firstRow, many.firstBatch, firstRowTarget);
    printRatio("last row painted", large.allRows, many.finished, lastRowTarget);
    std::printf("%-34s %8.1f ms   (target <= %.0f ms) %s\n", "longest GUI-thread stall",
        large.longestStall * 1000, stallTarget * 1000,
        large.longestStall <= stallTarget ? "ok" : "MISSED");
    std::printf("%-34s %8.1f ms   %s (%.1f ms on a processor)\n", "  longest single event",
        large.longestEvent * 1000, qPrintable(large.longestEventWhat),
        large.longestEventCpu * 1000);

    std::printf("\n%-34s %8.2f ms   (target <= 5 ms) %s (%.2f ms on a processor)\n",
        "GUI thread in doSearch, longest", longestStart * 1000,
        longestStart <= 0.005 ? "ok" : "MISSED", longestStartCpu * 1000);

    window->window()->close();
    ApplicationStartup::applicationWillTerminate();
    return 0;
}
