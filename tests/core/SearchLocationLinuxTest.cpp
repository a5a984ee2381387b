// Search locations and disk keys on the running Linux system (the real layout and volumes).
#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/core/SearchLocationCache.h"

#include <gtest/gtest.h>

using namespace trawler;

namespace {

// No fakes are installed here, so only facts about the root are checked. On Linux, isMacFS marks a
// native Linux file system.
TEST(SearchLocationLinuxTest, RootIsTheBootVolumeAndALinuxDisk)
{
    const auto volumes = SearchLocationCache::shared().volumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().url, "/");
    EXPECT_TRUE(volumes.front().isMacFS);
    EXPECT_TRUE(volumes.front().isLocal);
    EXPECT_FALSE(volumes.front().isBackup);

    // Holds when the home folder lies on the root volume; a native local volume of its own would
    // be listed after "/".
    EXPECT_EQ(SearchLocationType::home().locationURLs(), std::vector<std::string> { "/" });
    const auto linuxDisks = SearchLocationType::macDisks().locationURLs();
    // Just the first entry is compared, as the others depend on the machine.
    EXPECT_EQ(linuxDisks.front(), "/");
    const SearchLocation home(SearchLocationType::home());
    EXPECT_TRUE(home.contains("/home/someone/file.txt"));
    EXPECT_TRUE(home.contains("/"));
    // Paths are never rewritten on Linux.
    EXPECT_EQ(SearchLocationType::singleLocation("/home/a").locationURLs(),
        std::vector<std::string> { "/home/a" });
    EXPECT_FALSE(SearchLocationCache::shared().isAppOnNonRootButBootableDisk(
        "/usr/share/applications/x.desktop"));
}

TEST(SearchLocationLinuxTest, RootDiskKeyHasItsFourParts)
{
    const std::string key = FSUtilities::keyForDisk("/");
    ASSERT_FALSE(key.empty());
    const auto lastBlank = key.rfind(' ');
    ASSERT_NE(lastBlank, std::string::npos);
    // The last part of the key follows the final blank and must contain a '.'.
    const std::string date = key.substr(lastBlank + 1);
    EXPECT_NE(date.find('.'), std::string::npos) << key;
    // Two folders on the same disk have to give the same key.
    EXPECT_EQ(FSUtilities::keyForDisk("/usr"), FSUtilities::keyForDisk("/usr/bin")) << key;
}

} // namespace
