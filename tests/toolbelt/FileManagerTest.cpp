/*
 * Checks that the folder helpers create and return the application's directories below the XDG
 * cache and data homes, and that failures come back as empty or false results instead of
 * exceptions. The tests work on the real file system, so the XDG variables should already point to
 * a disposable place. The main bundle and XDG_CACHE_HOME are shared by the whole process, and
 * tests that replace them do so only for their own duration.
 */
#include "Toolbelt/FileManager.h"
#include "Toolbelt/ErrorExtensions.h"
#include "Toolbelt/MainBundle.h"

#include "Platform/foundation/Paths.h"
#include "TempTree.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>

using toolbelt::BundleInfo;
using toolbelt::FileManager;
using toolbelt::ScopedMainBundle;
namespace fs = std::filesystem;

TEST(FileManager, AppCachesDirectoryIsMadeOnceAndFoundAgain)
{
    const std::string caches = platform::paths::cacheHome().toStdString();
    platform::Error error;
    const auto first = FileManager::appCachesDirectory(&error);
    ASSERT_TRUE(first) << error.description;
    EXPECT_EQ(*first, caches + "/com.bluepine.Trawler");
    EXPECT_TRUE(fs::is_directory(*first));
    // The folder exists by now, which is not a failure, and the error argument may be left out.
    EXPECT_EQ(FileManager::appCachesDirectory(), first);
}

TEST(FileManager, WithoutBundleIdentifierNothingIsMadeInsideCaches)
{
    const fs::path caches = platform::paths::cacheHome().toStdString();
    // No identifier at all, one that would climb out of the caches folder, and one that would span
    // two path levels: none may be used as a folder name.
    for (const auto& identifier : { std::optional<std::string>(), std::optional<std::string>(".."),
             std::optional<std::string>("a/b") }) {
        ScopedMainBundle bundle(BundleInfo { identifier, std::nullopt });
        // Comparing the number of entries before and after notices a stray folder whatever its
        // name is.
        const auto before
            = fs::exists(caches) ? std::distance(fs::directory_iterator(caches), {}) : 0;
        platform::Error error;
        EXPECT_FALSE(FileManager::appCachesDirectory(&error));
        EXPECT_FALSE(error.domain.empty());
        EXPECT_FALSE(FileManager::applicationScriptsDirectory());
        EXPECT_EQ(std::distance(fs::directory_iterator(caches), {}), before);
    }
}

TEST(FileManager, ApplicationScriptsDirectoryIsInTheDataFolder)
{
    const auto scripts = FileManager::applicationScriptsDirectory();
    ASSERT_TRUE(scripts);
    EXPECT_EQ(
        *scripts, platform::paths::dataHome().toStdString() + "/com.bluepine.Trawler/Scripts");
    EXPECT_TRUE(fs::is_directory(*scripts));
}

TEST(FileManager, CachesFolderBlockedByAFileFailsWithItsError)
{
    // A regular file stands where the caches folder should be, so no directory can be made below
    // it.
    testsupport::TempTree tree({ "caches=not a folder" });
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    // The variable is changed while the process runs, so the test relies on the cache path being
    // looked up again at the call. It is set back at the end for the tests that follow.
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(tree.path("caches")));
    platform::Error error;
    EXPECT_FALSE(FileManager::appCachesDirectory(&error));
    EXPECT_EQ(error.domain, toolbelt::NSPOSIXErrorDomain);
    qputenv("XDG_CACHE_HOME", saved);
}

TEST(FileManager, RemoveItemNeverThrows)
{
    testsupport::TempTree tree(
        { "folder/", "folder/inner/", "folder/inner/a.txt=x", "file.txt=y" });
    // The folder holds a nested folder with a file in it, so this succeeds only if removal is
    // recursive.
    EXPECT_TRUE(FileManager::removeItem_NoThrow(tree.path("folder")));
    EXPECT_FALSE(fs::exists(tree.path("folder")));
    EXPECT_TRUE(FileManager::removeItem_NoThrow(tree.path("file.txt")));
    // A missing item and an empty path both count as not removed.
    EXPECT_FALSE(FileManager::removeItem_NoThrow(tree.path("missing")));
    EXPECT_FALSE(FileManager::removeItem_NoThrow(""));
}

TEST(ErrorExtensions, POSIXerrnoDescribesTheCurrentErrno)
{
    ASSERT_EQ(::open("/nonexistent/really/not-here", O_RDONLY), -1);
    // This reads errno, so it has to follow the failed open directly, before another call can
    // overwrite the value.
    const platform::Error error = toolbelt::POSIXerrno();
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.description, std::strerror(ENOENT));
}
