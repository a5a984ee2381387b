// Times a content search (": containing WORD", trawler-query with every source, in a fresh
// process) beside `rg -l -i` and `grep -rli` on the same tree of text files, warm
// (taking turns, the fastest of five rounds) for three words found in about 2 %, 4 % and 19 % of
// the files. Prints each tool's time, the
// files it found (and whether all three found the same ones), trawler's time to its first batch
// and its CPU seconds, and the ratios with their targets: trawler within 1.2 times rg, its first
// batch within a tenth of its whole search.
//
//   bench_content_search [folder]     a tree of text to search instead of the generated one
//   TRAWLER_BENCH_FILES=N             files in the generated tree (default 19324, about 300 MB)
//   TRAWLER_BENCH_NO_INSTALL=1        do not install ripgrep when it is missing
#include "bench/support/BenchTree.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace benchtree;

// Words of the generated text; the last four are not ASCII.
const char* const vocabulary[] = { "alpha", "buffer", "return", "static", "struct", "const", "void",
    "include", "define", "value", "index", "length", "count", "error", "result", "handle", "stream",
    "thread", "signal", "queue", "window", "render", "parse", "token", "header", "reader", "writer",
    "config", "option", "cache", "entry", "table", "string", "number", "vector", "class", "public",
    "private", "function", "module", "caf\xC3\xA9", "na\xC3\xAFve", "\xC3\xBC" /**/ "ber",
    "stra\xC3\x9F" /**/ "e" };
constexpr int asciiWords = 40;

struct Planted {
    const char* word;
    double share; // of the files
};
// Shares as in a large tree of C sources: a word in many files, one in a few, one in fewer.
const Planted planted[] = { { "socket", 0.043 }, { "deprecated", 0.185 }, { "mutex", 0.017 } };

// Text files of 1-31 KiB in folders two levels deep, 25 or so to a folder; a few have names
// without a dot (the kind comes from their bytes); the planted words are written in three cases.
bool generate(const std::string& root, int files)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, int(std::size(vocabulary)) - 1);
    std::uniform_int_distribution<int> length(1024, 31 * 1024);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const char* const suffixes[] = { ".c", ".h", ".txt", ".md", ".py" };
    const char* const bare[] = { "README", "Makefile", "LICENSE", "notes" };
    for (int i = 0; i < files; ++i) {
        const std::string folder
            = root + "/p" + std::to_string(i % 19) + "/m" + std::to_string(i / 19 % 41);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::string name;
        if (i % 37 == 0)
            name = bare[(i / 37) % 4] + std::string("_") + std::to_string(i);
        else if (i % 41 == 0)
            name = std::to_string(0x9e3779b97f4a7c15ull * unsigned(i));
        else
            name = vocabulary[pick(random) % asciiWords] + std::string("_") + std::to_string(i)
                + suffixes[i % 5];
        std::string text;
        const int size = length(random);
        while (int(text.size()) < size) {
            // One word in sixty is not ASCII, as in sources with a few names and comments.
            const int word
                = random() % 60 == 0 ? asciiWords + pick(random) % 4 : pick(random) % asciiWords;
            text += vocabulary[word];
            text += random() % 11 == 0 ? '\n' : ' ';
        }
        for (const Planted& word : planted) {
            if (chance(random) >= word.share)
                continue;
            std::string written = word.word;
            if (i % 3 == 1)
                written[0] = char(written[0] - 'a' + 'A');
            else if (i % 3 == 2)
                std::transform(written.begin(), written.end(), written.begin(),
                    [](char c) { return char(c - 'a' + 'A'); });
            const std::size_t at = text.size() * std::size_t(random() % 100) / 100;
            text.insert(text.find(' ', at) == std::string::npos ? text.size() : text.find(' ', at),
                " " + written + " ");
        }
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out << text;
        if (!out)
            return false;
    }
    return true;
}

bool ensureCorpus(const std::string& root, int files)
{
    const std::string stamp = root + ".stamp";
    const std::string expected = "content files " + std::to_string(files) + " v3\n";
    std::string found;
    if (std::ifstream in(stamp); in)
        std::getline(in, found, '\0');
    if (found == expected && std::filesystem::is_directory(root))
        return true;
    std::printf("generating %d text files in %s ...\n", files, root.c_str());
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!generate(root, files))
        return false;
    std::ofstream(stamp) << expected;
    return true;
}

double childrenCpuSeconds()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double seconds = -1; // to the end
    double firstBatch = -1;
    double cpuSeconds = -1;
    std::set<std::string> files;
};

// Runs a command, taking every line it prints as a found file.
Run runCommand(const std::string& command, std::map<std::string, std::string>* summary = nullptr)
{
    Run run;
    const double cpuBefore = childrenCpuSeconds();
    const double start = now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::string line;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        line += buffer;
        if (line.empty() || line.back() != '\n')
            continue;
        line.pop_back();
        if (summary && line.starts_with("summary:")) {
            std::istringstream fields(line.substr(8));
            std::string field;
            while (fields >> field) {
                const auto equals = field.find('=');
                if (equals != std::string::npos)
                    (*summary)[field.substr(0, equals)] = field.substr(equals + 1);
            }
        } else if (!line.empty()) {
            run.files.insert(line.starts_with("./") ? line.substr(2) : line);
        }
        line.clear();
    }
    ::pclose(pipe);
    run.seconds = now() - start;
    run.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    return run;
}

