// The file-manager window watcher over a fake file manager: what each activation stores and
// announces; and the D-Bus reading of the freedesktop file-manager interface against a fake file
// manager on the test's private bus.
#include "Dragnet/app/FinderSelection.h"
#include "Dragnet/core/ApplicationNotifications.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/desktop/FileManagerWindows.h"
#include "Platform/foundation/NotificationCenter.h"
#include "QtPrinters.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace trawler;

namespace {

// Answers what the test sets; an answer may be held back until the test releases it.
class FakeFileManager final : public platform::FileManagerWindows {
public:
    std::optional<QString> frontmostWindowLocation() override
    {
        std::unique_lock lock(mutex);
        ++asked;
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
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
    void waitUntilAsked(int times)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return asked >= times; });
    }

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
    fileManager->waitUntilAsked(1);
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

// A file manager on the bus that publishes its windows' locations.
class FakeFileManagerService final : public QDBusVirtualObject {
public:
    QMap<QString, QStringList> windows;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Get") || message.arguments().size() != 2
            || message.arguments().at(1).toString() != QLatin1String("OpenWindowsWithLocations"))
            return false;
        QDBusVariant value(QVariant::fromValue(windows));
        connection.send(message.createReply(QVariant::fromValue(value)));
        return true;
    }
};

TEST(DBusFileManagerWindows, ReadsTheLocalFoldersOfEveryWindow)
{
    qDBusRegisterMetaType<QMap<QString, QStringList>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    platform::DBusFileManagerWindows reader;
    // Nobody publishes windows: no answer (and no file manager is started for it).
    EXPECT_EQ(reader.openWindowLocations(), std::nullopt);

    // The service lives on a connection of its own, as another process would.
    QDBusConnection other
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm"));
    FakeFileManagerService service;
    service.windows.insert(QStringLiteral("/org/fm/window/1"),
        { QStringLiteral("file:///home/anna/Documents/"),
            QStringLiteral("file:///home/anna/My%20Music") });
    service.windows.insert(QStringLiteral("/org/fm/window/2"),
        { QStringLiteral("sftp://server/home"), QStringLiteral("file:///home/anna/Documents") });
    ASSERT_TRUE(
        other.registerVirtualObject(platform::DBusFileManagerWindows::objectPath, &service));
    ASSERT_TRUE(other.registerService(platform::DBusFileManagerWindows::serviceName));

    // The reply comes from this thread's event loop: ask from another thread.
    std::optional<QStringList> answer;
    std::atomic<bool> answered { false };
    std::thread asking([&] {
        answer = reader.openWindowLocations();
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 5000);
    asking.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer,
        (QStringList {
            QStringLiteral("/home/anna/Documents"), QStringLiteral("/home/anna/My Music") }));

    other.unregisterService(platform::DBusFileManagerWindows::serviceName);
    other.unregisterObject(platform::DBusFileManagerWindows::objectPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
}

} // namespace
