// Bringing Trawler forward from behind another program's window, and ending it: a second launch,
// the agent's hot key, and Quit with the agent turned off, in the real programs on an X server.
#include "ScenarioDesktop.h"

#include <gtest/gtest.h>

#include <optional>

using namespace scenario;

namespace {

const QString agentName = QStringLiteral("com.bluepine.TrawlerHelper");

bool isOwned(const QString& name)
{
    const auto reply = QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

class ActivationScenario : public ::testing::Test {
protected:
    void start(const QVariantMap& settings = {})
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "the scenarios run on a session bus of their own (dbus-run-session)";
        ASSERT_TRUE(session.prepare());
        ASSERT_TRUE(session.writeSettings(settings));
        desktop.emplace(session.environment());
        ASSERT_TRUE(desktop->isRunning()) << desktop->whyNotRunning();
        trawler.emplace(session, *desktop);
        ASSERT_TRUE(trawler->start());
        ASSERT_TRUE(trawler->waitUntilReady()) << qPrintable(trawler->describe());
        window = Trawler::queryWindowId(trawler->last);
        ASSERT_NE(window, 0u);
    }
    void TearDown() override
    {
        if (trawler && HasFailure()) {
            trawler->readOutput();
            QStringList stacking;
            for (const xcb_window_t each : desktop->stackingOrder())
                stacking << QString::number(each);
            ADD_FAILURE() << "last state seen:\n"
                          << qPrintable(trawler->describe()) << "\nthe window manager's active "
                          << desktop->activeWindow() << ", stacking (bottom to top) "
                          << qPrintable(stacking.join(QLatin1Char(' ')));
        }
    }

    // Another program's window comes up over Trawler's and takes the focus.
    void coverWithAnotherWindow()
    {
        const xcb_window_t other = desktop->openOtherWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->activeWindow() == other; }, 10000));
        ASSERT_TRUE(trawler->waitFor([](const State& state) {
            return !Trawler::queryTopLevel(state)[QStringLiteral("active")].toBool();
        }));
    }

    // Trawler's window is the active one and lies on top of every other.
    bool isInFront()
    {
        const auto order = desktop->stackingOrder();
        return desktop->activeWindow() == window && !order.empty() && order.back() == window;
    }

    Session session;
    std::optional<Desktop> desktop;
    std::optional<Trawler> trawler;
    xcb_window_t window = 0;
};

TEST_F(ActivationScenario, ASecondLaunchBringsTheFirstForward)
{
    start();
    ASSERT_TRUE(desktop->type(QStringLiteral("notes")));
    coverWithAnotherWindow();

    QProcess second;
    second.setProcessEnvironment(trawler->process.processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(session.app + QStringLiteral("/Trawler"), {});
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second launch did not leave";
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    EXPECT_TRUE(QTest::qWaitFor([&] { return isInFront(); }, 10000));
    EXPECT_TRUE(trawler->waitFor([](const State& state) {
        return Trawler::queryTopLevel(state)[QStringLiteral("active")].toBool()
            && state[QStringLiteral("windows")].toArray().size() == 1;
    }));
    EXPECT_EQ(trawler->process.state(), QProcess::Running);
}

TEST_F(ActivationScenario, TheHotKeyBringsTheWindowForwardWithTheQuerySelected)
{
    start({ { QStringLiteral("bringToFrontHotKey"), true } });
    ASSERT_TRUE(QTest::qWaitFor([] { return isOwned(agentName); }, 10000))
        << "Trawler did not start its agent";
    ASSERT_TRUE(desktop->type(QStringLiteral("notes")));
    coverWithAnotherWindow();

    // The agent binds the key once it runs; until then the press goes to the other window, as
    // it would for a user pressing too early.
    bool forward = false;
    for (int attempt = 0; attempt < 10 && !forward; ++attempt) {
        ASSERT_TRUE(desktop->key(XK_F1, { XK_Control_L }));
        forward = QTest::qWaitFor([&] { return isInFront(); }, 1000);
    }
    ASSERT_TRUE(forward);
    // Typing now replaces the query instead of adding to it.
    EXPECT_TRUE(trawler->waitFor(
        [](const State& state) {
            const QJsonObject query
                = Trawler::queryWindow(state)[QStringLiteral("query")].toObject();
            return query[QStringLiteral("hasFocus")].toBool()
                && query[QStringLiteral("selectedText")].toString() == QStringLiteral("notes");
        },
        5000));
}

TEST_F(ActivationScenario, QuitWithTheAgentTurnedOffEndsBothPrograms)
{
    start();
    // Preferences, "Show Trawler in the menu bar" turned on and at once off again (two quick
    // clicks), then Quit at once: all before the agent started by the first click is up.
    ASSERT_TRUE(desktop->key(XK_comma, { XK_Control_L }));
    QRect box;
    xcb_window_t preferences = 0;
    const auto checkBox = [&](const State& state) -> std::optional<bool> {
        for (const QJsonValue top : state[QStringLiteral("windows")].toArray()) {
            for (const QJsonValue button : top[QStringLiteral("checkButtons")].toArray()) {
                if (button[QStringLiteral("text")].toString().startsWith(
                        QStringLiteral("Show Trawler in the"))) {
                    box = rectOf(button[QStringLiteral("rect")]);
                    preferences = top[QStringLiteral("windowId")].toString().toUInt();
                    return button[QStringLiteral("checked")].toBool();
                }
            }
        }
        return std::nullopt;
    };
    // Clicked once the window is up and has the focus (before, the click would meet the window
    // under it).
    ASSERT_TRUE(trawler->waitFor([&](const State& state) {
        return checkBox(state) == false && desktop->activeWindow() == preferences;
    }));
    // On the box itself: a check box answers clicks on its box and its text only.
    const QPoint onTheBox(box.left() + 8, box.center().y());
    desktop->click(onTheBox);
    desktop->click(onTheBox);
    ASSERT_TRUE(trawler->waitFor([&](const State& state) { return checkBox(state) == false; }));

    // The preference window closed by its close button, then File > Quit from the keyboard.
    desktop->closeWindow(preferences);
    ASSERT_TRUE(trawler->waitFor(
        [](const State& state) { return state[QStringLiteral("windows")].toArray().size() == 1; }));
    // A busy openbox now and then gives the focus to no window when one closes (seen with the
    // window manager's active window 0 and the Find window alone on the screen): the user then
    // clicks the Find window. Trawler itself takes no focus.
    if (!QTest::qWaitFor([&] { return desktop->activeWindow() != 0; }, 3000))
        desktop->activateWindow(window);
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        return Trawler::queryTopLevel(state)[QStringLiteral("active")].toBool();
    }));
    ASSERT_TRUE(desktop->key(XK_q, { XK_Control_L }));
    ASSERT_TRUE(trawler->process.waitForFinished(15000)) << "Quit did not end Trawler";
    EXPECT_EQ(trawler->process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(trawler->process.exitCode(), 0) << [&] {
        trawler->readOutput();
        return trawler->describe().toStdString();
    }();

    // The agent goes too, and nothing starts it at the next login.
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.processesOf(session.agent).empty(); }, 10000))
        << "the agent is still running";
    // The bus lets the name of an ended program go a moment after its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOwned(agentName); }, 10000))
        << "the agent's name is still owned";
    EXPECT_FALSE(QFileInfo::exists(
        session.home + QStringLiteral("/.config/autostart/com.bluepine.TrawlerHelper.desktop")));
}

} // namespace
