/*
 * Checks a lister that returns an error number together with the files and folders directly inside
 * a path, using real folders on disk. Expected values are mostly taken from lstat and readdir, so
 * the lister is measured against what the kernel says. Small trees cover item kinds, ids, paths
 * and unusual names, and one folder of 3000 long names covers listings that need several reads,
 * reuse of an iterator and use on several threads. A path that cannot be listed gives error 0 and
 * no items, so callers cannot tell it from an empty folder.
 */
#include "Dragnet/core/DirectoryIterator.h"
#include "TempTree.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace trawler;

namespace {

std::vector<std::string> names(const std::vector<FSItemAndAttrs>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.name);
    return result;
}

// The names of the regular files and folders in readdir's order, which is the kernel's order.
std::vector<std::string> readdirOrder(const std::string& path)
{
    std::vector<std::string> result;
    DIR* dir = opendir(path.c_str());
    while (dirent* entry = readdir(dir)) {
        // The type comes straight from the directory entry. On a file system that reports
        // DT_UNKNOWN the entries would be missing here, and the comparison would fail.
        if (entry->d_type == DT_REG || entry->d_type == DT_DIR) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                result.push_back(name);
        }
    }
    closedir(dir);
    return result;
}

// Reading /proc/self/fd opens a descriptor that is counted too. Two calls both include it, so
// comparing them is sound while a single count is one too high.
int openDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class DirectoryIteratorTest : public testing::Test {
protected:
    std::unique_ptr<DirectoryIterator> iterator = DirectoryIterator::make();
};

TEST_F(DirectoryIteratorTest, ListsFilesAndFoldersOnly)
{
    testsupport::TempTree tree { "a.txt=hello", "sub/", "sub/inner.txt=x" };
    ASSERT_EQ(symlink("a.txt", tree.path("link-to-file").c_str()), 0);
    ASSERT_EQ(symlink("sub", tree.path("link-to-folder").c_str()), 0);
    ASSERT_EQ(mkfifo(tree.path("fifo").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    // Starts out as zeros, so the copied path is followed by a terminator. The strict length check
    // below keeps room for it.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = tree.path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    ASSERT_TRUE(iterator);
    // The socket and the iterator already exist here, and the socket is closed after the second
    // count. Moving either step between the two counts would change the difference and hide or
    // fake a leaked descriptor.
    const int descriptors = openDescriptorCount();
    auto [error, items] = iterator->contentsOfDirectoryAtPath(tree.path());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(openDescriptorCount(), descriptors);
    close(sock);
    // The listing comes in the kernel's order, which is not fixed for a new folder, so it is
    // sorted before items are picked by index.
    std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.name < b.name; });
    ASSERT_EQ(names(items), (std::vector<std::string> { "a.txt", "sub" }));

    const FSItemAndAttrs& file = items[0];
    struct stat info { };
    ASSERT_EQ(lstat(tree.path("a.txt").c_str(), &info), 0);
    EXPECT_EQ(file.fullPath, tree.path() + "/a.txt");
    EXPECT_FALSE(file.isDirectory);
    EXPECT_EQ(file.fileSize, 5u);
    EXPECT_EQ(file.modifyTime.tv_sec, info.st_mtim.tv_sec);
    EXPECT_EQ(file.modifyTime.tv_nsec, info.st_mtim.tv_nsec);
    EXPECT_EQ(file.accessTime.tv_sec, info.st_atim.tv_sec);
    EXPECT_EQ(file.object, info.st_ino);
    ASSERT_TRUE(file.fileSystem);
    // The file system id is made of the device's major and minor numbers, and the object id is the
    // inode number.
    EXPECT_EQ(file.fileSystem->val[0], static_cast<std::int32_t>(major(info.st_dev)));
    EXPECT_EQ(file.fileSystem->val[1], static_cast<std::int32_t>(minor(info.st_dev)));

    const FSItemAndAttrs& folder = items[1];
    EXPECT_TRUE(folder.isDirectory);
    // A folder is reported with size 0, not with the size that lstat gives for it.
    EXPECT_EQ(folder.fileSize, 0u);
    EXPECT_EQ(folder.fullPath, tree.path() + "/sub");
}

TEST_F(DirectoryIteratorTest, FolderIdsTurnBackIntoPaths)
{
    testsupport::TempTree tree { "sub/" };
    const auto [error, items] = iterator->contentsOfDirectoryAtPath(tree.path());
    ASSERT_EQ(items.size(), 1u);
    char path[1024];
    // The file system id and the object id together must be enough to get the path back, so items
    // have to carry both.
    const ssize_t length
        = fsgetpath_compat(path, sizeof path, &*items[0].fileSystem, *items[0].object);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(path), items[0].fullPath);
}

