/*
 * Checks that ChangeResolution turns recorded changes, which carry either a handle or a ready
 * path, into folder paths with as few handle look-ups as it can. A fake FolderHandles answers from
 * a table and tallies its pathOf calls, so the tests compare the cost of an answer as well as the
 * answer. Each test keeps one ChangeResolution throughout, because its later steps depend on what
 * the earlier ones left remembered.
 */
#include "Platform/fs/FsEventHandles.h"

#include <gtest/gtest.h>
#include <map>

using platform::ChangeResolution;
using platform::FolderHandles;
using platform::RecordedChange;

namespace {

// Handles of two file systems ("diskA...", "diskB..."), each naming a folder; counts the look-ups.
class CountingHandles final : public FolderHandles {
public:
    std::optional<std::string> pathOf(std::string_view handle) override
    {
        // Counted before the search, so a handle that leads to no path is counted too.
        ++lookups[std::string(handle)];
        const auto found = paths.find(std::string(handle));
        if (found == paths.end())
            return std::nullopt;
        return found->second;
    }
    // The reverse direction walks the table, as it is keyed by handle. It leaves the tally alone:
    // lookupsOf speaks of pathOf calls only.
    std::optional<std::string> handleOf(const std::string& folder) override
    {
        for (const auto& [handle, path] : paths) {
            if (path == folder)
                return handle;
        }
        return std::nullopt;
    }
    std::size_t lookupsOf(const std::string& handle) const
    {
        // find instead of operator[] keeps this const and gives 0 for a handle that was never
        // asked for.
        const auto found = lookups.find(handle);
        return found == lookups.end() ? 0 : found->second;
    }

    // Public so that a test can move a folder by giving its handle another path.
    std::map<std::string, std::string> paths {
        { "diskA...root", "/home/anna/Documents" },
        { "diskA...deep", "/home/anna/Documents/Taxes/2024" },
        { "diskA...busy", "/home/anna/.cache/builds" },
        { "diskA...work", "/srv/work" },
        { "diskB...usb1", "/media/usb/photos" },
        { "diskB...usb2", "/media/usb/more" },
    };
    std::map<std::string, std::size_t> lookups;
};

RecordedChange byHandle(std::uint64_t id, const std::string& handle)
{
    // The true marks the text as a handle; changes built with false carry a path.
    return { id, true, handle };
}

TEST(ChangeResolution, ChangesOutsideTheFoldersAreSetAsideWithoutALookUp)
{
    auto handles = std::make_shared<CountingHandles>();
    ChangeResolution resolution(handles);
    const std::vector<std::string> scope { "/home/anna/Documents" };
    std::vector<RecordedChange> changes;
    std::uint64_t id = 0;
    // A busy program on another file system, and one elsewhere on the same one.
    for (int i = 0; i < 500; ++i) {
        // Odd rounds name usb1 and even ones usb2, 250 changes each, beside 500 for the busy
        // folder: 1000 changes in the batch.
        changes.push_back(byHandle(++id, i % 2 ? "diskB...usb1" : "diskB...usb2"));
        changes.push_back(byHandle(++id, "diskA...busy"));
    }
    EXPECT_EQ(resolution.changedBelow(changes, scope), std::vector<std::string> {});
    EXPECT_EQ(handles->lookupsOf("diskB...usb1") + handles->lookupsOf("diskB...usb2"), 0u)
        << "another file system is told apart by its identity";
    EXPECT_EQ(handles->lookupsOf("diskA...busy"), 1u) << "each handle of a batch once";

    // The next look knows where that folder is; the folder itself needs no look-up.
    changes.push_back(byHandle(++id, "diskA...root"));
    // The whole batch is passed again with one change more, so an unchanged tally for the busy
    // folder means its path was remembered from the first call.
    EXPECT_EQ(resolution.changedBelow(changes, scope),
        std::vector<std::string> { "/home/anna/Documents" });
    EXPECT_EQ(handles->lookupsOf("diskA...busy"), 1u);
    EXPECT_EQ(handles->lookupsOf("diskA...root"), 0u);
    EXPECT_EQ(resolution.resolutionCount(), 1u);

    // Below the folder: looked up and told; after a folder moved, looked up again.
    changes.push_back(byHandle(++id, "diskA...deep"));
    EXPECT_EQ(resolution.changedBelow(changes, scope),
        (std::vector<std::string> { "/home/anna/Documents", "/home/anna/Documents/Taxes/2024" }));
    // A remembered path does not follow the table, so forgetPaths has to come before the next
    // call. The count then goes from 1 to 2 and the folder is found below the scope.
    handles->paths["diskA...busy"] = "/home/anna/Documents/builds";
    resolution.forgetPaths();
    EXPECT_EQ(resolution.changedBelow({ byHandle(++id, "diskA...busy") }, scope),
        std::vector<std::string> { "/home/anna/Documents/builds" });
    EXPECT_EQ(handles->lookupsOf("diskA...busy"), 2u);
}

TEST(ChangeResolution, AReplayResolvesItsPeriodOnceAPathAndKeepsPathsAsTheyCame)
{
    auto handles = std::make_shared<CountingHandles>();
    ChangeResolution resolution(handles);
    // The work folder comes twice, one change has a ready path, and the last handle is not in the
    // table.
    const std::vector<RecordedChange> changes { byHandle(1, "diskA...work"),
        { 2, false, "/home/anna/notes" }, byHandle(3, "diskB...usb1"), byHandle(4, "diskA...work"),
        byHandle(5, "diskA...gone") };
    const auto resolved = resolution.resolve(changes);
    std::vector<std::pair<std::uint64_t, std::string>> seen;
    for (const auto& change : resolved)
        seen.emplace_back(change.id, change.path);
    // Ids and order are kept and a repeated folder is not merged: /srv/work appears for id 1 and
    // again for id 4.
    EXPECT_EQ(seen,
        (std::vector<std::pair<std::uint64_t, std::string>> { { 1, "/srv/work" },
            { 2, "/home/anna/notes" }, { 3, "/media/usb/photos" }, { 4, "/srv/work" } }))
        << "a folder that is gone is left out";
    EXPECT_EQ(handles->lookupsOf("diskA...work"), 1u);
    // Three handles were resolved: work, usb1 and the one that is gone. The ready path cost
    // nothing, and neither did the second change in work.
    EXPECT_EQ(resolution.resolutionCount(), 3u);

    // Paths recorded as paths are told apart by their text alone.
    EXPECT_EQ(
        resolution.changedBelow(
            { { 6, false, "/home/anna/notes" }, { 7, false, "/home/annabel" } }, { "/home/anna" }),
        std::vector<std::string> { "/home/anna/notes" });
    // Still 3, so neither path cost a look-up. "/home/annabel" was left out although it begins
    // with the same characters as "/home/anna": a match has to end at a folder boundary.
    EXPECT_EQ(resolution.resolutionCount(), 3u);
}

} // namespace
