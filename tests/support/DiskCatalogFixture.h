#pragma once

#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "FakeClock.h"
#include "FakeDiskCatalogLister.h"
#include "FakeFileSystemInfo.h"
#include "FakeFinderWindows.h"
#include "FakeFsEventJournal.h"
#include "FakeMainQueue.h"
#include "Platform/Services.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/fs/VolumeLayout.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace trawler {

// The engine's queue-only state, for tests that set up or read what waits to be listed. Touch it
// only from blocks on the engine's queue, or before the engine is shared.
struct DiskCatalogDataEngineTestPeer {
    static std::vector<std::string>& pathsFromSearchResults(DiskCatalogDataEngine& engine)
    {
        return engine.pathsFromSearchResults_;
    }
    static const std::vector<PathAndSource>& pathsToCatalog(const DiskCatalogDataEngine& engine)
    {
        return engine.pathsToCatalog_;
    }
    static DiskCatalogDataEngine::Budgets& budgets(DiskCatalogDataEngine& engine)
    {
        return engine.budgets_;
    }
    static toolbelt::DispatchSemaphore& eventsThreadSemaphore(DiskCatalogDataEngine& engine)
    {
        return engine.eventsThreadSemaphore_;
    }
};

} // namespace trawler

using Peer = trawler::DiskCatalogDataEngineTestPeer;

namespace testsupport {

// A layout where paths are compared as they are, every folder lies on "/", and only a few
// system folders exist ("/tmp" is not one of them, so real temporary trees can be catalogued).
class PlainVolumeLayout final : public platform::VolumeLayout {
public:
    std::string volumesFolder() const override { return {}; }
    std::optional<std::string> bootVolumePath() const override { return std::string("/"); }
    bool rewritesPathsOntoBootVolume() const override { return false; }
    std::string volumeRootOutsideVolumesFolder(std::string_view) const override { return "/"; }
    const std::vector<std::string>& displayPrefixes() const override { return none_; }
    std::vector<std::string> walkSkipFolders(std::string_view) const override { return {}; }
    const std::vector<std::string>& systemDiskMarkers() const override { return none_; }
    const std::vector<std::string>& systemFolders() const override { return systemFolders_; }
    const std::vector<std::string>& systemPaths() const override { return systemPaths_; }
    std::optional<std::string> userLibraryFolder() const override { return std::nullopt; }

private:
    std::vector<std::string> none_;
    std::vector<std::string> systemFolders_ { "/bin", "/etc", "/proc", "/sys", "/usr" };
    std::vector<std::string> systemPaths_ { "/" };
};

// A disk catalog on fakes: folders from a `FakeDiskCatalogLister`, volumes and their
// file-system types from a `FakeFileSystemInfo` ("/" is an "ext4" volume), a scripted journal,
// scripted file-manager windows, a fake clock and main queue, settings of its own, and the home
// folder "/Users/me".
class DiskCatalogFixture : public ::testing::Test {
protected:
    explicit DiskCatalogFixture(std::shared_ptr<const platform::VolumeLayout> layout
        = std::make_shared<PlainVolumeLayout>())
        : savedHome_(qgetenv("HOME"))
        , layout_(std::move(layout))
    {
        qputenv("HOME", "/Users/me");
        fileSystem->addVolume("/", { "Disk", "ext4" });
        platform::Services replacement;
        replacement.clock = clock;
        replacement.mainQueue = mainQueue;
        replacement.defaults = defaults;
        replacement.volumeLayout = layout_;
        replacement.fileSystemInfo = fileSystem;
        scoped_ = std::make_unique<platform::ScopedServices>(replacement);
        engine = std::make_shared<trawler::DiskCatalogDataEngine>(lister, journal, windows);
    }
    ~DiskCatalogFixture() override
    {
        journal->releaseReplays();
        engine->waitForEventsThread();
        engine->catalogsAccessQueue.waitUntilIdle();
        engine.reset();
        scoped_.reset();
        qputenv("HOME", savedHome_);
    }

    // Waits until the catalog's queue has run everything given to it so far.
    void drain() { engine->catalogsAccessQueue.waitUntilIdle(); }
    // Runs `block` on the catalog's queue and waits for it.
    void onQueue(const std::function<void()>& block) { engine->catalogsAccessQueue.sync(block); }

    // The folders of the catalog, oldest first.
    std::vector<std::string> cataloguedFolders()
    {
        std::vector<std::string> folders;
        onQueue([&] {
            for (const auto& set : engine->contentSets())
                folders.push_back(set.directoryPath);
        });
        return folders;
    }
    // A copy of the record of `folder`, when there is one.
    std::optional<trawler::DiskCatalogContentSet> record(const std::string& folder)
    {
        std::optional<trawler::DiskCatalogContentSet> found;
        onQueue([&] {
            for (const auto& set : engine->contentSets())
                if (set.directoryPath == folder)
                    found = set;
        });
        return found;
    }

    QTemporaryDir settingsFolder;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeMainQueue> mainQueue = std::make_shared<FakeMainQueue>(clock);
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(
        QStringLiteral("com.bluepine.Trawler"), false, settingsFolder.path());
    std::shared_ptr<FakeFileSystemInfo> fileSystem = std::make_shared<FakeFileSystemInfo>();
    std::shared_ptr<FakeDiskCatalogLister> lister = std::make_shared<FakeDiskCatalogLister>();
    std::shared_ptr<FakeFsEventJournal> journal = std::make_shared<FakeFsEventJournal>();
    std::shared_ptr<FakeFinderWindows> windows = std::make_shared<FakeFinderWindows>();
    std::shared_ptr<trawler::DiskCatalogDataEngine> engine;

private:
    QByteArray savedHome_;
    std::shared_ptr<const platform::VolumeLayout> layout_;
    std::unique_ptr<platform::ScopedServices> scoped_;
};

} // namespace testsupport
