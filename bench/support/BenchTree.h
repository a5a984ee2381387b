#pragma once

// The generated tree the search benchmarks share (kept between runs, remade only when its plan
// changes), and the small helpers they all need around it.

#include "tools/treegen/TreeGenerator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchtree {

inline double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return text;
}

// The text as one shell word.
inline std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// TRAWLER_BENCH_TREE, else $TMPDIR/trawler-bench-fssearch-<entries>.
inline std::string treeFolder(std::uint64_t entries)
{
    if (const char* chosen = std::getenv("TRAWLER_BENCH_TREE"))
        return chosen;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/trawler-bench-fssearch-"
        + std::to_string(entries);
}

// Makes the tree unless a complete one from an earlier run is there (its stamp names the plan).
inline bool ensureTree(const treegen::TreePlan& plan, const std::string& root)
{
    const std::string stamp = root + ".stamp";
    const std::string expected = "entries " + std::to_string(plan.entryCount()) + " seed "
        + std::to_string(plan.options().seed) + "\n";
    std::string found;
    if (std::ifstream in(stamp); in)
        std::getline(in, found, '\0');
    if (found == expected && std::filesystem::is_directory(root))
        return true;
    std::printf("generating %llu entries in %s ...\n",
        static_cast<unsigned long long>(plan.entryCount()), root.c_str());
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove(stamp, ignored);
    std::filesystem::remove_all(root, ignored);
    std::string error;
    if (!plan.write(root, &error)) {
        std::fprintf(stderr, "cannot make the tree: %s\n", error.c_str());
        return false;
    }
    std::ofstream(stamp) << expected;
    return true;
}

// The ASCII vocabulary word whose share of names is nearest to `share` (on a sample of names).
// With `anyText`, single letters and pairs of letters are candidates too, for shares no word has.
inline std::string wordNearShare(const treegen::TreePlan& plan, double share, bool anyText = false)
{
    std::vector<std::string> candidates;
    for (const std::string& word : treegen::TreePlan::vocabulary())
        if (static_cast<unsigned char>(word[0]) < 0x80)
            candidates.push_back(word);
    if (anyText)
        for (char first = 'a'; first <= 'z'; ++first) {
            candidates.push_back(std::string(1, first));
            for (char second = 'a'; second <= 'z'; ++second)
                candidates.push_back(std::string { first, second });
        }
    std::vector<std::size_t> hits(candidates.size());
    std::size_t sampled = 0, index = 0;
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        if (index++ % 50 != 0)
            return;
        ++sampled;
        const std::string name = lowered(entry.name);
        for (std::size_t i = 0; i < candidates.size(); ++i)
            hits[i] += name.find(candidates[i]) != std::string::npos;
    });
    std::size_t best = 0;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double distance
            = std::abs(static_cast<double>(hits[i]) / static_cast<double>(sampled) - share);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return candidates[best];
}

// How many names of the plan hold the word.
inline std::size_t namesHolding(const treegen::TreePlan& plan, const std::string& word)
{
    std::size_t count = 0;
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        count += lowered(entry.name).find(word) != std::string::npos;
    });
    return count;
}

} // namespace benchtree
