// The freedesktop file-manager interface as Trawler reads it: the local folders of every window,
// and, once followed, which window is in front (the one whose location came last) as the file
// manager announces changes, quits and starts again. Against a fake file manager on the test's
// private bus.
#include "Platform/desktop/FileManagerWindows.h"
#include "FakeFileManagerOnTheBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using testsupport::FileManagerOnTheBus;

namespace {

// Runs this thread's events (where the bus replies and signals arrive) until the condition
// holds; false when it does not by the deadline.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(DBusFileManagerWindows, ReadsTheLocalFoldersOfEveryWindow)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    platform::DBusFileManagerWindows reader;
    // Nobody publishes windows: no answer (and no file manager is started for it).
    EXPECT_EQ(reader.openWindowLocations(), std::nullopt);

    FileManagerOnTheBus fileManager;
    fileManager.service.set({ { QStringLiteral("/org/fm/window/1"),
                                  { QStringLiteral("file:///home/anna/Documents/"),
                                      QStringLiteral("file:///home/anna/My%20Music") } },
        { QStringLiteral("/org/fm/window/2"),
            { QStringLiteral("sftp://server/home"),
                QStringLiteral("file:///home/anna/Documents") } } });
    ASSERT_TRUE(fileManager.start());

    // The reply comes from this thread's event loop: ask from another thread.
    std::optional<QStringList> answer;
    std::atomic<bool> answered { false };
    std::thread asking([&] {
        answer = reader.openWindowLocations();
        answered = true;
    });
    ASSERT_TRUE(eventually([&] { return answered.load(); }));
    asking.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer,
        (QStringList {
            QStringLiteral("/home/anna/Documents"), QStringLiteral("/home/anna/My Music") }));
    // Not followed, it cannot tell which window is in front.
    EXPECT_EQ(reader.frontmostWindowLocation(), std::nullopt);
}

TEST(FileManagerWindowHistory, TheFrontWindowIsTheOneWhoseLocationCameLast)
{
    using History = platform::DBusFileManagerWindows::History;
    const auto uri = [](const char* path) { return QStringLiteral("file://") + path; };
    History history;
    EXPECT_EQ(history.frontFolder(), QString());

    // At the first reading the window listed last counts as the front one.
    EXPECT_TRUE(history.update({ { "/w/2", { uri("/b") } }, { "/w/1", { uri("/a") } } }));
    EXPECT_EQ(history.frontFolder(), QStringLiteral("/a"));
    EXPECT_EQ(history.folders(), (QStringList { "/b", "/a" }));

    // The same value again changes nothing.
    EXPECT_FALSE(history.update({ { "/w/2", { uri("/b") } }, { "/w/1", { uri("/a") } } }));

    // A window that goes elsewhere comes to the front.
    EXPECT_TRUE(history.update({ { "/w/2", { uri("/c") } }, { "/w/1", { uri("/a") } } }));
    EXPECT_EQ(history.frontFolder(), QStringLiteral("/c"));

    // A new tab in the other window: that window, with the tab's folder.
    EXPECT_TRUE(
        history.update({ { "/w/2", { uri("/c") } }, { "/w/1", { uri("/a"), uri("/d") } } }));
    EXPECT_EQ(history.frontFolder(), QStringLiteral("/d"));

    // The tab closes: the window stays in front with the folder it still shows.
    EXPECT_TRUE(history.update({ { "/w/2", { uri("/c") } }, { "/w/1", { uri("/a") } } }));
    EXPECT_EQ(history.frontFolder(), QStringLiteral("/a"));

    // A window showing no local folder is never the front one; the front window closes.
    EXPECT_TRUE(history.update(
        { { "/w/2", { uri("/c") } }, { "/w/3", { QStringLiteral("sftp://server/x") } } }));
    EXPECT_EQ(history.frontFolder(), QStringLiteral("/c"));

    EXPECT_TRUE(history.clear());
    EXPECT_EQ(history.frontFolder(), QString());
    EXPECT_TRUE(history.folders().isEmpty());
}

TEST(DBusFileManagerWindows, FollowedTheFrontWindowIsTheOneWhoseLocationCameLast)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QString one = QStringLiteral("/org/fm/window/1");
    const QString two = QStringLiteral("/org/fm/window/2");
    FileManagerOnTheBus fileManager;
    platform::DBusFileManagerWindows windows;
    int changes = 0;
    const auto front = [&] { return windows.frontmostWindowLocation(); };
    // Not followed, it cannot tell. Followed with no file manager running, it knows: no windows.
    EXPECT_EQ(front(), std::nullopt);
    windows.startFollowing([&] { ++changes; });
    ASSERT_TRUE(eventually([&] { return changes == 1; }));
    EXPECT_EQ(front(), QString());
    EXPECT_EQ(windows.openWindowLocations(), QStringList());

    // A file manager starts: at its first reading the window listed last is in front.
    fileManager.service.set({ { one, { QStringLiteral("file:///home/anna/Documents") } },
        { two, { QStringLiteral("file:///srv/My%20Music") } } });
    ASSERT_TRUE(fileManager.start());
    ASSERT_TRUE(eventually([&] { return front() == QStringLiteral("/srv/My Music"); }))
        << front().value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_EQ(windows.openWindowLocations(),
        (QStringList { QStringLiteral("/home/anna/Documents"), QStringLiteral("/srv/My Music") }));
    EXPECT_EQ(changes, 2);

    // The first window goes to another folder: it is in front now. The same value announced
    // again changes nothing and is not passed on.
    const testsupport::FakeFileManagerService::Windows moved {
        { one, { QStringLiteral("file:///home/anna/Pictures") } },
        { two, { QStringLiteral("file:///srv/My%20Music") } }
    };
    fileManager.publish(moved);
    fileManager.publish(moved);
    // A file manager that only says that the value changed is asked for it.
    fileManager.publish({ { one, { QStringLiteral("file:///home/anna/Pictures") } },
                            { two, { QStringLiteral("file:///srv/Films") } } },
        false);
    ASSERT_TRUE(eventually([&] { return front() == QStringLiteral("/srv/Films"); }));
    EXPECT_EQ(changes, 4);

    // The file manager quits: no windows, none in front.
    fileManager.stop();
    ASSERT_TRUE(eventually([&] { return windows.openWindowLocations() == QStringList(); }));
    EXPECT_EQ(front(), QString());
    EXPECT_EQ(changes, 5);

    // One that starts again is read afresh.
    fileManager.service.set({ { one, { QStringLiteral("file:///home/anna/Desktop/") } } });
    ASSERT_TRUE(fileManager.start());
    ASSERT_TRUE(eventually([&] { return front() == QStringLiteral("/home/anna/Desktop"); }));
    EXPECT_EQ(changes, 6);
}

} // namespace
