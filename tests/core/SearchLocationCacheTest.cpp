/*
 * Checks how the list of volumes is built from a fake file system, kept current by mount and
 * unmount notifications, and handed out. A test registers its volumes, calls create(), which takes
 * the initial listing and starts watching, and then posts workspace notifications. The tests look
 * at the list right after a post, so they count on it being handled before the post returns.
 * Handled notifications lead to a rebuild notification on the default center, which the fixture
 * counts in rebuildPosts. disks() gives the volumes in the order they were listed or mounted,
 * volumes() gives them in display order.
 */
#include "Dragnet/core/SearchLocationCache.h"
#include "FakeFileSystemInfo.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"
#include "Platform/fs/MountWatcher.h"

#include <gtest/gtest.h>
#include <thread>

using namespace trawler;
using testsupport::FakeFileSystemInfo;

namespace {

class SearchLocationCacheTest : public testing::Test {
protected:
    // scoped is built by makeServices(), which reads layout and fs, so those two have to be
    // declared and built first. The observer is added before a test can create a cache, so a post
    // during the initial listing would be counted too.
    SearchLocationCacheTest()
        : layout(std::make_shared<testsupport::FakeVolumeLayout>())
        , fs(std::make_shared<FakeFileSystemInfo>())
        , scoped(makeServices())
    {
        rebuildToken = platform::NotificationCenter::defaultCenter().addObserver(
            SearchLocationCache::RebuildLocationPopupNotification,
            [this](const platform::Notification&) { ++rebuildPosts; });
    }
    ~SearchLocationCacheTest() override
    {
        // The observer captures this; left registered, it would count into a fixture that is gone.
        platform::NotificationCenter::defaultCenter().removeObserver(rebuildToken);
    }

    // Called from the constructor's initializer list, when only layout and fs exist; it must not
    // touch the members declared after them.
    platform::Services makeServices()
    {
        platform::Services fakes;
        fakes.volumeLayout = layout;
        fakes.fileSystemInfo = fs;
        return fakes;
    }

    // An invalid QVariant leaves the path key out altogether, while a valid one of the wrong type,
    // such as 42, is sent as it is. The tests use both to check what the cache ignores.
    static void post(const QString& name, const QVariant& path)
    {
        QVariantMap info;
        if (path.isValid())
            info.insert(platform::workspaceDevicePathKey, path);
        // Mounts are announced on the workspace center, not on the default center where the
        // rebuild posts are counted.
        platform::workspaceNotificationCenter().post(name, nullptr, info);
    }
    static void mount(const QString& path) { post(platform::workspaceDidMountNotification, path); }
    static void unmount(const QString& path)
    {
        post(platform::workspaceDidUnmountNotification, path);
    }

    static std::vector<std::string> paths(const std::vector<URLWithInfo>& volumes)
    {
        return toURLs(volumes);
    }

