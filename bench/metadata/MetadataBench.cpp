// Times the embedded metadata backend on a generated tree: a name predicate, a recent-files
// predicate and a content predicate for a rare word, with `grep -rl` and `rg -l` over the same
// files beside the content case. Prints the times and the ratios.
//
//   bench_metadata [folder]        a folder of text to search (default: generated corpus)
//   TRAWLER_BENCH_FILES=N          files in the generated corpus (default 20000)
#include "Platform/Services.h"
#include "Platform/dispatch/Clock.h"
#include "Platform/dispatch/MainQueue.h"
#include "Platform/dispatch/Semaphore.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/metadata/MetadataQuery.h"
#include "Platform/metadata/WalkingMetadataBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

// The main queue of a program without an event loop: blocks run in order on one thread.
class ThreadMainQueue final : public platform::MainQueue {
public:
    // Each block goes to the single queue below, so blocks run one after another in the order they
    // were handed in, as on a real main thread.
    void async(std::function<void()> block) override { queue_.async(std::move(block)); }
    void asyncAfter(double seconds, std::function<void()> block) override
    {
        // Re-walks are not measured; far-off blocks are dropped.
        if (seconds <= 0)
            queue_.async(std::move(block));
    }
    // True only for code running in a block of the queue. The thread that runs main() is not the
    // main thread here, so it can block in runQuery while the queue goes on working.
    bool isMainThread() const override { return queue_.isCurrent(); }

private:
    platform::SerialQueue queue_ { "bench main" };
};

// Seconds on a clock that never steps back. The value has no meaning alone; only the difference of
// two calls does.
double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// None of these contains the rare word, so in generated files it occurs only where generate()
// inserts it. File names draw on the same list, which gives the name predicate its "tango"
// matches, about one file in 34.
const char* const words[] = { "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
    "hotel", "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec",
    "romeo", "sierra", "tango", "uniform", "victor", "whiskey", "xray", "yankee", "zulu",
    "function", "return", "static", "struct", "const", "void", "include", "define" };
constexpr const char* rareWord = "quuxzeppelin";

// Text files of 2-16 KiB in a tree three levels deep; one file in 2,000 holds the rare word.
void generate(const std::string& root, int files)
{
    // The fixed seed repeats the same names, sizes and text on each run with the same standard
    // library, so runs can be compared.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    std::uniform_int_distribution<int> length(2048, 16384);
    for (int i = 0; i < files; ++i) {
        // 17, 131 and 7 share no factor, so the first 15,589 files each get a folder of their own
        // and later ones share. File 1000 lands in d14/e83/f6.
        const std::string folder = root + "/d" + std::to_string(i % 17) + "/e"
            + std::to_string(i % 131) + "/f" + std::to_string(i % 7);
        std::filesystem::create_directories(folder);
        const char* suffix = i % 3 == 0 ? ".c" : (i % 3 == 1 ? ".h" : ".txt");
        std::ofstream out(folder + "/" + words[pick(random)] + "_" + std::to_string(i) + suffix);
        std::string text;
        const int size = length(random);
        while (int(text.size()) < size) {
            text += words[pick(random)];
            text += (random() % 9 == 0) ? '\n' : ' ';
        }
        // Hits are files 1000, 3000, 5000 and so on: 10 of the default 20,000, and none if there
        // are 1,000 files or fewer. The spaces keep the word whole even where the middle of the
        // text falls inside another word.
        if (i % 2000 == 1000)
            text.insert(text.size() / 2, std::string(" ") + rareWord + " ");
        out << text;
    }
}

struct Timed {
    double seconds;
    std::size_t found;
};

// Turns an asynchronous search into a timed call: the semaphore holds this thread until the report
// that ends gathering arrives. A predicate that cannot be parsed ends the program with status 2.
Timed runQuery(const std::shared_ptr<platform::WalkingMetadataBackend>& backend,
    const std::string& root, const std::string& predicateText)
{
    const auto predicate = platform::Predicate::fromFormat(predicateText);
    if (!predicate) {
        std::fprintf(stderr, "refused: %s\n", predicateText.c_str());
        std::exit(2);
    }
    platform::Semaphore done(0);
    std::size_t found = 0;
    const double start = now();
    // The callback refers to locals of this function, so the function must not return before the
    // wait below is over.
    auto search = backend->start(*predicate, { root }, [&](platform::MetadataReport report) {
        if (report.gatheringFinished) {
            // Stored before the signal, so the waiting thread reads the final count.
            found = report.items.size();
            done.signal();
        }
    });
    done.wait();
    // Taken before stop(), so that ending the search is not part of the time.
    const double seconds = now() - start;
    search->stop();
    return { seconds, found };
}

