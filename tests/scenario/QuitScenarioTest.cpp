// Quitting while the disk catalog lists the folders that just changed in the home folder: File >
// Quit, a SIGTERM (a logout, a kill) and a SIGINT (Ctrl+C in a terminal) all end Trawler with
// exit code 0, its catalog's work stopped before the process takes its objects down.
#include "ScenarioDesktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>

using namespace scenario;

namespace {

// How Trawler is asked to quit.
struct Ending {
    const char* name;
    int signal; // 0: File > Quit from the keyboard
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

// The CPU time (in clock ticks) a process's thread of this name has used; none when the process
// has no such thread. The disk catalog's queue names its thread after the queue (cut to the 15
// characters a thread name holds).
std::optional<long long> threadTicks(qint64 pid, const QByteArray& name)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The fields after the name in parentheses: state is the first, utime the 12th, stime
        // the 13th.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return std::nullopt;
        return fields[11].toLongLong() + fields[12].toLongLong();
    }
    return std::nullopt;
}

// Writes `folders` folders of `files` empty files each below `top`, as an unpacked archive or a
// build would; false when one could not be made.
bool writeTree(const QString& top, int folders, int files)
{
    for (int folder = 0; folder < folders; ++folder) {
        const QByteArray path = QFile::encodeName(top + QStringLiteral("/part%1").arg(folder));
        if (!QDir().mkpath(QFile::decodeName(path)))
            return false;
        for (int file = 0; file < files; ++file) {
            const QByteArray name = path + "/note " + QByteArray::number(file) + ".txt";
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            ::close(fd);
        }
    }
    return true;
}

class QuitScenario : public ::testing::TestWithParam<Ending> { };

TEST_P(QuitScenario, QuittingWhileTheCatalogListsEndsWithExitCodeZero)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "the scenarios run on a session bus of their own (dbus-run-session)";
    Session session;
    ASSERT_TRUE(session.prepare());
    ASSERT_TRUE(session.writeSettings());
    Desktop desktop(session.environment());
    ASSERT_TRUE(desktop.isRunning()) << "Xvfb and openbox are needed (tools/setup.sh)";
    Trawler trawler(session, desktop);
    ASSERT_TRUE(trawler.start());
    const auto failed = [&] {
        trawler.readOutput();
        return trawler.describe().toStdString();
    };
    ASSERT_TRUE(trawler.waitUntilReady()) << failed();
    const xcb_window_t window = Trawler::queryWindowId(trawler.last);
    const qint64 pid = trawler.process.processId();
    const QByteArray catalogThread = "DiskCatalogData";
    const std::optional<long long> idle = threadTicks(pid, catalogThread);
    ASSERT_TRUE(idle) << "Trawler has no thread named " << catalogThread.constData();

    // 60,000 new files in 300 folders. Each activation replays the file events since the last
    // one, and the catalog lists the changed folders a moment after they arrive: another
    // program's window comes up and goes, and Trawler is active again.
    ASSERT_TRUE(writeTree(session.home + QStringLiteral("/unpacked"), 300, 200));
    const xcb_window_t other = desktop.openOtherWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.activeWindow() == other; }, 10000));
    ASSERT_TRUE(trawler.waitFor([](const State& state) {
        return !Trawler::queryTopLevel(state)[QStringLiteral("active")].toBool();
    })) << failed();
    desktop.activateWindow(window);
    ASSERT_TRUE(trawler.waitFor([](const State& state) {
        return Trawler::queryTopLevel(state)[QStringLiteral("active")].toBool();
    })) << failed();

    // Quit once the catalog's thread is seen at work: it has used more time than queueing the
    // folders takes, and still uses more between two looks.
    long long last = *idle;
    const bool working = QTest::qWaitFor(
        [&] {
            const auto now = threadTicks(pid, catalogThread);
            const bool busy = now && *now > last && *now >= *idle + 5;
            last = now.value_or(last);
            return busy;
        },
        60000);
    ASSERT_TRUE(working) << "the catalog never listed the new folders" << failed();
    if (GetParam().signal)
        ASSERT_EQ(::kill(pid_t(pid), GetParam().signal), 0);
    else
        ASSERT_TRUE(desktop.key(XK_q, { XK_Control_L }));

    ASSERT_TRUE(trawler.process.waitForFinished(30000)) << "Trawler did not end" << failed();
    EXPECT_EQ(trawler.process.exitStatus(), QProcess::NormalExit) << failed();
    EXPECT_EQ(trawler.process.exitCode(), 0) << failed();
}

const Ending endings[] = { { "FileQuit", 0 }, { "SIGTERM", SIGTERM }, { "SIGINT", SIGINT } };

INSTANTIATE_TEST_SUITE_P(DuringCatalogWork, QuitScenario, ::testing::ValuesIn(endings),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

} // namespace
