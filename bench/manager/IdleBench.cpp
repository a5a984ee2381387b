// Measures a search at rest. The process sets up searching as the application does (its disk
// catalog with the file-event journal, the metadata walk over the home folder, here a temporary
// one holding generated trees), idles, runs a search in the home folder and keeps it, as the
// window keeps its last search, for a minute; then replaces it with a search that finds nothing.
// A name search and a content search are measured in turn. Prints the CPU seconds and the
// resident memory at idle, for the search, over the minute after it, and after it was replaced.
// All the while another program writes 1,000 files a second outside the home folder, on the same
// file system, as a build or a download would: a program at rest pays nothing for it.
//
//   bench_manager_idle [entries] [seconds] [repeats]
//                                            default 1000000 entries, 60 s of rest, and 5
//                                            content searches in a row after the two measured
//   TRAWLER_BENCH_HOME=folder                the home folder, kept between runs and shared with
//                                            bench_manager (default $TMPDIR/trawler-bench-home-<n>)
//   TRAWLER_BENCH_WRITES=N                   files the other program writes a second (default
//                                            1000; 0: no writer)
#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/commands/SearchStartup.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "Dragnet/store/SearchManagerDelegate.h"
#include "Platform/Services.h"
#include "Platform/dispatch/BackgroundPriority.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/DefaultMetadataBackend.h"
#include "Platform/metadata/WalkingMetadataBackend.h"
#include "bench/support/BenchTree.h"
#include "bench/support/EventLoop.h"
#include "tools/treegen/TreeGenerator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace benchtree;

double cpuSeconds()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMebibytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class Delegate final : public trawler::SearchManagerDelegate {
public:
    void searchManagerIsBeginingSearches(const trawler::QueryContainerPtr&) override { }
    void searchManagerFoundItems(std::vector<trawler::SearchResult>, std::int64_t total,
        const trawler::QueryContainerPtr&) override
    {
        items = total;
    }
    void searchManagerHasFinishedAllSearches(const trawler::QueryContainerPtr&) override
    {
        finished = true;
    }
    void searchErrorOccured(std::int32_t, const std::string&) override { }
    void searchInvalidQuery() override { }
    std::atomic<std::int64_t> items { 0 };
    std::atomic<bool> finished { false };
};

// Runs the event loop (the main queue) for `seconds`.
void rest(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The calling thread's time on a CPU and time spent runnable but waiting for one (seconds), as the
// scheduler counts them.
struct ThreadTimes {
    double running = 0;
    double waitingForCpu = 0;
};

ThreadTimes threadTimes()
{
    unsigned long long running = 0, waiting = 0;
    std::ifstream("/proc/thread-self/schedstat") >> running >> waiting;
    return { double(running) / 1e9, double(waiting) / 1e9 };
}

struct Search {
    std::shared_ptr<trawler::SearchManager> manager;
    std::shared_ptr<Delegate> delegate;
    double seconds = -1;
    double longestWait = 0; // the main thread's longest delay of a 5 ms timer, in seconds
    // Over the longest delay: how much of it the main thread ran, and how much it was ready but
    // had no CPU; the rest it was blocked (a lock, a page fault's I/O).
    ThreadTimes duringLongestWait;
    int delaysOver30ms = 0;
    ThreadTimes mainThread; // over the whole search
};

// Starts a search and runs the event loop until it has finished (at most `limit` seconds).
Search search(const QString& text, const std::string& location, double limit = 300)
{
    Search made;
    made.delegate = std::make_shared<Delegate>();
    made.manager = trawler::SearchManager::make(made.delegate, trawler::SystemItems::included);
    const auto query = std::make_shared<const trawler::QueryContainer>(text,
        trawler::SearchLocation(
            trawler::SearchLocationType::singleLocation(location), { location }));
    // An event-loop probe: how late a 5 ms timer fires while the walkers run.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    double last = now();
    ThreadTimes lastTimes = threadTimes();
    const ThreadTimes first = lastTimes;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double at = now();
        const ThreadTimes times = threadTimes();
        const double wait = at - last - 0.005;
        if (wait > 0.030)
            ++made.delaysOver30ms;
        if (wait > made.longestWait) {
            made.longestWait = wait;
            made.duringLongestWait = { times.running - lastTimes.running,
                times.waitingForCpu - lastTimes.waitingForCpu };
        }
        last = at;
        lastTimes = times;
    });
    probe.start();
    const double start = now();
    made.manager->searchFor(query);
    benchloop::runEventsUntil([&] { return made.delegate->finished.load(); }, limit);
    probe.stop();
    const ThreadTimes end = threadTimes();
    made.mainThread = { end.running - first.running, end.waitingForCpu - first.waitingForCpu };
    if (made.delegate->finished)
        made.seconds = now() - start;
    return made;
}

