// Feeding the results list: 200,000 rows in batches of 1,000, sorted by name with the rows that
// start with the query moved to the top, into a shown list (offscreen). Prints the time until the
// last row is shown against the merge work alone, and the longest stretch the GUI thread was
// blocked, seen by a 1 ms timer on it. Two feeds: batches back to back (the search manager's
// result queue handing on what fast sources found: the most merging and the most displays), and
// one batch every 10 ms (sources that flush on their own timers).
//
// On a busy machine wall times say as much about the other processes as about the list, so the
// processor time of the same work is printed beside them: of the merges alone, and of the longest
// single piece of work the GUI thread did (an event it handled, a display or a repaint).
//
//   bench_outline [rows]     default 200000
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/ResultsContent.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/results/UINodeIconCache.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

using namespace trawler;

namespace {

constexpr std::size_t batchSize = 1'000;
constexpr double ratioTarget = 1.5;
constexpr double stallTarget = 0.016;

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double threadCpu()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// The GUI thread's longest single piece of work: each event it handles, timed in wall and in
// processor time.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    double longestWall = 0;
    double longestCpu = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth > 0)
            return QApplication::notify(receiver, event);
        const double wall = now();
        const double cpu = threadCpu();
        ++depth;
        const bool handled = QApplication::notify(receiver, event);
        --depth;
        longestWall = std::max(longestWall, now() - wall);
        longestCpu = std::max(longestCpu, threadCpu() - cpu);
        return handled;
    }

private:
    int depth = 0;
};

const QStringList searchWords { QStringLiteral("report") };

// Names as a home folder has them, in random order; one in twenty starts with the query.
std::vector<UINodeList> makeBatches(std::size_t total)
{
    static constexpr std::array<const char*, 8> stems { "report ", "Annual report ", "notes_",
        "IMG_", "source file ", "Budget-2024 draft ", "summary ", "data-" };
    static constexpr std::array<const char*, 6> extensions { ".txt", ".pdf", ".jpg", ".cpp", ".md",
        "" };
    std::mt19937 random(20);
    std::vector<UINodeList> batches;
    UINodeList batch;
    for (std::size_t n = 0; n < total; ++n) {
        const std::size_t pick = random();
        const char* stem = pick % 20 == 0 ? stems[0] : stems[1 + pick % 7];
        std::string path = "/home/someone/Projects/p" + std::to_string(pick % 300) + "/" + stem
            + std::to_string(random() % 1'000'000) + extensions[pick % extensions.size()];
        batch.push_back(std::make_shared<UINode>(searchWords, std::move(path), true,
            std::uint64_t(random() % 50'000'000), 1'700'000'000 + std::int64_t(random() % 1000000),
            1'600'000'000));
        if (batch.size() == batchSize) {
            batches.push_back(std::move(batch));
            batch.clear();
        }
    }
    if (!batch.empty())
        batches.push_back(std::move(batch));
    return batches;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// The merge queue's work for the whole feed, on one thread with nothing shown.
Timing mergeAlone(const std::vector<UINodeList>& batches)
{
    const double wall = now();
    const double cpu = threadCpu();
    ResultsContent content;
    DisplayList shown;
    for (const UINodeList& batch : batches) {
        content.merge(batch, { Column::name, false }, true);
        shown = content.display();
    }
    return { now() - wall, threadCpu() - cpu };
}

struct Feed {
    double total = 0; // first batch handed in until the last row shows
    double afterLastBatch = 0; // last batch handed in until the last row shows
    double longestStall = 0; // between two ticks of the 1 ms timer
    double longestEventWall = 0;
    double longestEventCpu = 0;
};

Feed feed(TimedApplication& application, const std::vector<UINodeList>& batches, std::size_t total,
    double pace)
{
    ResultsOutlineViewVC list;
    list.resize(900, 600);
    list.show();
    QCoreApplication::processEvents();
    application.longestWall = application.longestCpu = 0;

    Feed result;
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    double lastTick = now();
    double start = 0;
    std::atomic<double> lastBatch { 0 };
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const double tick = now();
        result.longestStall = std::max(result.longestStall, tick - lastTick);
        lastTick = tick;
        // The rows the list shows (the view is handed them a part at a time as it scrolls).
        if (list.displayContent().size() == total) {
            result.total = tick - start;
            result.afterLastBatch = tick - lastBatch.load();
            loop.quit();
        }
    });
    const auto query = std::make_shared<QueryContainer>();
    query->searchWordStrings = searchWords;
    watchdog.start(1);
    start = now();
    std::thread feeder([&] {
        for (std::size_t at = 0; at < batches.size(); ++at) {
            list.addResults(batches[at], query);
            if (at + 1 == batches.size())
                lastBatch = now();
            else if (pace > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(pace));
        }
    });
    loop.exec();
    feeder.join();
    result.longestEventWall = application.longestWall;
    result.longestEventCpu = application.longestCpu;
    return result;
}

void printStalls(const Feed& feed)
{
    std::printf("                longest GUI stall %5.1f ms (target <= %.0f ms); longest piece of "
                "GUI work %.1f ms, %.1f ms of processor time\n",
        feed.longestStall * 1000, stallTarget * 1000, feed.longestEventWall * 1000,
        feed.longestEventCpu * 1000);
}

double loadAverage()
{
    double load[1] = { 0 };
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PreferencesKeys::startup();
    const std::size_t total = argc > 1 ? std::size_t(std::atol(argv[1])) : 200'000;

    const QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    for (const char* ext : { "txt", "pdf", "jpg", "cpp", "md", "" })
        UINodeIconCache::shared().saveIconToCacheForExtension(icon, ext);
    const std::vector<UINodeList> batches = makeBatches(total);

    Timing merge { 1e9, 1e9 };
    for (int round = 0; round < 3; ++round) {
        const Timing once = mergeAlone(batches);
        merge = { std::min(merge.wall, once.wall), std::min(merge.cpu, once.cpu) };
    }
    std::printf("outline list: %zu rows in %zu batches of %zu, sorted by name, move-to-top on "
                "(load average %.1f on %u processors)\n",
        total, batches.size(), batchSize, loadAverage(), std::thread::hardware_concurrency());
    std::printf("  merge work alone:             %7.1f ms (%.1f ms of processor time)\n",
        merge.wall * 1000, merge.cpu * 1000);

    const Feed burst = feed(application, batches, total, 0);
    std::printf(
        "  back to back: last row shown  %7.1f ms = %.2f x the merge work (target <= %.1f x)\n",
        burst.total * 1000, burst.total / merge.wall, ratioTarget);
    printStalls(burst);

    const Feed paced = feed(application, batches, total, 0.010);
    std::printf("  every 10 ms:  last row shown  %7.1f ms after the last batch\n",
        paced.afterLastBatch * 1000);
    printStalls(paced);
    const bool met = burst.total <= ratioTarget * merge.wall && burst.longestStall <= stallTarget
        && paced.longestStall <= stallTarget;
    std::printf("  targets %s\n", met ? "met" : "missed");
    return 0;
}
