// The startup-disk location on the Linux layout with the home folder on a volume of its own.
#include "Dragnet/core/SearchLocation.h"
#include "FakeFileSystemInfo.h"
#include "Platform/Services.h"
#include "Platform/fs/VolumeLayout.h"

#include <QtGlobal>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

// The shared volume list is made once per process: these volumes are in place before it is.
class HomeVolumesEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        auto fs = std::make_shared<testsupport::FakeFileSystemInfo>();
        fs->addVolume("/", { .name = "root", .fsType = "ext4" });
        fs->addVolume("/home", { .name = "home", .fsType = "ext4" });
        fs->addVolume("/srv/data", { .name = "data", .fsType = "xfs" });
        fs->addVolume("/mnt/stick", { .name = "STICK", .fsType = "vfat" });
        fs->addVolume("/net/users", { .name = "users", .fsType = "nfs", .local = false });
        platform::Services fakes;
        fakes.volumeLayout = std::make_shared<platform::LinuxVolumeLayout>();
        fakes.fileSystemInfo = fs;
        scoped_ = std::make_unique<platform::ScopedServices>(fakes);
        savedHome_ = qgetenv("HOME");
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome_);
        scoped_.reset();
    }

private:
    std::unique_ptr<platform::ScopedServices> scoped_;
    QByteArray savedHome_;
};
[[maybe_unused]] testing::Environment* const environment
    = testing::AddGlobalTestEnvironment(new HomeVolumesEnvironment);

TEST(SearchLocationHomeVolume, TheStartupDiskAlsoWalksTheVolumeOfTheHomeFolder)
{
    struct Case {
        const char* home;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        { "/home/me", { "/", "/home" } }, { "/home", { "/", "/home" } },
        { "/srv/data/me", { "/", "/srv/data" } },
        { "/root", { "/" } }, // on the startup disk itself
        { "/mnt/stick/me", { "/" } }, // not a native volume
        { "/net/users/me", { "/" } }, // not a local volume
        { "/homeless", { "/" } }, // beside "/home", not inside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        qputenv("HOME", c.home);
        EXPECT_EQ(SearchLocationType::home().locationURLs(), c.urls);
        const SearchLocation location(SearchLocationType::home());
        EXPECT_EQ(location.locationURLs, c.urls);
        EXPECT_TRUE(location.contains(std::string(c.home) + "/notes.txt"));
    }
}

} // namespace
