/*
 * Parses mount tables, decides which mounts count as browsable volumes, and checks how a watcher
 * reports what was mounted or unmounted between two reads. The parsing tests send one sample text
 * through parseMountInfo and then index, filter or search the resulting list, so the order of its
 * rows matters. One test reads the live table of the running machine. The watcher tests supply the
 * table from a lambda over a local vector and call check() by hand, so nothing is really mounted.
 */
#include "Platform/fs/MountTable.h"
#include "Platform/fs/MountWatcher.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Twelve rows, of which eleven parse. The tests index the parsed list, where rows after the broken
// line move up by one: /home is the seventh row but mounts[5]. A row added before those indexed
// changes what the tests look at.
const char* sampleTable
    = "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
      "28 27 0:25 / /mnt/sandbox ro,nosuid - tmpfs none ro,size=4k\n"
      "30 27 8:17 / /media/ann/My\\040Stick rw,nosuid shared:7 master:1 - vfat /dev/sdb1 rw\n"
      "31 27 0:44 / /net/share rw - nfs4 srv:/export rw,vers=4.2\n"
      "broken line\n"
      "32 27 8:2 /home /home rw,relatime - btrfs /dev/sda2 rw\n"
      "33 27 8:3 / /run/media/ann/Back\\134up rw - ext4 /dev/sdc1 rw\n"
      "34 27 0:50 / /run/user/1000/doc rw - fuse.portal portal rw\n"
      "35 27 8:4 / /boot rw - ext4 /dev/sda1 rw\n"
      "36 27 8:5 / /media/ann/Hidden rw,x-gvfs-hide - ext4 /dev/sda5 rw\n"
      "37 32 0:33 / /home/ann/.cache/doc rw - fuse.portal portal rw\n";

TEST(MountTableTest, ParsesFieldsAndSkipsMalformedLines)
{
    const MountList mounts = parseMountInfo(sampleTable);
    ASSERT_EQ(mounts.size(), 11u);
    const MountEntry& stick = mounts[3];
    EXPECT_EQ(stick.mountId, 30);
    EXPECT_EQ(stick.parentId, 27);
    EXPECT_EQ(stick.major, 8u);
    EXPECT_EQ(stick.minor, 17u);
    EXPECT_EQ(stick.mountPoint, "/media/ann/My Stick"); // optional fields before "-" skipped
    EXPECT_EQ(stick.fsType, "vfat");
    EXPECT_EQ(stick.source, "/dev/sdb1");
    EXPECT_EQ(mounts[5].root, "/home");
    EXPECT_EQ(mounts[6].mountPoint, "/run/media/ann/Back\\up");
}

TEST(MountTableTest, UnescapesOnlyOctalTriples)
{
    // The three digits are an octal byte value: 040 is 32, a space, and 134 is 92, the backslash
    // itself.
    EXPECT_EQ(unescapeMountField("a\\040b\\011c\\012d\\134e"), "a b\tc\nd\\e");
    // Two digits at the end are no triple, and 9 in the next line is no octal digit, so both texts
    // stay as they are.
    EXPECT_EQ(unescapeMountField("end\\04"), "end\\04");
    EXPECT_EQ(unescapeMountField("x\\9yz"), "x\\9yz");
    EXPECT_EQ(unescapeMountField(""), "");
}

TEST(MountTableTest, BrowsableFollowsTheTypeTreeAndOptionLists)
{
    const MountList mounts = parseMountInfo(sampleTable);
    std::vector<std::string> browsable;
    for (const MountEntry& entry : mounts) {
        if (isBrowsableMount(entry))
            browsable.push_back(entry.mountPoint);
    }
    // Type alone does not decide: /boot is ext4 like "/" and is left out for its place, and
    // /media/ann/Hidden for its x-gvfs-hide option.
    EXPECT_EQ(browsable,
        (std::vector<std::string> {
            "/", "/media/ann/My Stick", "/net/share", "/home", "/run/media/ann/Back\\up" }));

    MountEntry root;
    root.mountPoint = "/";
    root.fsType = "overlay"; // containers: "/" is a volume whatever its type
    EXPECT_TRUE(isBrowsableMount(root));
    MountEntry runMedia;
    runMedia.mountPoint = "/run/media";
    runMedia.fsType = "ext4";
    EXPECT_FALSE(isBrowsableMount(runMedia));
}

