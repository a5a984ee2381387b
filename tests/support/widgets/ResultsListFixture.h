#pragma once

#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "FakeClock.h"
#include "FakeDesktopServices.h"
#include "FakeFileIcons.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/foundation/UserDefaults.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// What the tests of the results list stand on: a fake clock and main queue (delays and timers
// move only when the test advances them), settings in a temporary folder, fake icons and a fresh
// icon cache, and the application's registered settings.
class ResultsListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        trawler::UINodeIconCache::replaceShared(std::make_shared<trawler::UINodeIconCache>());
        // The registered defaults of the application (visible columns, move-to-top, ...).
        trawler::PreferencesKeys::startup();
    }
    void TearDown() override { trawler::UINodeIconCache::replaceShared(nullptr); }

    // A row as a search reports it: `path` names it, nothing is read from disk.
    static std::shared_ptr<trawler::UINode> row(const std::string& path, std::uint64_t size = 0,
        std::int64_t modDate = 0, const QStringList& words = {}, bool isLeaf = true)
    {
        return std::make_shared<trawler::UINode>(words, path, isLeaf, size, modDate, modDate);
    }
    static std::vector<std::shared_ptr<trawler::UINode>> rows(
        std::initializer_list<const char*> names, const QStringList& words = {})
    {
        std::vector<std::shared_ptr<trawler::UINode>> made;
        for (const char* name : names)
            made.push_back(row(std::string("/found/") + name, 0, 0, words));
        return made;
    }
    static QStringList names(const std::vector<std::shared_ptr<trawler::UINode>>& nodes)
    {
        QStringList shown;
        for (const auto& node : nodes)
            shown.append(node->displayName());
        return shown;
    }

    QTemporaryDir settingsFolder;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeMainQueue> mainQueue = std::make_shared<FakeMainQueue>(clock);
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(
        QStringLiteral("com.bluepine.Trawler"), false, settingsFolder.path());
    std::shared_ptr<FakeFileIcons> fileIcons = std::make_shared<FakeFileIcons>();
    std::shared_ptr<FakeDesktopServices> desktop = std::make_shared<FakeDesktopServices>();
    platform::ScopedServices scoped { [&] {
        platform::Services services = fakeServices(clock, mainQueue, defaults);
        services.fileIcons = fileIcons;
        services.desktopServices = desktop;
        return services;
    }() };
};

} // namespace testsupport
