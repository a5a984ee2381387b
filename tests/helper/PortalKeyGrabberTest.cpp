/*
 * Runs PortalKeyGrabber over a real session bus against a fake portal. A grab travels as
 * CreateSession, a Response signal with the session's handle, BindShortcuts and a second Response;
 * after that isBound holds, and an Activated signal leads to the press callback. The fake records
 * the calls it gets and can decline a binding or hold back a session. Messages are handled while
 * the event loop runs, so the tests wait with qWaitFor or settle before they check what the bus
 * has brought.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/PortalKeyGrabber.h"
#include "LogCatcher.h"
#include "QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTest>
#include <gtest/gtest.h>

using helper::PortalKeyGrabber;
using helper::PortalShortcut;
using testsupport::LogCatcher;

namespace {
const QKeyCombination ctrlF1(Qt::ControlModifier, Qt::Key_F1);
const QString id = QStringLiteral("hotKeyShortcut");

// The desktop's global-shortcuts portal, as far as the agent uses it, on a bus connection of
// its own: sessions, bindings (accepted or declined), Close, and Activated on request.
class FakePortal final : public QDBusVirtualObject {
public:
    FakePortal()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    // Letting go of the fixed connection name matters: connectToBus would otherwise hand the next
    // fake this same connection.
    ~FakePortal() override
    {
        bus.unregisterService(PortalKeyGrabber::service);
        bus.unregisterObject(PortalKeyGrabber::path, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(connectionName);
    }
    // Kept apart from construction so that a test can set bindAnswer or holdSessions first. The
    // object is registered before the service name, so whoever sees the name finds something that
    // answers. SubPath also brings in calls to the session objects below the path, which Close
    // needs.
    bool start()
    {
        return bus.registerVirtualObject(PortalKeyGrabber::path, this, QDBusConnection::SubPath)
            && bus.registerService(PortalKeyGrabber::service);
    }

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The portal's rule for object paths: the caller's unique name loses its colon and its
        // dots become underscores, so ":1.42" gives "1_42". Caller and portal can both work out
        // the request path from this and the token, which lets the caller listen before the answer
        // comes.
        const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        if (message.member() == QLatin1String("CreateSession")) {
            ++createCalls;
            const auto options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            const QString request = PortalKeyGrabber::path + QStringLiteral("/request/") + sender
                + QLatin1Char('/') + options.value(QStringLiteral("handle_token")).toString();
            const QString session = PortalKeyGrabber::path + QStringLiteral("/session/") + sender
                + QLatin1Char('/')
                + options.value(QStringLiteral("session_handle_token")).toString();
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            QDBusMessage response
                = responseTo(request, 0, { { QStringLiteral("session_handle"), session } });
            // The method reply has already gone out, so a held Response leaves the grabber between
            // asking for a session and having one.
            if (holdSessions)
                held.append(response);
            else
                connection.send(response);
            return true;
        }
        if (message.member() == QLatin1String("BindShortcuts")) {
            ++bindCalls;
            const QList<QVariant> arguments = message.arguments();
            lastSession = qdbus_cast<QDBusObjectPath>(arguments.value(0)).path();
            boundShortcuts = qdbus_cast<QList<PortalShortcut>>(arguments.value(1));
            // The options are the fourth argument; the third, the parent window, isn't looked at.
            const auto options = qdbus_cast<QVariantMap>(arguments.value(3));
            const QString request = PortalKeyGrabber::path + QStringLiteral("/request/") + sender
                + QLatin1Char('/') + options.value(QStringLiteral("handle_token")).toString();
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            // In a portal Response 0 means success, so a test declines the binding by setting
            // bindAnswer to another number.
            connection.send(responseTo(request, bindAnswer, {}));
            return true;
        }
        if (message.member() == QLatin1String("Close")) {
            // Close is called on the session object itself, so the message's path tells which
            // session ends.
            closedSessions.append(message.path());
            connection.send(message.createReply());
            return true;
        }
        // False leaves the message to Qt, which answers an unhandled call with an error.
        return false;
    }

    void releaseHeld()
    {
        // The list is emptied before anything is sent, so a second call repeats nothing.
        // holdSessions stays set, and sessions asked for later are held as well.
        for (const QDBusMessage& response : std::exchange(held, {}))
            bus.send(response);
    }
    // Session and id come from the caller so that presses belonging to someone else can be sent
    // too. The zero timestamp and the empty map complete the signal's signature, and qulonglong
    // gives the number its 64-bit D-Bus type.
    void activate(const QString& session, const QString& shortcutId)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            PortalKeyGrabber::path, PortalKeyGrabber::interface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcutId << qulonglong(0)
               << QVariantMap();
        bus.send(signal);
    }

    QDBusConnection bus;
    uint bindAnswer = 0;
    bool holdSessions = false;
    int createCalls = 0;
    int bindCalls = 0;
    QString lastSession;
    QList<PortalShortcut> boundShortcuts;
    QStringList closedSessions;

private:
    static QDBusMessage responseTo(const QString& request, uint answer, const QVariantMap& results)
    {
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << answer << results;
        return response;
    }

    static inline const QString connectionName = QStringLiteral("fake-portal");
    QList<QDBusMessage> held;
};

class PortalGrabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (the tests run under dbus-run-session)";
        // The shortcuts travel as a list of structures, which Qt can marshal and read back only
        // once both types are registered.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
    }

    // Lets every message in flight between the grabber and the fake arrive.
    static void settle()
    {
        // For checks that something did not happen, where there is no condition to wait for. The
        // bus query is a blocking round trip whose answer doesn't matter, and qWait then lets the
        // event loop handle what has arrived. One round isn't enough, because handling a message
        // may send another.
        for (int round = 0; round < 3; ++round) {
            QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("x.y"));
            QTest::qWait(0);
        }
    }

    int presses = 0;
    std::function<void()> press = [this] { ++presses; };
};
} // namespace

TEST_F(PortalGrabs, TheDesktopBindsTheKeysAndReportsTheirPresses)
{
    FakePortal portal;
    ASSERT_TRUE(portal.start());
    PortalKeyGrabber grabber;
    grabber.grab(id, ctrlF1, press);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabber.isBound(id); }, 5000));
    ASSERT_EQ(portal.boundShortcuts.size(), 1);
    EXPECT_EQ(portal.boundShortcuts[0].id, id);
    EXPECT_EQ(portal.boundShortcuts[0].properties.value(QStringLiteral("preferred_trigger")),
        QStringLiteral("CTRL+F1"));
    EXPECT_FALSE(portal.boundShortcuts[0]
                     .properties.value(QStringLiteral("description"))
                     .toString()
                     .isEmpty());

    portal.activate(portal.lastSession, id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 5000));
    // Another session's or another shortcut's presses are not ours.
    portal.activate(portal.lastSession + QStringLiteral("x"), id);
    // Each of these two signals differs from the accepted one in a single field, so both the
    // session and the id must be compared.
    portal.activate(portal.lastSession, QStringLiteral("other"));
    settle();
    EXPECT_EQ(presses, 1);
}

TEST_F(PortalGrabs, BreakingAndBindingTheSameKeysKeepsTheSessionAndOtherKeysReplaceIt)
{
    FakePortal portal;
    ASSERT_TRUE(portal.start());
    PortalKeyGrabber grabber;
    grabber.grab(id, ctrlF1, press);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabber.isBound(id); }, 5000));
    const QString first = portal.lastSession;

    // The event loop doesn't run between these two calls. The session must outlive the ungrab for
    // that moment, or a second CreateSession and a Close would be seen.
    grabber.ungrab(id);
    grabber.grab(id, ctrlF1, press);
    settle();
    EXPECT_EQ(portal.createCalls, 1);
    EXPECT_TRUE(portal.closedSessions.isEmpty());
    EXPECT_TRUE(grabber.isBound(id));

    grabber.ungrab(id);
    grabber.grab(id, QKeyCombination(Qt::AltModifier, Qt::Key_Space), press);
    // isBound alone can't tell the new binding from the old one, so the second BindShortcuts is
    // awaited as well.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return grabber.isBound(id) && portal.bindCalls == 2; }, 5000));
    EXPECT_EQ(portal.closedSessions.join(u' '), first);
    EXPECT_EQ(portal.boundShortcuts[0].properties.value(QStringLiteral("preferred_trigger")),
        QStringLiteral("ALT+space"));
}

TEST_F(PortalGrabs, UngrabClosesTheSessionAndPressesStop)
{
    FakePortal portal;
    ASSERT_TRUE(portal.start());
    PortalKeyGrabber grabber;
    grabber.grab(id, ctrlF1, press);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabber.isBound(id); }, 5000));
    grabber.ungrab(id);
    // Waits until the Close has arrived; the press sent afterwards names the ended session and
    // must not reach the callback.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return portal.closedSessions == QStringList { portal.lastSession }; }, 5000));
    portal.activate(portal.lastSession, id);
    settle();
    EXPECT_EQ(presses, 0);
}

TEST_F(PortalGrabs, ASessionGivenUpWhileBeingMadeIsClosedOnceItExists)
{
    FakePortal portal;
    portal.holdSessions = true;
    ASSERT_TRUE(portal.start());
    PortalKeyGrabber grabber;
    grabber.grab(id, ctrlF1, press);
    // The ungrab has to fall after the request has reached the portal and before its Response,
    // which is still held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.createCalls == 1; }, 5000));
    grabber.ungrab(id);
    settle();
    portal.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.closedSessions.size() == 1; }, 5000));
    // The late session is closed without ever being bound.
    EXPECT_EQ(portal.bindCalls, 0);
}

TEST_F(PortalGrabs, ADeclinedRequestOrAMissingPortalIsLogged)
{
    LogCatcher log;
    {
        // No portal is on the bus yet. This grabber is gone before one starts, so what follows
        // comes from the second grabber alone.
        PortalKeyGrabber grabber;
        grabber.grab(id, ctrlF1, press);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log.contains(QStringLiteral("offers no global-shortcuts portal")); },
            5000));
        EXPECT_FALSE(grabber.isBound(id));
    }
    FakePortal portal;
    portal.bindAnswer = 1;
    ASSERT_TRUE(portal.start());
    PortalKeyGrabber grabber;
    grabber.grab(id, ctrlF1, press);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("declined")); }, 5000));
    EXPECT_FALSE(grabber.isBound(id));
    // The session was created before the binding was declined, so it still has to be closed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return portal.closedSessions == QStringList { portal.lastSession }; }, 5000));
}