// The results cache's database: what it keeps by design of every search (MiB).
double cacheMebibytes()
{
    const auto db = trawler::ResultsSQLCache::shared()->openInMemory();
    if (!db)
        return -1;
    const auto number = [&](const char* pragma) -> double {
        const auto result = db->query(pragma);
        if (result.rows.empty() || result.rows.front().size() == 0)
            return -1;
        const auto value = result.rows.front().begin()->second.integer();
        return value ? double(*value) : -1;
    };
    return number("pragma page_count") * number("pragma page_size") / (1024.0 * 1024.0);
}

// The resident memory that is the process's own (anonymous: heap, stacks) and that is pages of
// mapped files (libraries, the MIME database), which the kernel can drop and read again (MiB).
struct Resident {
    double anonymous = 0;
    double files = 0;
};

Resident resident()
{
    Resident made;
    std::ifstream status("/proc/self/status");
    std::string key;
    double kibibytes = 0;
    while (status >> key) {
        if (key == "RssAnon:" && status >> kibibytes)
            made.anonymous = kibibytes / 1024.0;
        else if (key == "RssFile:" && status >> kibibytes)
            made.files = kibibytes / 1024.0;
    }
    return made;
}

// What the allocator hands out now and what it holds free (MiB, every arena, mapped blocks
// counted as in use): resident memory beyond the two is neither.
struct Heap {
    double inUse = 0;
    double heldFree = 0;
};

Heap heap()
{
    const struct mallinfo2 info = ::mallinfo2();
    return { double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0),
        double(info.fordblks) / (1024.0 * 1024.0) };
}

// The allocator's arenas: one per thread that allocated while the others were busy, kept for
// the life of the process.
int arenaCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = ::open_memstream(&text, &size);
    if (!stream)
        return -1;
    ::malloc_info(0, stream);
    std::fclose(stream);
    const std::string info(text, size);
    std::free(text);
    int count = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos;
         at = info.find("<heap nr=", at + 1))
        ++count;
    return count;
}

