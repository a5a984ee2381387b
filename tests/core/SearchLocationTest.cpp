/*
 * Checks how a kind of search location becomes a list of paths, how a path is matched against such
 * a list, and which location a pop-up index stands for. The environment below installs fake
 * volumes before the first test, because the shared volume list is made once and then serves the
 * whole process. locationURLs() on a type works the list out from those volumes, while a
 * SearchLocation holds a list of its own in a field. Adding or renaming a volume in the
 * environment therefore changes the expected lists of several tests.
 */
#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/core/SearchLocationCache.h"
#include "FakeFileSystemInfo.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"

#include <QAction>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

using namespace trawler;
using Kind = SearchLocationType::Kind;
using Paths = std::vector<std::string>;

namespace {

// The shared volume list is made once per process: these volumes are in place before it is.
class FakeVolumesEnvironment : public testing::Environment {
public:
    // GoogleTest calls this before the first test, so no static initializer may use the shared
    // volume list earlier.
    void SetUp() override
    {
        auto fs = std::make_shared<testsupport::FakeFileSystemInfo>();
        fs->addVolume("/", { .name = "Macintosh HD", .fsType = "apfs" });
        fs->addVolume("/Volumes/Zebra", { .name = "Zebra", .fsType = "apfs" });
        fs->addVolume("/Volumes/Stick", { .name = "Stick", .fsType = "msdos" });
        // Folder and name differ here. Together with the Backups.backupdb added below, this native
        // volume counts as a backup.
        fs->addVolume("/Volumes/TM", { .name = "Backup", .fsType = "hfs" });
        fs->addVolume("/Volumes/Share", { .name = "Share", .fsType = "smbfs", .local = false });
        fs->addVolume("/Volumes/Nameless", { .name = "", .fsType = "nfs", .local = false });
        // Left out of the listing by the last argument; it enters the list as the boot alias.
        fs->addVolume("/Volumes/Macintosh HD", { .name = "Macintosh HD", .fsType = "apfs" }, false);
        fs->addItem("/Volumes/TM/Backups.backupdb");
        platform::Services fakes;
        fakes.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>();
        fakes.fileSystemInfo = fs;
        scoped_ = std::make_unique<platform::ScopedServices>(fakes);
    }
    void TearDown() override { scoped_.reset(); }

private:
    std::unique_ptr<platform::ScopedServices> scoped_;
};
// Registers the environment while statics are initialized. GoogleTest takes ownership and deletes
// it, so the pointer is not needed again.
[[maybe_unused]] testing::Environment* const environment
    = testing::AddGlobalTestEnvironment(new FakeVolumesEnvironment);

// The path under which the fake layout shows the startup disk.
const std::string boot = "/Volumes/Macintosh HD";

TEST(SearchLocationTest, SingleLocationsArePutOnTheBootVolume)
{
    struct Case {
        const char* folder;
        const char* expected;
    };
    // A path below a folder in "/Volumes" already names its volume and stays as it is; others get
    // the boot volume in front. "/Volumes" alone names no volume, so it is prefixed too.
    for (const Case& c :
        { Case { "/Users/me/Documents", "/Volumes/Macintosh HD/Users/me/Documents" },
            Case { "/Volumes/Backup/Work", "/Volumes/Backup/Work" },
            Case { "/Volumes", "/Volumes/Macintosh HD/Volumes" } }) {
        EXPECT_EQ(SearchLocationType::singleLocation(c.folder).locationURLs(), Paths { c.expected })
            << c.folder;
    }
}

TEST(SearchLocationTest, VolumeKindsFilterTheDisplayOrder)
{
    struct Case {
        SearchLocationType type;
        Paths expected;
    };
    // Backup is native and local, yet it is missing from macDisks and localDisks: backups have a
    // kind of their own. The list for everywhere is that of localDisks, then networkDisks, then
    // backups.
    const std::vector<Case> cases {
        { SearchLocationType::macDisks(), { boot, "/Volumes/Zebra" } },
        // The MS-DOS stick sorts before Zebra but follows every native volume.
        { SearchLocationType::localDisks(), { boot, "/Volumes/Zebra", "/Volumes/Stick" } },
        { SearchLocationType::networkDisks(), { "/Volumes/Nameless", "/Volumes/Share" } },
        { SearchLocationType::backups(), { "/Volumes/TM" } },
        { SearchLocationType::everywhere(),
            { boot, "/Volumes/Zebra", "/Volumes/Stick", "/Volumes/Nameless", "/Volumes/Share",
                "/Volumes/TM" } },
        { SearchLocationType::home(), { boot } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type.locationURLs(), c.expected) << static_cast<int>(c.type.kind);
}

TEST(SearchLocationTest, PathTestUsesComponentBoundariesAndTheLastMatch)
{
    struct Case {
        const char* path;
        Paths urls;
        std::optional<std::string> expected;
    };
    // A path without a volume is first put on the boot volume, which is why "/Users/me/a.txt"
    // matches boot. A match has to end at a component boundary, so "/Volumes/Data" does not cover
    // "/Volumes/Data2/x". In the case with three URLs the first two match, and the later one is
    // returned.
    const std::vector<Case> cases {
        { "/Users/me/a.txt", { boot }, boot },
        { "/Users/me/a.txt", { "/Volumes/Share" }, std::nullopt },
        { "/Volumes/Data2/x", { "/Volumes/Data" }, std::nullopt },
        { "/Volumes/Data/x", { "/Volumes/Data" }, "/Volumes/Data" },
        { "/Volumes/Data", { "/Volumes/Data" }, "/Volumes/Data" },
        { "/Volumes/Data/x/y", { "/Volumes/Data", "/Volumes/Data/x", "/Volumes/Other" },
            "/Volumes/Data/x" },
        { "/Users/me", {}, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchLocation::path(c.path, c.urls), c.expected) << c.path;

    const SearchLocation home(SearchLocationType::home());
    EXPECT_TRUE(home.contains("/Users/me/Documents/x"));
    EXPECT_FALSE(home.contains("/Volumes/Share/x"));
    // Both the folder and the tested path are put on the boot volume, so they meet there even
    // though neither names it.
    const SearchLocation documents(SearchLocationType::singleLocation("/Users/me/Documents"));
    EXPECT_TRUE(documents.contains("/Users/me/Documents/report.txt"));
    EXPECT_FALSE(documents.contains("/Users/me/Documents2/report.txt"));
}

TEST(SearchLocationTest, LocationFromPopupIndex)
{
    // The low indexes are fixed kinds: 0 home, 1 macDisks, 3 networkDisks, 4 backups. A URL passed
    // along with one of them has no effect, as the call with 3 shows.
    EXPECT_EQ(SearchLocation::locationFromPopupIndex(0)->type.kind, Kind::home);
    EXPECT_EQ(SearchLocation::locationFromPopupIndex(1)->locationURLs,
        (Paths { boot, "/Volumes/Zebra" }));
    EXPECT_EQ(
        SearchLocation::locationFromPopupIndex(3, QVariant(QUrl::fromLocalFile("/x")))->type.kind,
        Kind::networkDisks);
    EXPECT_EQ(SearchLocation::locationFromPopupIndex(4)->type.kind, Kind::backups);

    // At 7 the location comes from the URL passed along, and its trailing slash is dropped.
    const auto folder
        = SearchLocation::locationFromPopupIndex(7, QUrl::fromLocalFile("/Volumes/Zebra/"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->type, SearchLocationType::singleLocation("/Volumes/Zebra"));
    EXPECT_EQ(folder->locationURLs, Paths { "/Volumes/Zebra" });
    // A path given as a string is not accepted; the value has to be a URL, and below also one of a
    // local file.
    EXPECT_FALSE(SearchLocation::locationFromPopupIndex(7, QStringLiteral("/Volumes/Zebra")));
    EXPECT_FALSE(SearchLocation::locationFromPopupIndex(7));
    EXPECT_FALSE(SearchLocation::locationFromPopupIndex(-1));
    EXPECT_FALSE(SearchLocation::locationFromPopupIndex(9, QUrl("https://example.org/")));
}

TEST(SearchLocationTest, LocationsKeepTheURLsTheyWereMadeWith)
{
    const SearchLocation made(SearchLocationType::backups());
    const SearchLocation copy = made;
    EXPECT_EQ(copy, made);
    // An empty list given explicitly is kept; it is not worked out again from the type.
    EXPECT_EQ(SearchLocation(SearchLocationType::backups(), {}).locationURLs, Paths {});
}

TEST(SearchLocationTest, PopupNeedsAGuiApplication)
{
    QObject owner;
    int appended = 0;
    SearchLocation::buildSearchLocationPopup(
        { &owner, [&](QAction*) { ++appended; } }, &owner, [](QAction*) {});
    // Without a GUI application the builder hands over no items, and the append callback is not
    // called at all.
    EXPECT_EQ(appended, 0);
}

} // namespace
