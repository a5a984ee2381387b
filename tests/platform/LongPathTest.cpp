#include "Platform/fs/LongPath.h"

#include "Platform/fs/DirectoryStream.h"
#include "Platform/fs/MountTable.h"
#include "TempTree.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempTree;

// A folder and a link to it, at the top of a temporary folder and at the end of a chain of
// folders whose path is longer than the kernel takes in one call: the folder opens either way,
// the link only when the last link is followed (the walkers refuse links they would loop on),
// and its volume is found either way.
TEST(LongPath, OpensFoldersBeyondThePathLimitAndFollowsTheLastLinkOnlyWhenAsked)
{
    TempTree tree;
    const std::string deep = tree.addFolderChain(std::string(200, 'n'), 25);
    ASSERT_FALSE(deep.empty());
    const int fd = platform::openFolderAtPath(deep);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::mkdirat(fd, "folder", 0755), 0);
    ASSERT_EQ(::symlinkat("folder", fd, "link"), 0);
    ::close(fd);
    tree.add("folder/");
    ASSERT_EQ(::symlink("folder", tree.path("link").c_str()), 0);
    ASSERT_GT(deep.size(), std::size_t(PATH_MAX));

    for (const std::string& base : { tree.path(), deep }) {
        SCOPED_TRACE(base.size());
        for (const bool follow : { true, false }) {
            const int folder = platform::openFolderAtPath(base + "/folder", follow);
            EXPECT_GE(folder, 0);
            ::close(folder);
            const int link = platform::openFolderAtPath(base + "/link", follow);
            EXPECT_EQ(link >= 0, follow);
            if (link >= 0)
                ::close(link);
        }
        errno = 0;
        EXPECT_EQ(platform::openFolderAtPath(base + "/missing"), -1);
        EXPECT_EQ(errno, ENOENT);
        // A search starts from a folder opened the same way, and finds its volume.
        EXPECT_TRUE(platform::DirectoryStream((base + "/folder").c_str()).isOpen());
        EXPECT_EQ(platform::DirectoryStream((base + "/missing").c_str()).openError(), ENOENT);
        const auto volume = platform::MountTable::mountForPath(base + "/folder");
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->mountPoint, platform::MountTable::mountForPath(tree.path())->mountPoint);
    }
}
