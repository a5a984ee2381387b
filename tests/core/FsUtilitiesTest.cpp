/*
 * Checks path rules, package detection, disk keys, volume lookups and UTF-8 decoding. Tests on the
 * fixture run against an in-memory set of volumes and packages installed as the current services,
 * so their answers don't depend on the machine. The plain tests install no services and use either
 * pure functions or the running system. Package answers are remembered per extension inside an
 * FSUtilities value, so the order of calls on one value is part of what several tests check.
 */
#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/FSUtilitiesDiskKeyCache.h"
#include "Dragnet/core/Utf8.h"
#include "Dragnet/core/VolumeURLs.h"
#include "FakeFileSystemInfo.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"

#include <gtest/gtest.h>
#include <thread>

using namespace trawler;
using testsupport::FakeFileSystemInfo;

namespace {

class FakeLayoutTest : public testing::Test {
protected:
    // The fake is handed to the services as a shared pointer and filled afterwards. Tests use the
    // same pointer to add volumes later and to read how often a package question was asked.
    FakeLayoutTest()
        : fs(std::make_shared<FakeFileSystemInfo>())
        , scoped(makeServices(fs))
    {
        fs->addVolume("/", { .name = "Macintosh HD", .fsType = "apfs" });
        fs->addVolume("/Volumes/Data", { .name = "Data", .fsType = "apfs" });
        fs->addVolume("/Volumes/Old", { .name = "Old", .fsType = "hfs" });
        fs->addVolume("/Volumes/Stick", { .name = "NO NAME", .fsType = "msdos" });
        fs->addPackage("/Applications/X.app");
        fs->addPackage("/Other/Y.app");
    }
    static platform::Services makeServices(std::shared_ptr<FakeFileSystemInfo> fs)
    {
        platform::Services fakes;
        fakes.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>();
        fakes.fileSystemInfo = std::move(fs);
        return fakes;
    }