TEST_F(DirectoryIteratorTest, PathsThatListNothing)
{
    testsupport::TempTree tree { "plain.txt=x" };
    ASSERT_EQ(mkfifo(tree.path("fifo").c_str(), 0600), 0);
    // Opening a fifo for reading normally waits for a writer, and there is none here, so a lister
    // that did so would hang this test.
    for (const std::string& path : { std::string(), tree.path("missing"), tree.path("plain.txt"),
             tree.path("fifo") /* must not block */ }) {
        const auto [error, items] = iterator->contentsOfDirectoryAtPath(path);
        EXPECT_EQ(error, 0) << path;
        EXPECT_TRUE(items.empty()) << path;
    }
}

TEST_F(DirectoryIteratorTest, UnreadableFolderLooksEmpty)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    testsupport::TempTree tree { "locked/", "locked/x=1" };
    ASSERT_EQ(chmod(tree.path("locked").c_str(), 0), 0);
    const auto [error, items] = iterator->contentsOfDirectoryAtPath(tree.path("locked"));
    // The permissions come back before the checks, so that the tree can be removed even if one of
    // them fails.
    chmod(tree.path("locked").c_str(), 0700);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(items.empty());
}

TEST_F(DirectoryIteratorTest, RootGetsADoubleSlash)
{
    const auto [error, items] = iterator->contentsOfDirectoryAtPath("/");
    EXPECT_EQ(error, 0);
    ASSERT_FALSE(items.empty());
    // Full paths are the given path, a slash and the name, without a special case for the root:
    // "/" and "tmp" give "//tmp", which Linux resolves to the same place.
    for (const auto& item : items)
        EXPECT_EQ(item.fullPath, "//" + item.name);
}

TEST_F(DirectoryIteratorTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // The byte E9 followed by a slash or a space is not valid UTF-8. Replacing it during a
    // conversion would give a path that names nothing.
    testsupport::TempTree tree({ "caf\xE9/" });
    const std::string file = tree.path("caf\xE9/caf\xE9 notes.txt");
    std::fclose(std::fopen(file.c_str(), "w"));
    auto [error, items] = iterator->contentsOfDirectoryAtPath(tree.path());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "caf\xE9");
    ASSERT_TRUE(items[0].isDirectory);

    // Feeds the returned path back into the lister, which works only if the bytes came through
    // unchanged.
    std::tie(error, items) = iterator->contentsOfDirectoryAtPath(items[0].fullPath);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "caf\xE9 notes.txt");
    EXPECT_EQ(items[0].fullPath, file);
    struct stat info { };
    EXPECT_EQ(::lstat(items[0].fullPath.c_str(), &info), 0) << "the path must name the file";
}

// Long names make the folder span many 64 KiB reads.
class LargeFolder : public testing::Test {
protected:
    // The folder is built once for the whole suite, as the tests merely read it. The names alone
    // take over 360000 bytes, more than five times 64 KiB, and every tenth entry is a folder, 300
    // in all.
    static void SetUpTestSuite()
    {
        tree = new testsupport::TempTree();
        const std::string padding(120, 'n');
        for (int i = 0; i < 3000; ++i) {
            const std::string name = tree->path() + "/" + padding + std::to_string(i);
            if (i % 10 == 0)
                mkdir(name.c_str(), 0700);
            else
                std::fclose(std::fopen(name.c_str(), "w"));
        }
    }
    static void TearDownTestSuite() { delete tree; }
    static testsupport::TempTree* tree;
};
testsupport::TempTree* LargeFolder::tree = nullptr;

TEST_F(LargeFolder, IsListedCompletelyInKernelOrder)
{
    auto iterator = DirectoryIterator::make();
    const auto [error, items] = iterator->contentsOfDirectoryAtPath(tree->path());
    EXPECT_EQ(error, 0);
    ASSERT_EQ(items.size(), 3000u);
    // Compared without sorting, so an entry lost, repeated or moved where one read ends and the
    // next begins would show up.
    EXPECT_EQ(names(items), readdirOrder(tree->path()));
    EXPECT_EQ(
        std::count_if(items.begin(), items.end(), [](auto& i) { return i.isDirectory; }), 300);
    // The same iterator lists the next folder from a clean start.
    testsupport::TempTree small { "one" };
    EXPECT_EQ(names(iterator->contentsOfDirectoryAtPath(small.path()).second),
        std::vector<std::string> { "one" });
}

TEST_F(LargeFolder, IteratorsOnSeveralThreadsAgree)
{
    // All slots exist before a thread starts. Each thread keeps a reference to its own slot, which
    // growing the vector would break.
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result] {
            // Each thread makes its own iterator; the folder is the one thing they share.
            auto iterator = DirectoryIterator::make();
            result = names(iterator->contentsOfDirectoryAtPath(tree->path()).second);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, results[0]);
    EXPECT_EQ(results[0].size(), 3000u);
}

} // namespace
