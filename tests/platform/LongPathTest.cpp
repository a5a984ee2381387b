#include "Platform/fs/LongPath.h"

#include "TempTree.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempTree;

// A folder and a link to it, at the top of a temporary folder and at the end of a chain of
// folders whose path is longer than the kernel takes in one call: the folder opens either way,
// the link only when the last link is followed (the walkers refuse links they would loop on).
TEST(LongPath, OpensFoldersBeyondThePathLimitAndFollowsTheLastLinkOnlyWhenAsked)
{
    TempTree tree;
    const std::string name(200, 'n');
    std::string deep = tree.path();
    int fd = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
        deep += "/" + name;
    }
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
    }
    EXPECT_EQ(std::system(("rm -rf '" + tree.path() + "/" + name + "'").c_str()), 0);
}
