// The file-manager window watcher over a fake file manager: what each activation stores and
// announces; and the watcher over the D-Bus following of a fake file manager on the test's
// private bus, down to the location pop-up's item.
#include "Dragnet/app/FinderSelection.h"
#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "FakeClock.h"
#include "FakeFileManagerOnTheBus.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/desktop/FileManagerWindows.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/UserDefaults.h"
#include "QtPrinters.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace trawler;
using testsupport::FileManagerOnTheBus;

namespace {

// Answers what the test sets; an answer may be held back until the test releases it.
class FakeFileManager final : public platform::FileManagerWindows {
public:
    std::optional<QString> frontmostWindowLocation() override
    {
        std::unique_lock lock(mutex);
        ++asked;
        changed.notify_all();
        if (!changed.wait_for(lock, deadline, [this] { return !holding; }))
            ADD_FAILURE() << "an answer was held for " << deadline.count() << " s";
        return front;
    }
    std::optional<QStringList> openWindowLocations() override
    {
        std::lock_guard lock(mutex);
        return windows;
    }
    void set(std::optional<QString> newFront, std::optional<QStringList> newWindows)
    {
        std::lock_guard lock(mutex);
        front = std::move(newFront);
        windows = std::move(newWindows);
    }
    void hold(bool on)
    {
        std::lock_guard lock(mutex);
        holding = on;
        changed.notify_all();
    }
    [[nodiscard]] bool waitUntilAsked(int times)
    {
        std::unique_lock lock(mutex);
        if (changed.wait_for(lock, deadline, [&] { return asked >= times; }))
            return true;
        ADD_FAILURE() << "waited " << deadline.count() << " s to be asked " << times
                      << " time(s), asked " << asked;
        return false;
    }

    // No wait of the fake is endless: one that outlasts this fails the test instead.
    static constexpr std::chrono::seconds deadline { 30 };

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<QString> front;
    std::optional<QStringList> windows;
    bool holding = false;
    int asked = 0;
};

class FinderSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& center = platform::NotificationCenter::defaultCenter();
        tokens.push_back(center.addObserver(
            FinderSelection::FrontFinderWindowChangedNotification, [this](const auto& note) {
                EXPECT_EQ(note.object, selection.get());
                ++frontPosts;
            }));
        tokens.push_back(center.addObserver(
            FinderSelection::FinderOpenWindowsChangedNotification, [this](const auto& note) {
                EXPECT_EQ(note.object, selection.get());
                ++listPosts;
            }));
    }
    void TearDown() override
    {
        for (auto token : tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }

    void activate()
    {
        platform::NotificationCenter::defaultCenter().post(
            ApplicationNotifications::ApplicationDidBecomeActiveNotification);
        selection->waitUntilIdle();
        mainQueue->runUntilIdle();
    }

    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    platform::ScopedServices services { testsupport::fakeServices(clock, mainQueue) };
    std::shared_ptr<FakeFileManager> fileManager = std::make_shared<FakeFileManager>();
    std::shared_ptr<FinderSelection> selection = FinderSelection::make(fileManager);
    std::vector<platform::NotificationCenter::Token> tokens;
    int frontPosts = 0;
    int listPosts = 0;
};

TEST_F(FinderSelectionTest, EachChangeIsStoredAndAnnouncedOnce)
{
    fileManager->set(QStringLiteral("/home/anna/Desktop"), QStringList { "/home/anna/Desktop" });
    activate();
    EXPECT_EQ(selection->frontmostWindowURL(), std::optional<std::string>("/home/anna/Desktop"));
    EXPECT_EQ(selection->allOpenWindowURLs(), std::vector<std::string> { "/home/anna/Desktop" });
    EXPECT_EQ(frontPosts, 1);
    EXPECT_EQ(listPosts, 1);

    // Nothing changed in the file manager: nothing is announced.
    activate();
    EXPECT_EQ(frontPosts, 1);
    EXPECT_EQ(listPosts, 1);
}

TEST_F(FinderSelectionTest, TheFoldersAreKeptInDescendingOrder)
{
    fileManager->set(std::nullopt, QStringList { "/A", "/C", "/B" });
    activate();
    EXPECT_EQ(selection->allOpenWindowURLs(), (std::vector<std::string> { "/C", "/B", "/A" }));
}

TEST_F(FinderSelectionTest, AnEmptyListReplacesTheFoldersAndAMissingAnswerChangesNothing)
{
    fileManager->set(QStringLiteral("/front"), QStringList { "/A", "/B" });
    activate();
    ASSERT_EQ(listPosts, 1);

    // Every window closed, and the front window not told.
    fileManager->set(std::nullopt, QStringList());
    activate();
    EXPECT_TRUE(selection->allOpenWindowURLs().empty());
    EXPECT_EQ(listPosts, 2);
    EXPECT_EQ(selection->frontmostWindowURL(), std::optional<std::string>("/front"));
    EXPECT_EQ(frontPosts, 1);

    // No file manager answers at all.
    fileManager->set(std::nullopt, std::nullopt);
    activate();
    EXPECT_EQ(listPosts, 2);
    EXPECT_EQ(frontPosts, 1);
}

TEST_F(FinderSelectionTest, ActivationsDuringARefreshAreDropped)
{
    fileManager->set(std::nullopt, QStringList { "/A" });
    fileManager->hold(true);
    selection->applicationDidBecomeActiveNotification();
    ASSERT_TRUE(fileManager->waitUntilAsked(1));
    // The refresh is running: these add nothing.
    selection->applicationDidBecomeActiveNotification();
    selection->applicationDidBecomeActiveNotification();
    fileManager->hold(false);
    selection->waitUntilIdle();
    EXPECT_EQ(fileManager->asked, 1);

    // Once it is done, the next activation refreshes again.
    selection->applicationDidBecomeActiveNotification();
    selection->waitUntilIdle();
    EXPECT_EQ(fileManager->asked, 2);
}

