/*
 * Checks how paths are split into a volume and the rest, and how they are shortened for display.
 * Tables of input and expected paths run the shared algorithms on a fake layout with a /Volumes/
 * folder, and plain tests put the Linux layout through the same calls. Further tests hold the
 * metadata walk, the volume list and the folders to skip to one answer about kernel folders, and
 * check that a layout installed for a scope is given back at its end.
 */
#include "Platform/fs/VolumeLayout.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"
#include "Platform/fs/MountTable.h"
#include "Platform/metadata/ScopeWalker.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace platform;

namespace {

struct PathCase {
    const char* name;
    const char* path;
    const char* expected;
};
// googletest finds this overload through the argument's namespace and prints it for a failing
// case, in place of the raw bytes of two pointers.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name << ": " << c.path; }
// The name becomes part of the test's name, so it must be unique in its table and hold nothing but
// letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<PathCase>& info) { return info.param.name; }

// The path algorithms every layout shares (VolumeLayout's own code), run on a layout that gathers
// volumes below "/Volumes/" and lists the boot volume there; Linux's layout below takes the
// other branch of each.
class SharedLocationForm : public testing::TestWithParam<PathCase> { };
TEST_P(SharedLocationForm, PutsPathsOutsideVolumesBehindTheBootAlias)
{
    testsupport::FakeVolumeLayout layout;
    EXPECT_EQ(layout.locationForm(GetParam().path), GetParam().expected);
}
// "/Volumes" lacks the closing slash of the volumes folder, so it counts as a folder on the boot
// volume and gets the alias in front. Relative and empty paths come back unchanged.
INSTANTIATE_TEST_SUITE_P(Table, SharedLocationForm,
    testing::Values(
        PathCase { "Home", "/Users/me/Documents", "/Volumes/Macintosh HD/Users/me/Documents" },
        PathCase { "OtherVolume", "/Volumes/Backup/Work", "/Volumes/Backup/Work" },
        PathCase { "VolumesItself", "/Volumes", "/Volumes/Macintosh HD/Volumes" },
        PathCase { "Relative", "relative/x", "relative/x" }, PathCase { "Empty", "", "" }),
    caseName);

class SharedVolumeRoot : public testing::TestWithParam<PathCase> { };
TEST_P(SharedVolumeRoot, FirstComponentBelowVolumesNamesTheVolume)
{
    testsupport::FakeVolumeLayout layout;
    EXPECT_EQ(layout.volumeRootOf(GetParam().path), GetParam().expected);
}
// "/Volumes/Data/x/y" is cut at the slash after Data. With no name below the folder there is
// nothing to cut, and "/Volumes/" comes back whole.
INSTANTIATE_TEST_SUITE_P(Table, SharedVolumeRoot,
    testing::Values(PathCase { "Nested", "/Volumes/Data/x/y", "/Volumes/Data" },
        PathCase { "VolumeItself", "/Volumes/Data", "/Volumes/Data" },
        PathCase { "VolumesFolder", "/Volumes/", "/Volumes/" }),
    caseName);

class SharedPathOnVolume : public testing::TestWithParam<PathCase> { };
TEST_P(SharedPathOnVolume, DropsTheVolumePart)
{
    testsupport::FakeVolumeLayout layout;
    EXPECT_EQ(layout.pathOnVolume(GetParam().path), GetParam().expected);
}
// A path that is just the volume gives the volume's name without a slash, not "/".
INSTANTIATE_TEST_SUITE_P(Table, SharedPathOnVolume,
    testing::Values(PathCase { "Nested", "/Volumes/Data/System/Library/x", "/System/Library/x" },
        PathCase { "BareVolume", "/Volumes/Data", "Data" },
        PathCase { "VolumesFolder", "/Volumes/", "" },
        PathCase { "Outside", "/usr/bin", "/usr/bin" }),
    caseName);

TEST(VolumeLayoutTest, DisplayPathDropsTheFirstMatchingPrefix)
{
    testsupport::FakeVolumeLayout layout;
    EXPECT_EQ(layout.displayPath("/Volumes/Backup/Photos"), "Backup/Photos");
    EXPECT_EQ(layout.displayPath("/Volumes/"), "");
    // The prefix includes its closing slash, so the folder's own path does not match and stays
    // whole.
    EXPECT_EQ(layout.displayPath("/Volumes"), "/Volumes");
    EXPECT_EQ(layout.displayPath("/Users/me"), "/Users/me");
}

TEST(VolumeLayoutTest, WithoutBootAliasNothingIsRewritten)
{
    testsupport::FakeVolumeLayout layout(std::nullopt);
    EXPECT_EQ(layout.locationForm("/Users/me"), "/Users/me");
}

TEST(VolumeLayoutTest, LinuxLayoutKeepsPathsAndDropsMediaPrefixes)
{
    LinuxVolumeLayout layout;
    EXPECT_EQ(layout.bootVolumePath(), "/");
    EXPECT_EQ(layout.locationForm("/home/ann/x"), "/home/ann/x");
    EXPECT_EQ(layout.pathOnVolume("/usr/bin"), "/usr/bin");
    EXPECT_EQ(layout.pathOnVolume("/mnt/disk/usr/x"), "/usr/x");
    EXPECT_EQ(layout.volumeRootOf("/"), "/");
    // A path that does not exist still gets a volume here: the root.
    EXPECT_EQ(layout.volumeRootOf("/no/such/folder"), "/");
    EXPECT_EQ(layout.displayPath("/mnt/disk/x"), "disk/x");
    // The media prefixes contain the user's name, so the test looks up the effective user's;
    // below, another user's folder keeps its full path.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string name = user->pw_name;
    EXPECT_EQ(layout.displayPath("/media/" + name + "/Stick/a"), "Stick/a");
    EXPECT_EQ(layout.displayPath("/run/media/" + name + "/Stick"), "Stick");
    // Removable media lie below /run, a system folder; on their own volume they are not.
    EXPECT_EQ(layout.pathOnVolume("/run/media/" + name + "/Stick/a"), "/a");
    EXPECT_EQ(layout.displayPath("/media/someone-else-entirely/Stick"),
        "/media/someone-else-entirely/Stick");
}

// The metadata walk, the list of volumes and the file-system walk once disagreed about
// /run/media: one list now answers for all three.
TEST(VolumeLayoutTest, KernelFoldersAreTheSameForEveryWalkAndTheVolumeList)
{
    // "/process" shares its first letters with "/proc" and "/run/mediafiles" with "/run/media", so
    // comparing letters instead of whole folder names would fail. "/run/media" itself still counts
    // as inside; what lies below it does not.
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        { "/proc", true },
        { "/proc/self", true },
        { "/process", false },
        { "/sys/class", true },
        { "/dev/shm", true },
        { "/run", true },
        { "/run/user/1000", true },
        { "/run/mediafiles", true },
        { "/run/media", true },
        { "/run/media/ann", false },
        { "/run/media/ann/USB", false },
        { "/media/ann/USB", false },
        { "/home/ann", false },
        { "/", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isInsideKernelFolder(c.path), c.inside) << c.path;
        EXPECT_EQ(ScopeWalker::isSystemTree(c.path), c.inside) << c.path;
        MountEntry mount;
        mount.mountPoint = c.path;
        // An ordinary disk type, so that the mount point alone decides whether the mount is
        // browsable.
        mount.fsType = "ext4";
        EXPECT_EQ(isBrowsableMount(mount), !c.inside) << c.path;
    }
    EXPECT_EQ(LinuxVolumeLayout().walkSkipFolders("/"), kernelFolders());
}

TEST(VolumeLayoutTest, RegistryHandsOutTheInstalledLayout)
{
    EXPECT_EQ(volumeLayout()->bootVolumePath(), "/");
    {
        Services fakes;
        fakes.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>();
        // The fake answers until this object goes out of scope; the check after the block proves
        // that the earlier layout is back.
        ScopedServices scoped(fakes);
        EXPECT_EQ(volumeLayout()->bootVolumePath(), "/Volumes/Macintosh HD");
    }
    EXPECT_EQ(volumeLayout()->bootVolumePath(), "/");
}

} // namespace