// Runs a shell command and counts its output lines, which with -l is one per matching file. A time
// of -1 marks a command that failed or found nothing.
Timed runTool(const std::string& command)
{
    const double start = now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return { -1, 0 };
    std::size_t lines = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        ++lines;
    // Waits for the command to exit, so the time returned below covers its whole run.
    const int status = ::pclose(pipe);
    // grep also exits with a non-zero status when it merely could not read some file, so a failure
    // counts only if nothing was printed.
    if (status != 0 && lines == 0)
        return { -1, 0 };
    return { now() - start, lines };
}

bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    std::string root;
    if (argc > 1) {
        root = argv[1];
    } else {
        const char* count = std::getenv("TRAWLER_BENCH_FILES");
        const int files = count ? std::atoi(count) : 20000;
        root = scratch.path().toStdString() + "/corpus";
        std::printf("generating %d text files in %s ...\n", files, root.c_str());
        generate(root, files);
    }

    platform::Services replacement;
    replacement.mainQueue = std::make_shared<ThreadMainQueue>();
    platform::ScopedServices scoped(replacement);
    auto backend = platform::WalkingMetadataBackend::make({});

    // The predicate's dates count from 2001, not 1970, hence the shift. Taking off 86,400 seconds
    // asks for the last day, which takes in a corpus generated by this run.
    const double since2001 = platform::SystemClock().wallTime() - platform::secondsFrom1970To2001;
    const std::string recent = "kMDItemFSCreationDate >= " + std::to_string(since2001 - 86400.0);
    const std::string name = R"(kMDItemFSName like[cd] "*tango*")";
    const std::string content = std::string("kMDItemTextContent like[cd] \"") + rareWord + "\"";
    const std::string quoted = "'" + root + "'";

    // Warm the page cache once so that every contender reads from memory.
    runTool("grep -rl " + std::string(rareWord) + " " + quoted);

    const Timed byName = runQuery(backend, root, name);
    const Timed byDate = runQuery(backend, root, recent);
    const Timed byContent = runQuery(backend, root, content);
    std::printf("%-34s %8.3f s  %zu found\n", "name predicate", byName.seconds, byName.found);
    std::printf(
        "%-34s %8.3f s  %zu found\n", "recent-files predicate", byDate.seconds, byDate.found);
    std::printf("%-34s %8.3f s  %zu found\n", "content predicate (like[cd])", byContent.seconds,
        byContent.found);

    const Timed grep = runTool("grep -rl " + std::string(rareWord) + " " + quoted);
    // Ignoring case brings grep closer to the work of like[cd], which ignores case and accents.
    const Timed grepFolded = runTool("grep -rli " + std::string(rareWord) + " " + quoted);
    std::printf("%-34s %8.3f s  %zu found\n", "grep -rl", grep.seconds, grep.found);
    std::printf("%-34s %8.3f s  %zu found\n", "grep -rli", grepFolded.seconds, grepFolded.found);
    if (haveTool("rg")) {
        // By default rg skips hidden, ignored and binary files, so in a folder given by the user
        // it may find fewer files than grep.
        const Timed rg = runTool("rg -l " + std::string(rareWord) + " " + quoted);
        std::printf("%-34s %8.3f s  %zu found\n", "rg -l", rg.seconds, rg.found);
        std::printf("ratio content / rg -l:      %6.2f\n", byContent.seconds / rg.seconds);
    } else {
        std::printf("rg not installed (apt-get install ripgrep): skipped\n");
    }
    // Below 1 the backend was faster: 0.30 s against 0.40 s prints 0.75.
    std::printf("ratio content / grep -rl:   %6.2f   (target: <= 1.00)\n",
        byContent.seconds / grep.seconds);
    std::printf("ratio content / grep -rli:  %6.2f\n", byContent.seconds / grepFolded.seconds);
    return 0;
}
