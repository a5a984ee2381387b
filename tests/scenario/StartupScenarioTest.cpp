// Starting the real Trawler on settings that are not what a settings file should be: the window
// still comes up and answers the keyboard, Quit still ends it, and what was stored stays.
#include "ScenarioDesktop.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace scenario;

namespace {

struct Damage {
    const char* name;
    // Puts the damaged settings in place; false when it could not.
    std::function<bool(const Session&)> make;
    // What must still hold after the run: nothing stored was lost.
    std::function<void(const Session&)> check;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

const QByteArray notJson = "{\"history\": [{\"queryString\": \"report\", \"performedDate\": 1";

const Damage damages[] = {
    { "Fifo",
        [](const Session& session) {
            QDir().mkpath(QFileInfo(session.settingsPath()).path());
            return ::mkfifo(QFile::encodeName(session.settingsPath()).constData(), 0600) == 0;
        },
        [](const Session& session) {
            struct stat status { };
            EXPECT_EQ(::lstat(QFile::encodeName(session.settingsPath()).constData(), &status), 0);
            EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO was replaced";
        } },
    { "NotJson",
        [](const Session& session) { return Session::writeFile(session.settingsPath(), notJson); },
        [](const Session& session) {
            // Kept aside under a name of its own when the settings are next written.
            const QFileInfo settings(session.settingsPath());
            QList<QByteArray> kept;
            for (const QFileInfo& copy : settings.dir().entryInfoList(
                     { settings.fileName() + QStringLiteral(".corrupt*") }, QDir::Files)) {
                QFile file(copy.filePath());
                if (file.open(QIODevice::ReadOnly))
                    kept.append(file.readAll());
            }
            EXPECT_TRUE(kept.contains(notJson)) << "the damaged file was not kept aside";
        } },
    { "HistoryOfAnotherShape",
        [](const Session& session) {
            return Session::writeFile(session.settingsPath(),
                "{\"historyEnabled\": true, \"history\": {\"queryString\": 7}, "
                "\"RememberedFolders\": {\"work\": \"/srv/work\"}}");
        },
        [](const Session& session) {
            QFile file(session.settingsPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
            EXPECT_EQ(
                settings[QStringLiteral("RememberedFolders")][QStringLiteral("work")].toString(),
                QStringLiteral("/srv/work"));
        } },
};

class StartupScenario : public ::testing::TestWithParam<Damage> { };

TEST_P(StartupScenario, TheWindowComesUpAnswersAndQuits)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "the scenarios run on a session bus of their own (dbus-run-session)";
    Session session;
    ASSERT_TRUE(session.prepare());
    ASSERT_TRUE(GetParam().make(session));
    Desktop desktop(session.environment());
    ASSERT_TRUE(desktop.isRunning()) << desktop.whyNotRunning();
    Trawler trawler(session, desktop);
    ASSERT_TRUE(trawler.start());
    const auto failed = [&] {
        trawler.readOutput();
        return trawler.describe().toStdString();
    };
    ASSERT_TRUE(trawler.waitUntilReady()) << failed();

    // The search runs over the default location, the whole disk, which a slow build on a busy
    // machine may not finish in time: that it has begun and shows its line is the answer here,
    // and Quit then also ends a search under way.
    ASSERT_TRUE(desktop.type(QStringLiteral("report")));
    ASSERT_TRUE(trawler.waitFor([](const State& state) {
        const QJsonObject window = Trawler::queryWindow(state);
        return window[QStringLiteral("query")][QStringLiteral("text")] == QStringLiteral("report")
            && !window[QStringLiteral("query")][QStringLiteral("searchPending")].toBool()
            && !window[QStringLiteral("progress")].toString().isEmpty();
    })) << failed();

    ASSERT_TRUE(desktop.key(XK_q, { XK_Control_L }));
    ASSERT_TRUE(trawler.process.waitForFinished(15000)) << "Quit did not end Trawler" << failed();
    EXPECT_EQ(trawler.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(trawler.process.exitCode(), 0) << failed();
    GetParam().check(session);
}

INSTANTIATE_TEST_SUITE_P(DamagedSettings, StartupScenario, ::testing::ValuesIn(damages),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

} // namespace
