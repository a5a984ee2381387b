/*
 * Checks the file helpers: typed resource values of an item, facts about the volume it lies on,
 * and the handling of path strings. Values are fetched by key and come back as optionals, empty
 * when the item is missing or the requested type differs from the stored one. Tests of real items
 * use a temporary tree, while volume facts come from a fake service installed for one scope. The
 * path functions work on text alone, apart from those that look up existence or the home
 * directory.
 */
#include "Toolbelt/URLExtensions.h"

#include "FakeFileSystemInfo.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"
#include "TempTree.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace toolbelt;

TEST(URLValues, ValuesOfAnItem)
{
    // A trailing slash makes a folder, and name=content makes a file with that content.
    testsupport::TempTree tree({ "folder/", ".hidden=x", "file.txt=hello" });
    EXPECT_EQ(value<bool>(tree.path("folder"), URLValues::isDirectoryKey), true);
    EXPECT_EQ(value<bool>(tree.path("file.txt"), URLValues::isDirectoryKey), false);
    EXPECT_EQ(value<bool>(tree.path("missing"), URLValues::isDirectoryKey), std::nullopt);
    EXPECT_EQ(value<bool>(tree.path(".hidden"), URLValues::isHiddenKey), true);
    EXPECT_EQ(value<bool>(tree.path("file.txt"), URLValues::isHiddenKey), false);
    EXPECT_EQ(value<bool>(tree.path("file.txt"), URLValues::isWritableKey), true);
    EXPECT_EQ(value<bool>(tree.path("folder"), URLValues::isPackageKey), false);
    EXPECT_EQ(value<bool>("/", URLValues::isVolumeKey), true);
    EXPECT_EQ(value<bool>(tree.path("folder"), URLValues::isVolumeKey), false);
    EXPECT_EQ(
        value<std::string>(tree.path("folder"), URLValues::parentDirectoryURLKey), tree.path());
    EXPECT_EQ(value<std::string>(tree.path("file.txt"), URLValues::effectiveIconKey), "text-plain");
    // The right key, the wrong type: absent, not a conversion.
    EXPECT_EQ(value<std::string>(tree.path("folder"), URLValues::isDirectoryKey), std::nullopt);

    // Just the hidden flag is asked for, so the set holds no answer about being a directory even
    // though the item is one.
    const auto values = resourceValues(tree.path("folder"), { URLValues::isHiddenKey });
    ASSERT_TRUE(values);
    EXPECT_FALSE(
        get(URLValues::isDirectoryKey, *values).has_value()); // not fetched: nil, not false
    // The untyped getter returns std::any, and any_cast needs the exact stored type.
    EXPECT_EQ(std::any_cast<bool>(get(URLValues::isHiddenKey, *values)), false);
}

TEST(URLValues, VolumeValuesComeFromTheFileSystemInfo)
{
    testsupport::TempTree tree({ "a/" });
    auto fs = std::make_shared<testsupport::FakeFileSystemInfo>();
    fs->addVolume("/", { "Root", "ext4" });
    // Mounted on the tree's own folder, so an item inside belongs to both paths; volume() must
    // choose this nearer mount over the root.
    fs->addVolume(tree.path(), { "Data", "nfs4", true, false });
    platform::Services fakes;
    fakes.fileSystemInfo = fs;
    // The fake is in force as long as this object lives, so it has to outlast the lookups below.
    platform::ScopedServices services(fakes);

    EXPECT_EQ(volume(tree.path("a")), tree.path());
    EXPECT_EQ(value<bool>(tree.path("a"), URLValues::volumeIsLocalKey), false);
    EXPECT_EQ(
        value<std::string>(tree.path("a"), URLValues::volumeLocalizedFormatDescriptionKey), "nfs4");
    EXPECT_EQ(diskFormatRaw(tree.path("a")), std::nullopt); // a network volume is no disk
    EXPECT_EQ(diskFormatRaw("/"), "ext4");
    // The missing item lies under a known mount, yet it gets no format.
    EXPECT_EQ(diskFormatRaw(tree.path("missing")), std::nullopt);
    EXPECT_EQ(displayName("/"), "Root");
}