    std::shared_ptr<FakeFileSystemInfo> fs;
    // Must stay after fs, because the constructor builds it from that pointer.
    platform::ScopedServices scoped;
};

struct PathAnswer {
    const char* path;
    bool expected;
};

TEST_F(FakeLayoutTest, SystemFolders)
{
    const FSUtilities utilities;
    EXPECT_EQ(utilities.homeLibraryFolder, "/Users/someone/Library/");
    // A path on another volume is judged by what follows the volume:
    // /Volumes/Data/System/Library/x counts as a system path, /Volumes/Data does not. Letter case
    // matters, so /library/x fails. Below /Users only the current user's library counts, and since
    // its folder text ends in a slash, /Users/someone/Library itself is not inside it.
    for (const PathAnswer& c : { PathAnswer { "/Volumes/Data/System/Library/x", true },
             PathAnswer { "/Volumes/Data", false }, PathAnswer { "/Volumes/", false },
             PathAnswer { "/Volumes", true }, PathAnswer { "/bin/ls", true },
             PathAnswer { "/bin", true },
             PathAnswer { "/binaries/tool", false }, // a component boundary, not a text prefix
             PathAnswer { "/library/x", false }, PathAnswer { "/Library/x", true },
             PathAnswer { "/User", true }, PathAnswer { "/Users", false },
             PathAnswer { "/Users/someone", false }, PathAnswer { "/Users/someone/Library", false },
             PathAnswer { "/Users/someone/Library/Caches/x", true },
             PathAnswer { "/Users/other/Library/Caches/x", false }, PathAnswer { "/", true },
             PathAnswer { "", false } })
        EXPECT_EQ(utilities.isInsideOSDirectory(c.path), c.expected) << c.path;
}

TEST(FsUtilitiesTest, LinuxSystemFolders)
{
    const FSUtilities utilities; // the Linux layout: no library folder
    EXPECT_EQ(utilities.homeLibraryFolder, "");
    // A mounted disk is judged by the rest of the path too: /mnt/disk/usr/x is a system path,
    // /mnt/disk/home/x is not. A folder named Library below a home has no special meaning in this
    // layout.
    for (const PathAnswer& c :
        { PathAnswer { "/usr/bin/ls", true }, PathAnswer { "/home/u/x", false },
            PathAnswer { "/tmp/x", true }, PathAnswer { "/variable/x", false },
            PathAnswer { "/media", true }, PathAnswer { "/mnt/disk", false },
            PathAnswer { "/mnt/disk/usr/x", true }, PathAnswer { "/mnt/disk/home/x", false },
            PathAnswer { "/", true }, PathAnswer { "/home/u/Library/x", false } })
        EXPECT_EQ(utilities.isInsideOSDirectory(c.path), c.expected) << c.path;
}

TEST_F(FakeLayoutTest, InvisibleOrInsidePackage)
{
    FSUtilities utilities;
    // A package itself stays visible and just its contents count as inside, so X.app gives false
    // and X.app/Contents true. A framework differs: the folder itself already gives true, though
    // the fake holds no such package. Doubled slashes change nothing. The X.app rows also settle
    // the extension app for the check below the table.
    for (const PathAnswer& c : { PathAnswer { "/a/.hidden/b", true },
             PathAnswer { ".profile", true }, PathAnswer { "/a/b.framework", true },
             PathAnswer { "/a/b.framework/c", true }, PathAnswer { "/Applications/X.app", false },
             PathAnswer { "/Applications/X.app/Contents", true },
             PathAnswer { "//Applications//X.app//Contents", true }, PathAnswer { "", false },
             PathAnswer { "/", false }, PathAnswer { "/a/b.txt", false } })
        EXPECT_EQ(utilities.isInvisibleOrInsidePackage(c.path), c.expected) << c.path;

    // "app" is decided now: another package folder is recognised without asking again.
    const int queries = fs->packageQueries;
    // Z.app was not added to the fake, so a true answer can come only from the remembered
    // extension.
    EXPECT_TRUE(utilities.isInvisibleOrInsidePackage("/Users/me/Z.app/Contents/x"));
    EXPECT_EQ(fs->packageQueries, queries);
}

TEST_F(FakeLayoutTest, TheFirstItemSeenDecidesAnExtension)
{
    // The plain file readme.app is seen first and settles app as an ordinary extension for this
    // value. Even the contents of the real package X.app are then reported as visible, so swapping
    // the two calls would change both the cache and the second answer.
    FSUtilities utilities;
    EXPECT_FALSE(utilities.isInvisibleOrInsidePackage("/docs/readme.app")); // a plain file
    EXPECT_FALSE(utilities.isInvisibleOrInsidePackage("/Applications/X.app/Contents"));
    // Each value keeps its own cache.
    FSUtilities other;
    EXPECT_TRUE(other.isInvisibleOrInsidePackage("/Applications/X.app/Contents"));
}

TEST_F(FakeLayoutTest, PackageExtension)
{
    FSUtilities utilities;
    EXPECT_FALSE(utilities.hasPackageExtension("/a/noextension"));
    // This call asks the file system once and settles app as a package extension. The count is
    // taken after it, so the later comparisons show whether anything more was asked.
    EXPECT_TRUE(utilities.hasPackageExtension("/Applications/X.app"));
    const int queries = fs->packageQueries;
    // Q.app is unknown to the fake and is recognised by its extension alone.
    EXPECT_TRUE(utilities.hasPackageExtension("/Elsewhere/Q.app"));
    EXPECT_EQ(fs->packageQueries, queries);
    // A hidden component stops the walk before the extension is decided.
    EXPECT_FALSE(utilities.hasPackageExtension("/.x/Y.pkg"));
    EXPECT_EQ(fs->packageQueries, queries);
    // System paths are answered from the text alone.
    EXPECT_TRUE(utilities.isSystemInvisibleOrInsidePackage("/System/Library/K.kext/Contents"));
    EXPECT_EQ(fs->packageQueries, queries);
}

TEST_F(FakeLayoutTest, ConcurrentPackageTestsOnOneValue)
{
    // All four threads work on the same object, so reads and writes of its extension cache
    // overlap.
    FSUtilities& shared = FSUtilities::shared();
    std::vector<std::thread> threads;
    // Threads count wrong answers here, and the one expectation runs on the test's own thread
    // after they end.
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, &wrong, t] {
            for (int i = 0; i < 300; ++i) {
                // Yields the fifty extensions e0 to e49, shifted by one per thread: in the first
                // round the threads ask for e0, e1, e2 and e3. New extensions are thus added while
                // other threads look up known ones.
                const std::string ext = "e" + std::to_string((i + t) % 50);
                if (shared.isSystemInvisibleOrInsidePackage("/Users/me/f." + ext + "/x"))
                    ++wrong;
                // Y.app is a registered package, so this answer has to stay true while the cache
                // grows around it.
                if (!shared.isSystemInvisibleOrInsidePackage("/Other/Y.app/Contents"))
                    ++wrong;
            }
        });
    }
    // The threads hold references to locals and use the fixture's services, so they must end
    // before either goes away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(FsUtilitiesTest, CapacityScalingAndDateText)
{
    struct Case {
        std::int64_t bytes;
        std::int64_t expected;
    };
    // Values above 1024 are divided by 1024, rounding down, at most twice. 1'049'599 becomes 1024
    // and stops there, whereas 1'049'600 becomes 1025 and then 1. Two to the power of 40 stops
    // after the second division at 1'048'576, although that is still above 1024.
    for (const Case& c : { Case { 1024, 1024 }, Case { 1025, 1 }, Case { 1'049'599, 1024 },
             Case { 1'049'600, 1 }, Case { std::int64_t(1) << 40, 1'048'576 }, Case { 0, 0 } })
        EXPECT_EQ(FSUtilities::scaledCapacity(c.bytes), c.expected) << c.bytes;

    // Whole numbers keep one decimal and large values are written without an exponent. This text
    // becomes part of a disk key, so another format would give the same disk another key.
    EXPECT_EQ(FSUtilities::diskKeyDateText(FSUtilities::distantPast), "-63114076800.0");
    EXPECT_EQ(FSUtilities::diskKeyDateText(600'000'000.0), "600000000.0");
    EXPECT_EQ(FSUtilities::diskKeyDateText(0.5), "0.5");
    const double odd = 721'692'800.1234568;
    // The text must carry enough digits to read back as exactly the same double.
    EXPECT_EQ(std::stod(FSUtilities::diskKeyDateText(odd)), odd);
}