    std::shared_ptr<testsupport::FakeVolumeLayout> layout;
    std::shared_ptr<FakeFileSystemInfo> fs;
    platform::ScopedServices scoped;
    platform::NotificationCenter::Token rebuildToken = 0;
    int rebuildPosts = 0;
};

TEST_F(SearchLocationCacheTest, InitialListDropsRootAppendsBootAliasAndSetsFlags)
{
    fs->addVolume("/", { .name = "Macintosh HD", .fsType = "apfs" });
    fs->addVolume("/Volumes/TM", { .name = "TM", .fsType = "hfs" });
    fs->addVolume("/Volumes/Stick", { .name = "Stick", .fsType = "msdos" });
    fs->addVolume("/Volumes/Share", { .name = "Share", .fsType = "smbfs", .local = false });
    fs->addVolume("/Volumes/Odd", { .name = "Odd", .fsType = "apfs", .local = std::nullopt });
    // The last argument, false, keeps a volume out of the listing while the file system can still
    // describe it. This one gets into disks() only as the boot alias, which is why it stands at
    // the end.
    fs->addVolume("/Volumes/Macintosh HD", { .name = "Macintosh HD", .fsType = "apfs" }, false);
    fs->addItem("/Volumes/TM/Backups.backupdb");
    fs->addItem("/Volumes/Stick/Backups.backupdb"); // not native: never a backup
    fs->addItem("/Volumes/Macintosh HD/System");
    fs->addItem("/Volumes/Macintosh HD/Applications");
    fs->addItem("/Volumes/Odd/System"); // System without Applications: no system disk

    const auto cache = SearchLocationCache::create();
    const auto disks = cache->disks();
    EXPECT_EQ(paths(disks),
        (std::vector<std::string> { "/Volumes/TM", "/Volumes/Stick", "/Volumes/Share",
            "/Volumes/Odd", "/Volumes/Macintosh HD" }));
    // The flags stand for native file system, backup, local, and system disk, in that order. TM is
    // native and local and holds Backups.backupdb, so the first three are set.
    EXPECT_EQ(disks[0], (URLWithInfo { "/Volumes/TM", true, true, true, false }));
    EXPECT_EQ(disks[1], (URLWithInfo { "/Volumes/Stick", false, false, true, false }));
    EXPECT_EQ(disks[2], (URLWithInfo { "/Volumes/Share", false, false, false, false }));
    // The local value of Odd cannot be read and is taken as local.
    EXPECT_EQ(disks[3], (URLWithInfo { "/Volumes/Odd", true, false, true, false }));
    // The only volume with both System and Applications, hence the only one with the last flag.
    EXPECT_EQ(disks[4], (URLWithInfo { "/Volumes/Macintosh HD", true, false, true, true }));
    EXPECT_EQ(rebuildPosts, 0); // the initial listing posts nothing
    EXPECT_EQ(fs->watchCalls, 1);
}

TEST_F(SearchLocationCacheTest, NoBootAliasMeansNoBootEntry)
{
    platform::Services fakes;
    fakes.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>(std::nullopt);
    // Covers the fixture's services until the end of the test. Only the layout is set in it; the
    // volumes expected below still come from the fixture's fs.
    platform::ScopedServices noBoot(fakes);
    fs->addVolume("/", { .name = "Macintosh HD", .fsType = "apfs" });
    fs->addVolume("/Volumes/B", { .name = "B", .fsType = "apfs" });
    const auto cache = SearchLocationCache::create();
    // The root is dropped from the listing as usual, but with no alias nothing takes its place.
    EXPECT_EQ(paths(cache->volumes()), (std::vector<std::string> { "/Volumes/B" }));
    EXPECT_FALSE(cache->bootVolumeURL());
}

TEST_F(SearchLocationCacheTest, NoListingStillWatchesMounts)
{
    fs->setListing(std::nullopt); // no boot alias either: the listing step is skipped
    fs->addVolume("/Volumes/Data", { .name = "Data", .fsType = "apfs" }, false);
    const auto cache = SearchLocationCache::create();
    EXPECT_TRUE(cache->disks().empty());
    // The volume is described by asking the file system for the mounted path, so this works
    // without a listing.
    mount("/Volumes/Data");
    EXPECT_EQ(paths(cache->disks()), (std::vector<std::string> { "/Volumes/Data" }));
}

TEST_F(SearchLocationCacheTest, MountThenUnmountRestoresTheListWithTwoPosts)
{
    fs->addVolume("/Volumes/A", { .name = "A", .fsType = "apfs" });
    fs->addVolume("/Volumes/Data", { .name = "Data", .fsType = "apfs" }, false);
    const auto cache = SearchLocationCache::create();
    // Holds "/Volumes/A" and the boot alias; the mounted volume is appended behind them and leaves
    // no trace once it is removed.
    const auto before = cache->disks();
    mount("/Volumes/Data");
    EXPECT_EQ(paths(cache->disks()).back(), "/Volumes/Data");
    unmount("/Volumes/Data/"); // a trailing "/" names the same volume
    EXPECT_EQ(cache->disks(), before);
    // One post for the mount and one for the unmount.
    EXPECT_EQ(rebuildPosts, 2);
}

TEST_F(SearchLocationCacheTest, HiddenVolumesMissingPathsAndUnknownUnmounts)
{
    fs->addVolume(
        "/Volumes/Hidden", { .name = "Hidden", .fsType = "apfs", .browsable = false }, false);
    fs->addVolume(
        "/Volumes/Unknown", { .name = "U", .fsType = "apfs", .browsable = std::nullopt }, false);
    const auto cache = SearchLocationCache::create();
    // The empty listing still gets the boot alias (read as browsable: the fake does not know it).
    const std::vector<std::string> initial { "/Volumes/Macintosh HD" };
    EXPECT_EQ(paths(cache->disks()), initial);
    mount("/Volumes/Hidden"); // not added, still posted
    EXPECT_EQ(paths(cache->disks()), initial);
    EXPECT_EQ(rebuildPosts, 1);
    mount("/Volumes/Unknown"); // unreadable browsable value: taken as browsable
    EXPECT_EQ(paths(cache->disks()),
        (std::vector<std::string> { "/Volumes/Macintosh HD", "/Volumes/Unknown" }));
    unmount("/Volumes/Never"); // nothing removed, still posted
    // Hidden, Unknown and Never: a post follows each notification with a usable path, whether or
    // not the list changed.
    EXPECT_EQ(rebuildPosts, 3);
    post(platform::workspaceDidMountNotification, {}); // no path: ignored without a post
    // The key is present here, but its value is a number and not a path, so it is ignored like a
    // missing one.
    post(platform::workspaceDidUnmountNotification, QVariant(42));
    EXPECT_EQ(rebuildPosts, 3);
    // The boot alias and "/Volumes/Unknown".
    EXPECT_EQ(cache->disks().size(), 2u);
}

TEST_F(SearchLocationCacheTest, VolumesPutTheBootAliasFirstThenSortByBytes)
{
    fs->addVolume("/Volumes/b", { .name = "b", .fsType = "apfs" });
    fs->addVolume("/", { .name = "Macintosh HD", .fsType = "apfs" });
    fs->addVolume("/Volumes/A", { .name = "A", .fsType = "apfs" });
    fs->addVolume("/Volumes/Macintosh HD", { .name = "Macintosh HD", .fsType = "apfs" }, false);
    fs->addVolume("/Volumes/Zip", { .name = "Zip", .fsType = "apfs" });
    const auto cache = SearchLocationCache::create();
    mount("/Volumes/Macintosh HD"); // a duplicate of the boot entry is not shown twice
    // By bytes the capitals come before the small letters, so "Zip" precedes "b"; a sort that
    // ignored case would give A, b, Zip.
    EXPECT_EQ(paths(cache->volumes()),
        (std::vector<std::string> {
            "/Volumes/Macintosh HD", "/Volumes/A", "/Volumes/Zip", "/Volumes/b" }));
}

TEST_F(SearchLocationCacheTest, InfoAndAppsOnOtherBootableDisks)
{
    fs->addVolume("/Volumes/Other", { .name = "Other", .fsType = "apfs" });
    fs->addVolume("/Volumes/Plain", { .name = "Plain", .fsType = "apfs" });
    fs->addItem("/Volumes/Other/System");
    fs->addItem("/Volumes/Other/Applications");
    const auto cache = SearchLocationCache::create();
    EXPECT_TRUE(cache->info("/Volumes/Other"));
    // info() compares the URL exactly. Unlike an unmount, it does not drop a trailing slash.
    EXPECT_FALSE(cache->info("/Volumes/Other/"));

    struct Case {
        const char* path;
        bool expected;
    };
    // True needs a path below a listed volume that is a system disk. Other has System and
    // Applications; Plain has neither, Gone is not in the list, and "/Volumes/Other" is the volume
    // itself and not something on it.
    for (const Case& c :
        { Case { "/Applications/Mail.app", false }, Case { "/System/Applications/Mail.app", false },
            Case { "/Users/x/Apps/Tool.app", false }, Case { "/Volumes/Other", false },
            Case { "/Volumes/", false }, Case { "/Volumes/Other/Applications/Tool.app", true },
            Case { "/Volumes/Plain/Applications/Tool.app", false },
            Case { "/Volumes/Gone/Applications/Tool.app", false } })
        EXPECT_EQ(cache->isAppOnNonRootButBootableDisk(c.path), c.expected) << c.path;
}

TEST_F(SearchLocationCacheTest, ReadersGetConsistentCopiesWhileMountsChange)
{
    // Registered but not listed, so the list starts with the boot alias alone and the volumes come
    // and go only through the rounds below.
    for (int i = 0; i < 20; ++i)
        fs->addVolume("/Volumes/V" + std::to_string(i), { .name = "V", .fsType = "apfs" }, false);
    const auto cache = SearchLocationCache::create();
    const auto before = cache->disks();
    std::atomic<bool> done { false };
    std::thread reader([&] {
        while (!done) {
            // Walks a list taken at one moment while the other thread adds and removes volumes; a
            // torn entry would show up as a wrong URL.
            for (const URLWithInfo& volume : cache->volumes())
                ASSERT_TRUE(volume.url.starts_with("/Volumes/"));
            (void)cache->info("/Volumes/V3");
        }
    });
    // 50 rounds of 20 mounts and 20 unmounts. Each round ends with the list it began with, which
    // the last check relies on.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 20; ++i)
            mount(QStringLiteral("/Volumes/V%1").arg(i));
        for (int i = 0; i < 20; ++i)
            unmount(QStringLiteral("/Volumes/V%1").arg(i));
    }
    done = true;
    // The reader uses done and cache by reference, so it has to end before they go out of scope.
    reader.join();
    EXPECT_EQ(cache->disks(), before);
}

TEST_F(SearchLocationCacheTest, ACacheThatIsGoneIgnoresNotifications)
{
    fs->addVolume("/Volumes/Data", { .name = "Data", .fsType = "apfs" }, false);
    // Lets go of the cache as soon as it is made. Since a handled mount posts even when nothing is
    // added, a count of 0 shows that the handler did not run at all.
    SearchLocationCache::create().reset();
    mount("/Volumes/Data");
    EXPECT_EQ(rebuildPosts, 0);
}

} // namespace