// Another program that writes `perSecond` files a second into `folder` (keeping the last
// thousand), in ticks of 10 ms, until it is killed or this process ends. Forked before any thread
// starts; the child makes system calls only.
pid_t startWriter(const std::string& folder, int perSecond)
{
    std::filesystem::create_directories(folder);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int perTick = std::max(1, perSecond / 100);
    struct timespec next { };
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    char name[32];
    for (unsigned long written = 0;; written += perTick) {
        for (int i = 0; i < perTick; ++i) {
            std::snprintf(name, sizeof name, "f%lu", (written + i) % 1000);
            const int fd
                = ::openat(directory, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                [[maybe_unused]] const auto ignored = ::write(fd, name, std::strlen(name));
                ::close(fd);
            }
        }
        next.tv_nsec += 10'000'000;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

void row(const char* what, double cpu, double rss, const char* note = "")
{
    std::printf("%-44s %9.2f %10.1f  %s\n", what, cpu, rss, note);
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t entries = 1000000;
    double restSeconds = 60;
    if (argc > 1)
        entries = std::strtoull(argv[1], nullptr, 10);
    if (argc > 2)
        restSeconds = std::atof(argv[2]);
    int repeats = 5;
    if (argc > 3)
        repeats = std::atoi(argv[3]);
    if (entries < 1000 || restSeconds <= 0 || repeats < 0) {
        std::fprintf(
            stderr, "usage: bench_manager_idle [entries >= 1000] [seconds > 0] [repeats >= 0]\n");
        return 2;
    }
    std::string home;
    if (const char* chosen = std::getenv("TRAWLER_BENCH_HOME"))
        home = chosen;
    else
        home = treeFolder(entries, "home");
    const auto plan = treegen::TreePlan::make({ .entries = entries, .seed = 1 });
    const auto otherPlan = treegen::TreePlan::make({ .entries = entries / 2, .seed = 2 });
    const std::string root = home + "/Documents/tree";
    std::filesystem::create_directories(home + "/Documents");
    if (!ensureTree(plan, root) || !ensureTree(otherPlan, home + "/Archive"))
        return 1;
    const std::string word = wordNearShare(plan, 0.01);
    const char* writes = std::getenv("TRAWLER_BENCH_WRITES");
    const int perSecond = writes ? std::atoi(writes) : 1000;
    const std::string elsewhere = home + "-elsewhere";
    const pid_t writer = perSecond > 0 ? startWriter(elsewhere, perSecond) : 0;

    // The process's home is the generated one: its settings, caches and journal live there.
    ::setenv("HOME", home.c_str(), 1);
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME" })
        ::unsetenv(variable);
    QCoreApplication app(argc, argv);
    platform::Services replacement;
    replacement.defaults
        = std::make_shared<platform::UserDefaults>(QStringLiteral(TRAWLER_BUNDLE_ID), true);
    platform::WalkingMetadataBackend::Options walk;
    walk.localComputerRoots = [home] { return std::vector<std::string> { home }; };
    replacement.metadataBackend = std::make_shared<platform::DefaultMetadataBackend>(
        std::vector<std::shared_ptr<platform::MetadataBackend>> {
            platform::ApplicationMetadataBackend::make({}),
            platform::WalkingMetadataBackend::make(std::move(walk)) });
    platform::ScopedServices services(std::move(replacement));
    trawler::SearchStartup::Options startup;
    startup.waitForApplications = true;
    trawler::SearchStartup::startup(startup);
    trawler::SearchManager::setSearchInsideSystemAndAppsSetting(true);

    std::printf("home: %s, tree: %s (%llu entries), rest: %.0f s\n", home.c_str(), root.c_str(),
        static_cast<unsigned long long>(plan.entryCount()), restSeconds);
    if (writer > 0)
        std::printf(
            "another program writes %d files a second in %s\n", perSecond, elsewhere.c_str());
    std::printf("\n");
    // At rest a program uses next to nothing: a tenth of a CPU second a minute.
    const double restTarget = 0.1 * restSeconds / 60.0;
    // Let the start-up settle (the journal sets its watches on a thread of its own).
    rest(10);
    std::printf("%-44s %9s %10s\n", "", "CPU (s)", "RSS (MiB)");
    double cpu = cpuSeconds();
    rest(restSeconds);
    const double idleCpu = cpuSeconds() - cpu;
    const double idleRss = residentMebibytes();
    char text[100];
    char note[120];
    std::snprintf(text, sizeof text, "idle, %.0f s", restSeconds);
    const Heap idleHeap = heap();
    const Resident idleParts = resident();
    std::snprintf(note, sizeof note,
        "(target: < %.2f) anonymous %.1f, files %.1f; allocated %.1f, free %.1f", restTarget,
        idleParts.anonymous, idleParts.files, idleHeap.inUse, idleHeap.heldFree);
    row(text, idleCpu, idleRss, note);

    const QString typedWord = QString::fromStdString(word);
    for (const QString& typed : { typedWord, QStringLiteral(": containing ") + typedWord }) {
        std::printf("\n\"%s\" in the tree\n", qPrintable(typed));
        cpu = cpuSeconds();
        Search running = search(typed, root);
        std::snprintf(text, sizeof text, "the search (%.2f s, %lld items)", running.seconds,
            static_cast<long long>(running.delegate->items.load()));
        row(running.seconds < 0 ? "the search (did not end)" : text, cpuSeconds() - cpu,
            residentMebibytes());
        std::printf("longest main-thread delay during it: %.1f ms  (target: <= 30)\n",
            running.longestWait * 1000);
        std::printf("  of it: running %.1f ms, waiting for a CPU %.1f ms, blocked %.1f ms; "
                    "%d delays over 30 ms\n",
            running.duringLongestWait.running * 1000,
            running.duringLongestWait.waitingForCpu * 1000,
            std::max(0.0,
                (running.longestWait + 0.005 - running.duringLongestWait.running
                    - running.duringLongestWait.waitingForCpu)
                    * 1000),
            running.delaysOver30ms);
        std::printf("  main thread over the search: running %.2f s, waiting for a CPU %.2f s\n",
            running.mainThread.running, running.mainThread.waitingForCpu);
        cpu = cpuSeconds();
        rest(restSeconds);
        const double restCpu = cpuSeconds() - cpu;
        std::snprintf(text, sizeof text, "%.0f s after it, the search kept", restSeconds);
        std::snprintf(note, sizeof note, "(target: < %.2f, as at idle)", restTarget);
        row(text, restCpu, residentMebibytes(), note);

        // The window replaces it with the next search.
        running.manager->stop();
        running = {};
        Search next = search(QStringLiteral("zqxjkv"), root);
        cpu = cpuSeconds();
        rest(10);
        std::snprintf(note, sizeof note, "(target: RSS within 5 MiB of idle, %.1f)", idleRss);
        row("10 s after it was replaced", cpuSeconds() - cpu, residentMebibytes(), note);
        next.manager->stop();
        // What is left: the cache keeps every item it was given, the allocator what it was not
        // asked to give back.
        platform::returnFreedMemoryToSystem();
        rest(2);
        const Heap held = heap();
        const Resident parts = resident();
        std::printf("results cache: %.1f MiB; RSS once the allocator gave back what it could: "
                    "%.1f MiB (anonymous %.1f, files %.1f; allocated %.1f MiB, free in the heap "
                    "%.1f MiB)\n",
            cacheMebibytes(), residentMebibytes(), parts.anonymous, parts.files, held.inUse,
            held.heldFree);
    }

    // Memory a search keeps after it ended, the allocator's free pages given back, should not
    // grow from one search to the next beyond what the results cache adds.
    if (repeats > 0)
        std::printf(
            "\n%d content searches in a row, each replaced and followed by a trim\n", repeats);
    const QString content = QStringLiteral(": containing ") + typedWord;
    double firstRss = -1, firstCache = -1;
    for (int i = 0; i < repeats; ++i) {
        cpu = cpuSeconds();
        Search running = search(content, root);
        running.manager->stop();
        running = {};
        Search next = search(QStringLiteral("zqxjkv"), root);
        next.manager->stop();
        next = {};
        rest(2);
        platform::returnFreedMemoryToSystem();
        rest(2);
        const double rss = residentMebibytes();
        const double cache = cacheMebibytes();
        if (i == 0) {
            firstRss = rss;
            firstCache = cache;
        }
        const Heap held = heap();
        std::snprintf(text, sizeof text, "search %d, trimmed (cache %.1f MiB)", i + 1, cache);
        const Resident parts = resident();
        std::snprintf(note, sizeof note,
            "anonymous %.1f, files %.1f; allocated %.1f, free %.1f; %d arenas", parts.anonymous,
            parts.files, held.inUse, held.heldFree, arenaCount());
        row(text, cpuSeconds() - cpu, rss, note);
    }
    if (repeats > 1)
        std::printf("growth per search after the first: %.2f MiB, of it the cache %.2f MiB "
                    "(target: the cache's share only)\n",
            (residentMebibytes() - firstRss) / (repeats - 1),
            (cacheMebibytes() - firstCache) / (repeats - 1));
    if (writer > 0)
        ::kill(writer, SIGTERM);
    return 0;
}