TEST_F(FinderSelectionTest, ReadersOnOtherThreadsSeeWholeLists)
{
    // A refresh writes while another thread reads; each read is one of the answers, whole.
    const std::vector<std::string> one { "/b", "/a" };
    const std::vector<std::string> two { "/z", "/y", "/x" };
    std::atomic<bool> done { false };
    std::thread reader([&] {
        while (!done) {
            const auto seen = selection->allOpenWindowURLs();
            if (!(seen.empty() || seen == one || seen == two)) {
                ADD_FAILURE() << "a list seen half written";
                return;
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        fileManager->set(
            std::nullopt, i % 2 ? QStringList { "/a", "/b" } : QStringList { "/x", "/y", "/z" });
        selection->applicationDidBecomeActiveNotification();
        selection->waitUntilIdle();
    }
    done = true;
    reader.join();
    mainQueue->runUntilIdle();
}

// The real watcher over the real D-Bus reading, following a fake file manager: the location
// pop-up's item appears with the folder's name, follows the front window, and goes with it.
TEST(FileManagerOverDBus, ThePopupOffersTheFolderOfTheFrontWindowWhileItIsOpen)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    auto clock = std::make_shared<testsupport::FakeClock>();
    auto mainQueue = std::make_shared<testsupport::FakeMainQueue>(clock);
    QTemporaryDir settingsFolder;
    auto defaults = std::make_shared<platform::UserDefaults>(
        QStringLiteral("com.bluepine.Trawler"), false, settingsFolder.path());
    platform::ScopedServices services { testsupport::fakeServices(clock, mainQueue, defaults) };
    PreferencesKeys::startup();

    FileManagerOnTheBus fileManager;
    fileManager.service.set({ { QStringLiteral("/org/fm/window/1"),
        { QStringLiteral("file:///home/anna/Documents") } } });
    ASSERT_TRUE(fileManager.start());

    int frontPosts = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(
        FinderSelection::FrontFinderWindowChangedNotification, [&](const auto&) { ++frontPosts; });
    const auto selection
        = FinderSelection::make(std::make_shared<platform::DBusFileManagerWindows>());
    FinderWindows::setShared(selection);
    SearchLocationPopupVC popup;

    // What the pop-up offers for the file manager's window, once every posted change is in.
    const auto offered = [&]() -> QString {
        mainQueue->runUntilIdle();
        while (popup.rebuildIsPending()) {
            popup.rebuildQueue->waitUntilIdle();
            QCoreApplication::sendPostedEvents();
        }
        QComboBox* menu = popup.searchLocationPopup;
        for (int i = 0; i < menu->count(); ++i)
            if (menu->itemData(i, SearchLocationPopupVC::tagRole).toInt()
                == SearchLocationPopupVC::finderTag)
                return menu->itemText(i) + QLatin1Char(' ') + menu->itemData(i).toUrl().path();
        return QStringLiteral("(none)");
    };

    QTRY_COMPARE_WITH_TIMEOUT(
        offered(), QStringLiteral("in \u201CDocuments\u201D /home/anna/Documents"), 5000);
    EXPECT_EQ(frontPosts, 1);

    // A second window opens elsewhere: it is the front one now.
    fileManager.publish(
        { { QStringLiteral("/org/fm/window/1"), { QStringLiteral("file:///home/anna/Documents") } },
            { QStringLiteral("/org/fm/window/2"), { QStringLiteral("file:///srv/My%20Music") } } });
    QTRY_COMPARE_WITH_TIMEOUT(
        offered(), QStringLiteral("in \u201CMy Music\u201D /srv/My Music"), 5000);
    EXPECT_EQ(selection->allOpenWindowURLs(),
        (std::vector<std::string> { "/srv/My Music", "/home/anna/Documents" }));

    // The first one goes to another folder, then the second window closes.
    fileManager.publish(
        { { QStringLiteral("/org/fm/window/1"), { QStringLiteral("file:///home/anna/Pictures") } },
            { QStringLiteral("/org/fm/window/2"), { QStringLiteral("file:///srv/My%20Music") } } });
    QTRY_COMPARE_WITH_TIMEOUT(
        offered(), QStringLiteral("in \u201CPictures\u201D /home/anna/Pictures"), 5000);
    fileManager.publish({ { QStringLiteral("/org/fm/window/1"),
        { QStringLiteral("file:///home/anna/Pictures") } } });
    QTRY_COMPARE_WITH_TIMEOUT(selection->allOpenWindowURLs().size(), std::size_t(1), 5000);
    EXPECT_EQ(offered(), QStringLiteral("in \u201CPictures\u201D /home/anna/Pictures"));

    // The last window closes: the item goes. Then the file manager quits altogether.
    fileManager.publish({});
    QTRY_COMPARE_WITH_TIMEOUT(offered(), QStringLiteral("(none)"), 5000);
    EXPECT_EQ(frontPosts, 4);
    fileManager.service.set({ { QStringLiteral("/org/fm/window/9"),
        { QStringLiteral("file:///home/anna/Desktop") } } });
    fileManager.stop();
    // A file manager that starts again is read afresh.
    ASSERT_TRUE(fileManager.start());
    QTRY_COMPARE_WITH_TIMEOUT(
        offered(), QStringLiteral("in \u201CDesktop\u201D /home/anna/Desktop"), 5000);

    FinderWindows::setShared(nullptr);
    center.removeObserver(token);
}

} // namespace
