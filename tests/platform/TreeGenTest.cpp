/*
 * Checks that the trees planned by TreePlan::make are repeatable, well formed and written to disk
 * as planned. A plan is made from an entry count, a seed and at times a depth limit, and entriesOf
 * flattens it through forEachEntry into a list that keeps the order of the plan. That order is
 * part of what is tested: a folder has to come before anything inside it. The last test writes a
 * plan into a temporary folder and matches what it finds there with the plan by relative path.
 */
#include "tools/treegen/TreeGenerator.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using treegen::PlannedEntry;
using treegen::TreeOptions;
using treegen::TreePlan;

std::vector<PlannedEntry> entriesOf(const TreePlan& plan)
{
    std::vector<PlannedEntry> entries;
    plan.forEachEntry([&](const PlannedEntry& entry) { entries.push_back(entry); });
    return entries;
}

// "a/b/c.txt" gives "a/b"; a name without a slash gives the empty string, which stands for the
// root.
std::string parentOf(const std::string& relativePath)
{
    const auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
}

TEST(TreeGen, SameSeedSameTreeOtherSeedOtherTree)
{
    const auto a = entriesOf(TreePlan::make({ .entries = 3000, .seed = 5 }));
    const auto b = entriesOf(TreePlan::make({ .entries = 3000, .seed = 5 }));
    const auto c = entriesOf(TreePlan::make({ .entries = 3000, .seed = 6 }));
    // The loop uses the indices of a on b, so unequal sizes have to stop the test here.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].relativePath, b[i].relativePath);
        EXPECT_EQ(a[i].size, b[i].size);
        EXPECT_EQ(a[i].modTime, b[i].modTime);
    }
    std::set<std::string> pathsA, pathsC;
    for (const auto& e : a)
        pathsA.insert(e.relativePath);
    for (const auto& e : c)
        pathsC.insert(e.relativePath);
    EXPECT_NE(pathsA, pathsC);
}

TEST(TreeGen, PlanKeepsItsShape)
{
    for (std::uint64_t entries : { 1ull, 7ull, 500ull, 60000ull }) {
        SCOPED_TRACE(entries);
        const auto plan = TreePlan::make({ .entries = entries, .seed = 11 });
        const auto all = entriesOf(plan);
        ASSERT_EQ(all.size(), entries);

        std::set<std::string> paths;
        // The root is never listed as an entry, so it is put in by hand; otherwise the top-level
        // entries would fail the parent check.
        std::set<std::string> folders { "" };
        std::map<std::string, unsigned> filesPerFolder;
        std::set<std::string> extensionsSeen;
        unsigned deepest = 0, nonEmpty = 0, nonAscii = 0;
        for (const auto& e : all) {
            EXPECT_TRUE(paths.insert(e.relativePath).second) << "duplicate " << e.relativePath;
            // The set holds only folders already visited, so a parent that is listed later fails
            // just like one that is absent.
            EXPECT_TRUE(folders.count(parentOf(e.relativePath))) << "parent after child";
            EXPECT_LE(e.depth, 12u);
            deepest = std::max(deepest, e.depth);
            if (e.isDirectory) {
                folders.insert(e.relativePath);
                continue;
            }
            ++filesPerFolder[parentOf(e.relativePath)];
            const auto dot = e.name.rfind('.');
            // Without a dot, npos + 1 would wrap to 0 and the whole name would count as an
            // extension.
            ASSERT_NE(dot, std::string::npos);
            extensionsSeen.insert(e.name.substr(dot + 1));
            EXPECT_LE(e.size, 4096u);
            nonEmpty += e.size > 0;
            // Where char is signed, the byte 0xC3 is -61 and would never reach 0x80, hence the
            // cast.
            nonAscii += std::any_of(e.name.begin(), e.name.end(),
                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        }
        EXPECT_EQ(deepest, plan.deepestLevel());
        if (entries < 60000)
            continue;
        // Only the folders filled last may hold fewer than five files.
        unsigned small = 0;
        for (const auto& [folder, count] : filesPerFolder) {
            EXPECT_LE(count, 40u);
            small += count < 5;
        }
        EXPECT_LE(small, 1u);
        // A folder becomes a key only through a file directly inside it, so equal sizes mean that
        // no folder, the root included, holds subfolders alone.
        EXPECT_EQ(filesPerFolder.size(), folders.size()) << "an empty folder";
        EXPECT_EQ(extensionsSeen.size(), 16u);
        // For 60000 entries this means more than 3000 and fewer than 12000 files with content.
        EXPECT_GT(nonEmpty, entries / 20);
        EXPECT_LT(nonEmpty, entries / 5);
        EXPECT_GT(nonAscii, 0u);
        EXPECT_GE(deepest, 7u);
    }
}

TEST(TreeGen, DeepTreeStopsAtTheDepthLimit)
{
    // Equality shows two things at once: the tree grows down to the limit and does not pass it.
    const auto plan = TreePlan::make({ .entries = 400000, .seed = 2, .maxDepth = 12 });
    EXPECT_EQ(plan.deepestLevel(), 12u);
    const auto flat = TreePlan::make({ .entries = 300, .seed = 2, .maxDepth = 1 });
    EXPECT_EQ(flat.deepestLevel(), 1u);
    EXPECT_EQ(entriesOf(flat).size(), 300u);
}

TEST(TreeGen, WritesExactlyThePlan)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString() + "/tree";
    const auto plan = TreePlan::make({ .entries = 2500, .seed = 9 });
    std::string error;
    ASSERT_TRUE(plan.write(root, &error, 3)) << error;

    // The directory iterator gives no fixed order, so entries are looked up by path instead of
    // compared in sequence.
    std::map<std::string, PlannedEntry> expected;
    plan.forEachEntry([&](const PlannedEntry& e) { expected[e.relativePath] = e; });
    std::size_t seen = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(item.path(), root).string();
        const auto found = expected.find(relative);
        ASSERT_NE(found, expected.end()) << relative;
        ++seen;
        EXPECT_EQ(item.is_directory(), found->second.isDirectory) << relative;
        if (found->second.isDirectory)
            continue;
        struct stat info { };
        ASSERT_EQ(::stat(item.path().c_str(), &info), 0);
        EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), found->second.size) << relative;
        EXPECT_EQ(info.st_mtim.tv_sec, found->second.modTime) << relative;
    }
    // Unplanned items have already stopped the test at the lookup, so a difference here means that
    // something planned was not written.
    EXPECT_EQ(seen, expected.size());
}

} // namespace