TEST_F(FakeLayoutTest, DiskKeys)
{
    // The key joins name, scaled capacity, file system type and creation date with blanks. A
    // folder inside the volume gives the key of its volume.
    EXPECT_EQ(FSUtilities::keyForDisk("/Volumes/Data/folder"), "Data 476940 apfs 600000000.0");
    fs->addVolume(
        "/Volumes/New", { .name = "New Disk", .fsType = "apfs", .creationDate = std::nullopt });
    // A volume without a creation date still gets a key, with the distant past in its place. A
    // date lookup that fails is another matter and gives an empty key, as the next case shows.
    EXPECT_EQ(FSUtilities::keyForDisk("/Volumes/New"), "New Disk 476940 apfs -63114076800.0");
    fs->addVolume("/Volumes/Bad", { .name = "Bad", .fsType = "apfs", .creationDateFails = true });
    EXPECT_EQ(FSUtilities::keyForDisk("/Volumes/Bad"), "");
    fs->addVolume("/Volumes/NoSize", { .name = "N", .fsType = "apfs", .capacity = std::nullopt });
    // Capacity, name and type are required: if one is missing or empty there is no key, rather
    // than a partial one that could fit several disks.
    EXPECT_EQ(FSUtilities::keyForDisk("/Volumes/NoSize"), "");
    fs->addVolume("/Volumes/NoName", { .name = "", .fsType = "apfs" });
    EXPECT_EQ(FSUtilities::keyForDisk("/Volumes/NoName"), "");
    fs->addVolume("/Volumes/NoType", { .name = "T", .fsType = "" });
    EXPECT_EQ(FSUtilities::keyForDisk("/Volumes/NoType"), "");
}

TEST_F(FakeLayoutTest, DiskKeyCacheComputesEachPathOnce)
{
    FSUtilitiesDiskKeyCache cache;
    EXPECT_EQ(cache.keyForDisk("/Volumes/Data"), "Data 476940 apfs 600000000.0");
    fs->addVolume("/Volumes/Data", { .name = "Renamed", .fsType = "apfs" });
    // The volume was renamed in between, so the old name shows that the second request was
    // answered from the cache.
    EXPECT_EQ(cache.keyForDisk("/Volumes/Data"), "Data 476940 apfs 600000000.0");
    EXPECT_EQ(cache.keyForDisk("/nowhere-at-all"), "Macintosh HD 476940 apfs 600000000.0");
    // Entries belong to the path asked for: /Volumes/Data was asked twice and has one entry, and
    // the unknown path, which falls back to the root volume, has the other.
    EXPECT_EQ(cache.diskKeyCache.size(), 2u);
}