TEST(MountTableTest, FileSystemKinds)
{
    EXPECT_TRUE(isNetworkFileSystem("nfs4"));
    EXPECT_TRUE(isNetworkFileSystem("fuse.sshfs"));
    EXPECT_FALSE(isNetworkFileSystem("ext4"));
    EXPECT_TRUE(isNativeFileSystem("ext4"));
    EXPECT_TRUE(isNativeFileSystem("apfs"));
    EXPECT_FALSE(isNativeFileSystem("vfat"));
    EXPECT_FALSE(isNativeFileSystem("Ext4"));
    EXPECT_TRUE(isPseudoFileSystem("cgroup2"));
}

TEST(MountTableTest, InsideMeansOnAComponentBoundary)
{
    EXPECT_TRUE(pathIsInside("/home/a", "/home"));
    EXPECT_TRUE(pathIsInside("/home", "/home"));
    // The text "/home" is a prefix here, but the next character is "s" and not a slash.
    EXPECT_FALSE(pathIsInside("/homes/a", "/home"));
    EXPECT_TRUE(pathIsInside("/anything", "/"));
    EXPECT_FALSE(pathIsInside("/home", ""));
}

TEST(MountTableTest, MountContainingPicksTheLongestMountPoint)
{
    const MountList mounts = parseMountInfo(sampleTable);
    // Both "/" and "/home" contain this path, and the longer one wins.
    EXPECT_EQ(mountContaining(mounts, "/home/ann/x")->mountPoint, "/home");
    EXPECT_EQ(mountContaining(mounts, "/homework")->mountPoint, "/");
    EXPECT_EQ(mountContaining(mounts, "/media/ann/My Stick/a")->mountPoint, "/media/ann/My Stick");
    EXPECT_EQ(mountContaining({}, "/x"), nullptr);
}

TEST(MountTableTest, TheRunningSystemHasARootMount)
{
    const auto mounts = MountTable::current();
    ASSERT_TRUE(mounts);
    EXPECT_EQ(MountTable::current(), mounts); // unchanged table: the same snapshot
    const auto root = MountTable::mountForPath("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->mountPoint, "/");
    // A path that does not exist has no mount, even though "/" would contain it by its text.
    EXPECT_FALSE(MountTable::mountForPath("/no/such/path/at/all"));
}

TEST(MountWatcherTest, DifferenceListsUnmountsThenMounts)
{
    const auto changes = MountWatcher::difference({ "/", "/a", "/b" }, { "/", "/c", "/b", "/d" });
    // Mounts follow the order of the new list; /b is in both lists and is not reported.
    EXPECT_EQ(
        changes, (std::vector<MountChange> { { "/a", false }, { "/c", true }, { "/d", true } }));
    EXPECT_TRUE(MountWatcher::difference({ "/" }, { "/" }).empty());
}

TEST(MountWatcherTest, CheckReportsChangesAgainstTheLastRead)
{
    std::vector<std::string> table { "/", "/media/x" };
    bool readable = true;
    std::vector<MountChange> seen;
    MountWatcher watcher(
        [&]() -> std::optional<std::vector<std::string>> {
            if (!readable)
                return std::nullopt;
            return table;
        },
        [&](const MountChange& change) { seen.push_back(change); });
    watcher.check();
    // The watcher took its first reading when it was constructed, so mounts already present are
    // not announced.
    EXPECT_TRUE(seen.empty());
    table = { "/", "/media/y" };
    watcher.check();
    EXPECT_EQ(seen, (std::vector<MountChange> { { "/media/x", false }, { "/media/y", true } }));
    readable = false; // an unreadable table is no change
    watcher.check();
    readable = true;
    watcher.check();
    // Had the failed read counted as an empty table, /media/y would have been reported as
    // unmounted and then as mounted again.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(MountWatcherTest, DefaultHandlerPostsOnTheWorkspaceCenter)
{
    std::vector<std::string> table { "/" };
    std::vector<std::pair<QString, QString>> posts;
    auto& center = workspaceNotificationCenter();
    const auto token = center.addObserver({}, [&](const Notification& note) {
        posts.emplace_back(note.name, note.userInfo.value(workspaceDevicePathKey).toString());
    });
    MountWatcher watcher([&] { return std::optional(table); });
    table = { "/", "/media/a b" };
    watcher.check();
    table = { "/" };
    watcher.check();
    // The observer writes to the local vector, so it must be removed before the test returns.
    center.removeObserver(token);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0], std::make_pair(workspaceDidMountNotification, QString("/media/a b")));
    EXPECT_EQ(posts[1], std::make_pair(workspaceDidUnmountNotification, QString("/media/a b")));
}

} // namespace
