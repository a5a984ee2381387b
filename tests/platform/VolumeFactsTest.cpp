// The Linux volume facts, read from the running system.
#include "Platform/fs/FileSystemInfo.h"
#include "TempTree.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The list of volumes is an optional, so the first assertion stops the test before a failed read
// is dereferenced.
TEST(VolumeFactsTest, MountedVolumesStartFromRootAndSkipPseudoFileSystems)
{
    LinuxFileSystemInfo info;
    const auto volumes = info.mountedVolumePaths();
    ASSERT_TRUE(volumes);
    EXPECT_NE(std::find(volumes->begin(), volumes->end(), "/"), volumes->end());
    for (const std::string& path : *volumes) {
        // starts_with compares letters, not folders, so a mount at /devices would fail here just
        // as one at /dev/shm does.
        EXPECT_FALSE(
            path.starts_with("/proc") || path.starts_with("/sys") || path.starts_with("/dev"))
            << path;
        // Counts the path over the whole list, so a mount point reported twice fails.
        EXPECT_EQ(std::count(volumes->begin(), volumes->end(), path), 1) << path;
    }
}

TEST(VolumeFactsTest, RootVolumeFacts)
{
    LinuxFileSystemInfo info;
    EXPECT_EQ(info.volumeIsBrowsable("/"), true);
    EXPECT_EQ(info.volumeIsLocal("/"), true);
    EXPECT_TRUE(info.fileSystemTypeName("/"));
    const auto name = info.volumeName("/");
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    EXPECT_EQ(info.volumeRootPath("/"), "/");
    // value_or(0) makes an unknown capacity fail like a capacity of zero.
    EXPECT_GT(info.volumeTotalCapacity("/").value_or(0), 0);
    std::optional<double> created;
    // The result tells whether the question could be answered; created is left unchecked, so the
    // test passes with or without a date.
    EXPECT_TRUE(info.volumeCreationDate("/", created));
    EXPECT_EQ(info.isPackage("/usr"), false);
}

TEST(VolumeFactsTest, PathsInsideAVolumeAndMissingPaths)
{
    LinuxFileSystemInfo info;
    testsupport::TempTree tree { "a/b.txt=x" };
    const auto root = info.volumeRootPath(tree.path("a/b.txt"));
    ASSERT_TRUE(root);
    // The added slash keeps a root /tm from matching /tmp/x; the root "/" goes in unchanged.
    EXPECT_TRUE(tree.path().starts_with(*root == "/" ? "/" : *root + "/"));
    EXPECT_TRUE(info.itemExists(tree.path("a/b.txt")));
    EXPECT_FALSE(info.itemExists(tree.path("a/none")));
    // A missing item gets no volume root, not even that of the folder that would hold it.
    EXPECT_FALSE(info.volumeRootPath(tree.path("a/none")));
    EXPECT_FALSE(info.fileSystemTypeName(tree.path("a/none")));
    std::optional<double> created;
    EXPECT_FALSE(info.volumeCreationDate(tree.path("a/none"), created));
}

} // namespace