TEST_F(FakeLayoutTest, FileSystemTypesAndVolumePaths)
{
    EXPECT_EQ(FSUtilities::isDiskAPFS("/Volumes/Data/x"), true);
    EXPECT_EQ(FSUtilities::isDiskAppleFS("/Volumes/Data/x"), true);
    EXPECT_EQ(FSUtilities::isDiskAPFS("/Volumes/Old"), false);
    // The wider test accepts hfs as well as apfs, while isDiskAPFS rejects hfs.
    EXPECT_EQ(FSUtilities::isDiskAppleFS("/Volumes/Old"), true);
    EXPECT_EQ(FSUtilities::isDiskAppleFS("/Volumes/Stick"), false);
    EXPECT_TRUE(isMacFormatted("/Volumes/Old"));
    EXPECT_FALSE(isMacFormatted("/Volumes/Stick"));

    // A path below no other mount belongs to the root volume. A mount point is its own disk path.
    EXPECT_EQ(FSUtilities::diskPathFromFullPath("/Users/x"), "/");
    EXPECT_EQ(FSUtilities::diskPathFromFullPath("/Volumes/Data/x/y"), "/Volumes/Data");
    EXPECT_EQ(FSUtilities::diskPathFromFullPath("/Volumes/Data"), "/Volumes/Data");
}

TEST_F(FakeLayoutTest, BootAliasReplacesRootEntries)
{
    EXPECT_EQ(bootVolumeURL(), "/Volumes/Macintosh HD");
    // The root entry gives way to the boot alias, and entries for other volumes stay. The alias
    // appears even when the list was empty.
    EXPECT_EQ(fixBootVolumeURLs({ "/", "/Volumes/Backup" }),
        (std::vector<std::string> { "/Volumes/Backup", "/Volumes/Macintosh HD" }));
    EXPECT_EQ(fixBootVolumeURLs({}), (std::vector<std::string> { "/Volumes/Macintosh HD" }));
    platform::Services noBoot;
    noBoot.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>(std::nullopt);
    // Takes over from the fixture's services until the end of this test. With no boot alias in the
    // layout, the root entry is dropped and nothing replaces it.
    platform::ScopedServices scopedNoBoot(noBoot);
    EXPECT_EQ(fixBootVolumeURLs({ "/" }), std::vector<std::string> {});
}

TEST(FsUtilitiesTest, TypeTestsOnTheRunningSystem)
{
    // "/" always counts as a native disk, whatever it is built on (often overlay in containers).
    EXPECT_TRUE(isMacFormatted("/"));
    // The wide test accepts the root by its path, while this one looks at the real file system
    // type, so the two differ on Linux.
    EXPECT_EQ(FSUtilities::isDiskAppleFS("/"), false);
    EXPECT_FALSE(FSUtilities::isDiskAPFS("/no/such/path"));
    // Holds where /usr is not a mount of its own.
    EXPECT_EQ(FSUtilities::diskPathFromFullPath("/usr/bin"), "/");
}

TEST(FsUtilitiesTest, DecodingNamesReplacesIllFormedBytes)
{
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // The number of marks depends on how far a sequence was well formed. E2 82 is a correct start
    // that was cut short and gives one mark. ED A0 80 encodes a surrogate: A0 may not follow ED,
    // so each of the three bytes gets its own mark. C0 can't start a sequence, so C0 AF gives two.
    for (const Case& c : { Case { "plain.txt", "plain.txt" }, Case { "caf\xC3\xA9", "caf\xC3\xA9" },
             Case { "a\xFF"
                    "b",
                 "a" + fffd + "b" },
             Case { "\xC3", fffd },
             Case { "\xE2\x82"
                    "x",
                 fffd + "x" },
             Case { "\xED\xA0\x80", fffd + fffd + fffd },
             Case { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" }, Case { "\xC0\xAF", fffd + fffd } }) {
        EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.expected);
        // Valid text is text that decoding leaves unchanged. This works as a check because no
        // input here contains a genuine replacement character.
        EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.expected);
    }
}

} // namespace
