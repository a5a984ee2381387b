// Times a search in a real query window (offscreen, every source, the shared 1,000,000-entry
// generated tree, warm): from the search being triggered to the first row shown and to all rows
// shown, beside trawler-query's first batch and end for the same query; and the longest stall of
// the GUI thread (a 1 ms timer) during a search that finds about 100,000 items.
//
//   bench_querywindow [entries]        default 1000000
//   TRAWLER_BENCH_TREE=folder          where the tree is kept (shared with bench_fssearch)
#include "Dragnet/app/ApplicationStartup.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Platform/Services.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/DefaultMetadataBackend.h"
#include "Platform/metadata/WalkingMetadataBackend.h"
#include "Toolbelt/FoundationExtensions.h"
#include "bench/support/BenchTree.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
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
    double firstRow = -1; // seconds from the trigger
    double allRows = -1;
    double longestStall = 0; // seconds between two ticks of a 1 ms timer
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

// One search typed into the window: the clock starts when the search is triggered (Return).
Figures runWindow(QueryWindowContentController* content, const std::string& word, long expected)
{
    Figures figures;
    const auto& rows = content->resultsOutlineViewVC->displayContent();
    QLabel* progress = content->progressVC->progressText;
    const QString finished = toolbelt::decimalFrom(expected) + QStringLiteral(" items found");

    double lastTick = now();
    QTimer watchdog;
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const double tick = now();
        figures.longestStall = std::max(figures.longestStall, tick - lastTick);
        lastTick = tick;
    });

    content->queryTextFieldsVC->searchInput->setText(QString::fromStdString(word));
    const double start = now();
    lastTick = start;
    watchdog.start();
    auto* timed = static_cast<TimedApplication*>(QCoreApplication::instance());
    timed->longest = 0;
    content->performSearch();
    const double deadline = start + 120;
    while (now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const auto shown = static_cast<long>(rows.size());
        if (shown > 0 && figures.firstRow < 0)
            figures.firstRow = now() - start;
        if (shown >= expected && progress->text() == finished) {
            figures.allRows = now() - start;
            break;
        }
    }
    watchdog.stop();
    figures.longestEvent = timed->longest;
    figures.longestEventCpu = timed->longestCpu;
    figures.longestEventWhat = timed->longestWhat;
    figures.rows = static_cast<long>(rows.size());
    return figures;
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
    const std::string manyWord = wordNearShare(plan, 0.10, ShareCandidates::wordsAndLetters);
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
    QComboBox* locations = content->searchLocationVC->searchLocationPopup;
    locations->addItem(
        QStringLiteral("in tree"), QUrl::fromLocalFile(QString::fromStdString(root)));
    locations->setCurrentIndex(locations->count() - 1);
    // The tree lies below /tmp, a system folder (trawler-query runs with --system alike).
    content->searchLocationVC->searchInsideSystemAndApps = true;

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
    runWindow(content, word, harness.items);
    Figures best;
    for (int i = 0; i < 3; ++i) {
        const Figures run = runWindow(content, word, harness.items);
        if (best.allRows < 0 || (run.allRows >= 0 && run.allRows < best.allRows))
            best = run;
    }
    std::printf("search for \"%s\": %ld rows in the window, %ld items from trawler-query\n",
        word.c_str(), best.rows, harness.items);
    printRatio("first row shown", best.firstRow, harness.firstBatch, 1.2);
    printRatio("all rows shown", best.allRows, harness.finished, 1.5);
    std::printf("%-34s %8.1f ms   (target <= 50 ms) %s\n", "longest GUI-thread stall",
        best.longestStall * 1000, best.longestStall <= 0.050 ? "ok" : "MISSED");
    std::printf("%-34s %8.1f ms   %s (%.1f ms on a processor)\n\n", "  longest single event",
        best.longestEvent * 1000, qPrintable(best.longestEventWhat), best.longestEventCpu * 1000);

    const HarnessRun many = runHarness(root, manyWord, metadataRoot);
    runWindow(content, manyWord, many.items);
    const Figures large = runWindow(content, manyWord, many.items);
    std::printf("search for \"%s\": %ld rows in the window, %ld items from trawler-query\n",
        manyWord.c_str(), large.rows, many.items);
    std::printf("%-34s %8.1f ms   trawler-query end %8.1f ms\n", "all rows shown",
        large.allRows * 1000, many.finished * 1000);
    std::printf("%-34s %8.1f ms   (target <= 50 ms) %s\n", "longest GUI-thread stall",
        large.longestStall * 1000, large.longestStall <= 0.050 ? "ok" : "MISSED");
    std::printf("%-34s %8.1f ms   %s (%.1f ms on a processor)\n", "  longest single event",
        large.longestEvent * 1000, qPrintable(large.longestEventWhat),
        large.longestEventCpu * 1000);

    window->window()->close();
    ApplicationStartup::applicationWillTerminate();
    return 0;
}