// trawler-query with every source, its home a scratch folder, the metadata queries walking the
// tree in place of the whole computer; its own summary gives the times from the search's start.
Run runTrawler(const std::string& root, const std::string& word, const std::string& home)
{
    const std::string command = "env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="
        + benchtree::quoted(home) + " " + std::string(TRAWLER_QUERY_PATH)
        + " --system --metadata-root " + benchtree::quoted(root) + " --location "
        + benchtree::quoted(root) + " " + benchtree::quoted(": containing " + word) + " 2>&1";
    std::map<std::string, std::string> summary;
    Run run = runCommand(command, &summary);
    const auto number = [&](const char* key) {
        const std::string& text = summary[key];
        return text.empty() || text == "-" ? -1.0 : std::atof(text.c_str());
    };
    run.seconds = number("finished_ms") / 1000.0;
    run.firstBatch = number("first_batch_ms") / 1000.0;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    installTools({ "rg" }, "ripgrep");
    std::string root;
    if (argc > 1) {
        root = std::filesystem::absolute(argv[1]).lexically_normal().string();
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
    } else {
        const char* count = std::getenv("TRAWLER_BENCH_FILES");
        const int files = count ? std::atoi(count) : 19324;
        if (files < 100) {
            std::fprintf(stderr, "TRAWLER_BENCH_FILES: at least 100\n");
            return 2;
        }
        root = treeFolder(std::uint64_t(files), "content");
        if (!ensureCorpus(root, files))
            return 1;
    }
    const std::string home = treeFolder(0, "content-home");
    std::filesystem::create_directories(home);
    std::printf("tree: %s\n", root.c_str());

    // Warm the page cache and the harness's start-up.
    runCommand("grep -rli zqxjkv " + benchtree::quoted(root) + " 2>/dev/null");
    runTrawler(root, "zqxjkv", home);

    bool allMet = true;
    constexpr int rounds = 5;
    for (const Planted& word : planted) {
        // The contenders take turns, so that a change in the machine's load falls on all alike;
        // the fastest round of each counts.
        Run trawler, rg, grep;
        const auto keepFaster = [](Run& best, Run next) {
            if (next.seconds >= 0 && (best.seconds < 0 || next.seconds < best.seconds))
                best = std::move(next);
        };
        for (int round = 0; round < rounds; ++round) {
            keepFaster(trawler, runTrawler(root, word.word, home));
            if (haveTool("rg"))
                keepFaster(rg,
                    runCommand(
                        "cd " + benchtree::quoted(root) + " && rg -l -i " + word.word + " ."));
            keepFaster(grep,
                runCommand("cd " + benchtree::quoted(root) + " && grep -rli "
                    + std::string(word.word) + " . 2>/dev/null"));
        }
        std::set<std::string> trawlerFiles;
        for (const std::string& path : trawler.files)
            trawlerFiles.insert(path.starts_with(root + "/") ? path.substr(root.size() + 1) : path);

        std::printf("\n\": containing %s\"%28s %9s %8s %10s\n", word.word, "end (s)", "CPU (s)",
            "files", "1st batch");
        std::printf("%-44s %9.3f %8.2f %8zu %7.1f ms\n", "trawler-query (every source)",
            trawler.seconds, trawler.cpuSeconds, trawlerFiles.size(), trawler.firstBatch * 1000);
        if (rg.seconds >= 0)
            std::printf(
                "%-44s %9.3f %8.2f %8zu\n", "rg -l -i", rg.seconds, rg.cpuSeconds, rg.files.size());
        else
            std::printf("%-44s not installed\n", "rg -l -i");
        std::printf("%-44s %9.3f %8.2f %8zu\n", "grep -rli", grep.seconds, grep.cpuSeconds,
            grep.files.size());
        const bool same = trawlerFiles == grep.files && (rg.seconds < 0 || rg.files == grep.files);
        std::printf("the same files from all: %s\n", same ? "yes" : "NO");
        if (trawler.seconds <= 0)
            return 1;
        if (rg.seconds > 0) {
            const double ratio = trawler.seconds / rg.seconds;
            std::printf("trawler / rg:                %6.2f   (target: <= 1.20)\n", ratio);
            allMet = allMet && ratio <= 1.2;
        }
        std::printf("trawler / grep:              %6.2f\n", trawler.seconds / grep.seconds);
        const double share = trawler.firstBatch / trawler.seconds;
        std::printf("first batch / whole search:  %6.2f   (target: <= 0.10)\n", share);
        allMet = allMet && share <= 0.10 && same;
    }
    std::printf("\n%s\n", allMet ? "all targets met" : "some targets missed");
    return 0;
}