TEST(URLExtensions, DisplayNameFallsBackToTheLastComponent)
{
    // Nothing exists at this path, so the name can come from the text alone.
    EXPECT_EQ(displayName("/nowhere/at/all/report.pdf"), "report.pdf");
    testsupport::TempTree tree({ "Folder/" });
    EXPECT_EQ(displayName(tree.path("Folder")), "Folder");
    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
    // The root has no component after its slash and is returned as it is, not as an empty name.
    EXPECT_EQ(lastPathComponent("/"), "/");
}

TEST(URLExtensions, DeletingTheLastComponentKeepsTheRoot)
{
    // A trailing slash belongs to the last component, so "/a/b/" gives "/a". A file directly under
    // the root leaves "/", while a bare name has no folder and leaves an empty string.
    const std::pair<const char*, const char*> cases[] = {
        { "/a/b/c.txt", "/a/b" },
        { "/a/b/", "/a" },
        { "/file.txt", "/" },
        { "/", "/" },
        { "name", "" },
        { "", "" },
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(deletingLastPathComponent(path), folder) << path;
    // Repeated slashes at the end are skipped as one.
    EXPECT_EQ(lastPathComponentView("/a/b//"), "b");
}

struct DisplayCase {
    const char* name;
    const char* path;
    const char* shown;
};

// Failure messages show the path, which tells more than the case name already in the test's title.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.path; }

class DisplayPath : public testing::TestWithParam<DisplayCase> { };

TEST_P(DisplayPath, DropsTheVolumesFolder)
{
    // The layout decides which leading folder counts as the place for volumes, so these cases do
    // not depend on the machine's own mounts.
    const testsupport::FakeVolumeLayout layout;
    EXPECT_EQ(displayPath(GetParam().path, layout), GetParam().shown);
}

// The slash is part of what is dropped: "/Volumes/" becomes empty, but "/Volumes" lacks it and
// stays whole.
INSTANTIATE_TEST_SUITE_P(URLExtensions, DisplayPath,
    testing::Values(DisplayCase { "volume", "/Volumes/Backup/Photos", "Backup/Photos" },
        DisplayCase { "volumesAlone", "/Volumes/", "" },
        DisplayCase { "noSlash", "/Volumes", "/Volumes" },
        DisplayCase { "home", "/Users/someone/Documents", "/Users/someone/Documents" },
        DisplayCase { "accented", "/Volumes/Donn\u00e9es", "Donn\u00e9es" }),
    [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

TEST(URLExtensions, DisplayPathOnLinuxDropsMountFolders)
{
    // The same function with the Linux layout drops "/mnt/" and leaves a home folder in full.
    const platform::LinuxVolumeLayout layout;
    EXPECT_EQ(displayPath("/mnt/usb/photos", layout), "usb/photos");
    EXPECT_EQ(displayPath("/home/someone", layout), "/home/someone");
}

TEST(URLExtensions, URLForFileWhichExistsExpandsTheTilde)
{
    const std::string home = platform::paths::homeDirectory().toStdString();
    // Makes sure the folder exists, since the lookup returns a path for existing items; a folder
    // already there is no error.
    std::filesystem::create_directories(home + "/Documents");
    EXPECT_EQ(URLForFileWhichExists("~/Documents"), home + "/Documents");
    EXPECT_EQ(URLForFileWhichExists("~"), home);
    EXPECT_EQ(URLForFileWhichExists("~/no such folder"), std::nullopt);
    EXPECT_EQ(URLForFileWhichExists(""), std::nullopt);
    // With no such user to look up, the path comes back unchanged.
    EXPECT_EQ(expandingTildeInPath("~no-such-user-here/x"), "~no-such-user-here/x");
    // A tilde is expanded at the start of the path, not inside a later component.
    EXPECT_EQ(expandingTildeInPath("/a/~b"), "/a/~b");
    EXPECT_TRUE(isReachable(home));
    EXPECT_FALSE(isReachable(home + "/missing"));
}
