/*
 * Checks a logger that sends each message to a dated file, to the system log and to listeners, and
 * that moves the file aside when its creation day is past. The fixture replaces the surroundings:
 * a temporary caches folder, a list in place of the system log, a fake clock and a main queue that
 * runs only when told. File and system log can be checked right after a call to log, but listeners
 * only after the queue has run. Rotation depends on the file's creation time compared with the
 * clock, so tests either advance the clock or supply their own creation time.
 */
#include "Dragnet/core/Logger.h"

#include "Dragnet/core/AppShouldLog.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using trawler::Logger;

namespace {

using testsupport::fakeServices;

constexpr double day = 24 * 3600;

// A missing file gives a marker text instead of an empty string, so that comparisons can tell it
// from an empty file.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

// Returns void because a failed ASSERT leaves the function with a plain return. That ends only
// this helper, not the calling test. The bytes are flushed when the QFile is destroyed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Has no lock of its own: it is filled while the test runs the main queue, and read afterwards on
// the same thread.
class RecordingListener : public trawler::LogDelegate {
public:
    void addToLogString(const QString& s) override { lines.append(s); }
    QStringList lines;
};

class LoggerTest : public ::testing::Test {
protected:
    // Real "now", so that the birth time of a file made during the test lies today.
    std::shared_ptr<testsupport::FakeClock> clock
        = std::make_shared<testsupport::FakeClock>(double(QDateTime::currentSecsSinceEpoch()));
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    platform::ScopedServices scoped { fakeServices(clock, mainQueue) };
    QTemporaryDir caches;
    // Guards systemLog, because the logger calls back on whichever thread is logging and one test
    // logs from eight.
    std::mutex systemLogMutex;
    QStringList systemLog;

    // Sets only the folder and the system log; creationTime keeps its default unless a test
    // replaces it. Both callbacks hold the fixture pointer, so a logger made from this must not
    // outlive the fixture.
    Logger::Environment environment()
    {
        Logger::Environment made;
        made.cachesDirectory = [this]() -> std::optional<QString> { return caches.path(); };
        made.systemLog = [this](const QString& text) {
            std::lock_guard lock(systemLogMutex);
            systemLog.append(text);
        };
        return made;
    }

    QString today() const { return caches.path() + QStringLiteral("/Today's Log.txt"); }
    QString yesterday() const { return caches.path() + QStringLiteral("/Yesterday's Log.txt"); }
    // Builds the expected line from the clock's present time, so it has to be called before the
    // clock is moved on from the moment of logging. It adds no line end; callers put that into the
    // message.
    QString line(const QString& message) const
    {
        return Logger::formattedDate(clock->wallTime()) + QLatin1Char(' ') + message;
    }
};

TEST_F(LoggerTest, FirstLineCreatesTodaysFileAndReachesEveryOutput)
{
    Logger logger(environment());
    auto listener = std::make_shared<RecordingListener>();
    logger.addDelegate(listener);
    // Lets anything that addDelegate left on the queue finish, so that the later checks concern
    // the logged line alone.
    mainQueue->runUntilIdle();

    logger.log(QStringLiteral("abc"));

    EXPECT_EQ(readFile(today()), line(QStringLiteral("abc\n")));
    // The system log gets the bare message, without the date and line end that the file gets.
    EXPECT_EQ(systemLog, QStringList { QStringLiteral("abc") });
    EXPECT_TRUE(listener->lines.isEmpty()) << "listeners hear of a line on a later main turn";
    mainQueue->runUntilIdle();
    EXPECT_EQ(listener->lines, QStringList { line(QStringLiteral("abc\n")) });
}

TEST_F(LoggerTest, MessagesAreWrittenAsTheyStand)
{
    struct Case {
        QString message;
        QString expectedTail;
    };
    // A line end is added only where the message has none at its end. Inner line ends stay and get
    // no second date, percent signs are not read as a format, and an empty message still gives a
    // dated line.
    const Case cases[] = {
        { QStringLiteral("ends\n"), QStringLiteral("ends\n") },
        { QStringLiteral("one\ntwo"), QStringLiteral("one\ntwo\n") },
        { QStringLiteral("100% %s %n %@"), QStringLiteral("100% %s %n %@\n") },
        { QString(), QStringLiteral("\n") },
    };
    Logger logger(environment());
    QString expectedFile;
    for (const Case& c : cases) {
        logger.log(c.message);
        expectedFile += line(c.expectedTail);
    }
    EXPECT_EQ(readFile(today()), expectedFile);
    QStringList expectedSystemLog;
    // Here the message must arrive exactly as passed: "one\ntwo" stays one entry and gains no line
    // end.
    for (const Case& c : cases)
        expectedSystemLog.append(c.message);
    EXPECT_EQ(systemLog, expectedSystemLog);
}

TEST_F(LoggerTest, FileMadeTodayIsNeverRotatedButALaterDayMovesIt)
{
    Logger logger(environment()); // the real birth time of the file
    for (int i = 0; i < 3; ++i)
        logger.log(QStringLiteral("line %1").arg(i));
    EXPECT_FALSE(QFile::exists(yesterday()));
    const QString firstDay = readFile(today());
    EXPECT_EQ(firstDay.count(QLatin1Char('\n')), 3);

    // The file keeps its real creation time of today while the clock goes two days ahead, so the
    // next line finds a file from an earlier day.
    clock->advance(2 * day);
    logger.log(QStringLiteral("later"));
    EXPECT_EQ(readFile(yesterday()), firstDay);
    EXPECT_EQ(readFile(today()), line(QStringLiteral("later\n")));
    // No yesterday's file to remove is the normal first rotation, not a failure to report.
    EXPECT_EQ(systemLog,
        (QStringList { QStringLiteral("line 0"), QStringLiteral("line 1"), QStringLiteral("line 2"),
            QStringLiteral("later") }));
}

TEST_F(LoggerTest, OldTodaysFileReplacesAnOlderYesterdaysFile)
{
    // The local variable hides the method of the same name, hence the explicit this.
    auto environment = this->environment();
    // Captured by reference below, so the test can change the creation time after the logger has
    // been built.
    std::optional<double> createdAt;
    environment.creationTime = [&](const QString& path) -> std::optional<double> {
        return QFile::exists(path) ? createdAt : std::nullopt;
    };
    Logger logger(environment);
    writeFile(yesterday(), "two days ago\n");
    writeFile(today(), "one day ago\n");
    createdAt = clock->wallTime() - day;

    logger.log(QStringLiteral("now"));

    // "two days ago" is gone: only one older day is kept, and rotation replaces it.
    EXPECT_EQ(readFile(yesterday()), QStringLiteral("one day ago\n"));
    EXPECT_EQ(readFile(today()), line(QStringLiteral("now\n")));
    EXPECT_EQ(systemLog, QStringList { QStringLiteral("now") });

    // An unreadable creation date means no rotation.
    createdAt.reset();
    // The reset comes first because the new file would otherwise still be reported as a day old,
    // and this line would rotate it as well.
    logger.log(QStringLiteral("again"));
    EXPECT_EQ(readFile(yesterday()), QStringLiteral("one day ago\n"));
}

TEST_F(LoggerTest, YesterdayThatCannotBeRemovedKeepsTodaysFileAndRetriesEachLine)
{
    auto environment = this->environment();
    // Each path is reported as a day old at each call, so every logged line tries the rotation
    // anew.
    environment.creationTime
        = [&](const QString&) -> std::optional<double> { return clock->wallTime() - day; };
    Logger logger(environment);
    // Not a file of ours: it must survive, and it blocks both rotation steps.
    ASSERT_TRUE(QDir().mkpath(yesterday() + QStringLiteral("/keep")));
    writeFile(today(), "old\n");

    logger.log(QStringLiteral("first"));
    logger.log(QStringLiteral("second"));

    // A failed rotation does not cost any lines: they are appended to the old file.
    EXPECT_EQ(readFile(today()),
        QStringLiteral("old\n") + line(QStringLiteral("first\n"))
            + line(QStringLiteral("second\n")));
    EXPECT_TRUE(QDir(yesterday() + QStringLiteral("/keep")).exists());
    // Two messages with three entries each: the message itself, the failed removal and the failed
    // rename.
    ASSERT_EQ(systemLog.size(), 6);
    // The positions of the two messages. Their failure reports are at 1 and 2, and at 4 and 5, so
    // a message is passed on before its rotation is tried.
    for (int first : { 0, 3 }) {
        EXPECT_TRUE(
            systemLog[first + 1].startsWith(QStringLiteral("Logger: Remove yesterday failed: ")));
        EXPECT_TRUE(systemLog[first + 2].startsWith(
            QStringLiteral("Logger: Rename current to yesterday failed: ")));
    }
}

TEST_F(LoggerTest, FailuresOfTheFileAreReportedOnlyToTheSystemLog)
{
    auto listener = std::make_shared<RecordingListener>();
    {
        Logger logger(environment());
        logger.addDelegate(listener);
        // A folder in the place of the log file makes opening it fail.
        ASSERT_TRUE(QDir().mkpath(today()));
        logger.log(QStringLiteral("x"));
        // A lone surrogate has no UTF-8 form: nothing half-replaced goes into the file.
        ASSERT_TRUE(QDir().rmdir(today()));
        logger.log(QStringLiteral("bad ") + QChar(0xD800));
        mainQueue->runUntilIdle();
    }
    ASSERT_EQ(systemLog.size(), 4);
    EXPECT_EQ(systemLog[0], QStringLiteral("x"));
    EXPECT_EQ(systemLog[1], QStringLiteral("Logger: Can't open log file: Is a directory"));
    EXPECT_EQ(systemLog[3], QStringLiteral("Logger: Couldn't convert message to UTF8."));
    // The unconvertible message did not even create an empty file.
    EXPECT_FALSE(QFile::exists(today()));
    // Both messages reach the listener although neither reached the file. The failure reports do
    // not, or there would be four lines.
    EXPECT_EQ(listener->lines.size(), 2);
}

TEST_F(LoggerTest, WithoutCachesFolderNothingIsWrittenAndContentsAreAbsent)
{
    auto environment = this->environment();
    environment.cachesDirectory = []() -> std::optional<QString> { return std::nullopt; };
    Logger logger(environment);
    logger.log(QStringLiteral("abc"));
    // Having no folder is not reported as a failure; the message is the only entry.
    EXPECT_EQ(systemLog, QStringList { QStringLiteral("abc") });
    EXPECT_EQ(logger.logContents(), std::nullopt);
    EXPECT_TRUE(QDir(caches.path()).isEmpty());
}

TEST_F(LoggerTest, ByDefaultTheLogLivesInTheApplicationsCachesFolder)
{
    // Uses the real environment and silences just the system log. The exact comparisons below need
    // a folder that holds no log files at the start.
    auto environment = Logger::systemEnvironment();
    environment.systemLog = [](const QString&) {};
    Logger logger(environment);
    logger.log(QStringLiteral("abc"));
    const QString folder = platform::paths::appCacheDirectory();
    EXPECT_TRUE(folder.startsWith(platform::paths::cacheHome()));
    EXPECT_EQ(readFile(folder + QStringLiteral("/Today's Log.txt")), line(QStringLiteral("abc\n")));
    EXPECT_EQ(logger.logContents(), line(QStringLiteral("abc\n")));
}

TEST_F(LoggerTest, ContentsAreYesterdayThenToday)
{
    Logger logger(environment());
    // With a folder but no files the contents are empty, not absent; absent is kept for the case
    // without a folder.
    EXPECT_EQ(logger.logContents(), QString());
    writeFile(today(), "today\n");
    EXPECT_EQ(logger.logContents(), QStringLiteral("today\n"));
    writeFile(yesterday(), "yesterday\n");
    EXPECT_EQ(logger.logContents(), QStringLiteral("yesterday\ntoday\n"));
    // These bytes are not valid UTF-8. The unreadable file is left out as a whole, and today's
    // part is still returned.
    writeFile(yesterday(), "\xff\xfe not text");
    EXPECT_EQ(logger.logContents(), QStringLiteral("today\n"));
}

TEST_F(LoggerTest, ReleasedListenerIsDroppedAndHearsNothing)
{
    Logger logger(environment());
    auto kept = std::make_shared<RecordingListener>();
    auto released = std::make_shared<RecordingListener>();
    std::weak_ptr<RecordingListener> watch = released;
    logger.addDelegate(kept);
    logger.addDelegate(released);
    logger.addDelegate(kept); // twice: told twice
    mainQueue->runUntilIdle();
    logger.log(QStringLiteral("one"));
    mainQueue->runUntilIdle();
    EXPECT_EQ(released->lines.size(), 1);
    // The queue is idle at this point, so no pending delivery can still hold the listener and only
    // the logger could keep it alive.
    released.reset();
    EXPECT_TRUE(watch.expired()) << "the log must not keep its listeners alive";
    logger.log(QStringLiteral("two"));
    mainQueue->runUntilIdle();
    // Two messages times two registrations.
    EXPECT_EQ(kept->lines.size(), 4);
}

TEST_F(LoggerTest, CallSiteLogFollowsTheSwitch)
{
    Logger logger(environment());
    // The switch is a global shared by the whole test program, so it is set explicitly before each
    // half.
    trawler::appShouldLog = false;
    logger.logFunc("/src/Dragnet/core/IgnoreItems.cpp", 30, "startup()", QString());
    EXPECT_TRUE(systemLog.isEmpty());
    EXPECT_FALSE(QFile::exists(today()));

    trawler::appShouldLog = true;
    logger.logFunc("/src/Dragnet/core/IgnoreItems.cpp", 30, "startup()", QString());
    // Switched off again before the check, so that later tests do not inherit it.
    trawler::appShouldLog = false;
    EXPECT_EQ(systemLog, QStringList { QStringLiteral("IgnoreItems  startup():30 ") });
}

TEST(LoggerTextTest, CallSiteText)
{
    struct Case {
        const char* file;
        long line;
        const char* funcy;
        const char* msg;
        const char* expected;
    };
    // Only a final ".cpp" is cut off, which is why "Inline.h" and "a.cpp.txt" stay whole. With an
    // empty message the text still ends in the space that follows the line number.
    const Case cases[] = {
        { "/src/Dragnet/core/IgnoreItems.cpp", 30, "startup()", "", "IgnoreItems  startup():30 " },
        { "Search.cpp", 7, "run()", "go", "Search  run():7 go" },
        { "/src/Dragnet/core/Inline.h", 1, "f()", "m", "Inline.h  f():1 m" },
        { "/src/Makefile", 2, "g()", "", "Makefile  g():2 " },
        { "/src/a.cpp.txt", 3, "h()", "", "a.cpp.txt  h():3 " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Logger::logFuncText(c.file, c.line, c.funcy, QString::fromUtf8(c.msg)),
            QString::fromUtf8(c.expected));

    // Return type, qualifiers and parameters are all dropped, so "void trawler::Logger::log(const
    // QString&)" becomes "log()".
    EXPECT_EQ(Logger::shortFunctionName("static void trawler::IgnoreItems::startup()"),
        QStringLiteral("startup()"));
    EXPECT_EQ(Logger::shortFunctionName("void trawler::Logger::log(const QString&)"),
        QStringLiteral("log()"));
    EXPECT_EQ(Logger::shortFunctionName("int main(int, char**)"), QStringLiteral("main()"));
}

TEST_F(LoggerTest, ConcurrentLinesNeverInterleaveNorRaceTheRotation)
{
    auto environment = this->environment();
    // The file that was there before is a day old; every file made during the test is new.
    environment.creationTime = [&](const QString& path) -> std::optional<double> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The age is read from the contents. Files written by the logger start with a date and
        // never with "OLD", so they count as new and must not be rotated.
        return file.read(3) == "OLD" ? clock->wallTime() - day : clock->wallTime();
    };
    Logger logger(environment);
    writeFile(today(), "OLD\n");

    constexpr int threads = 8;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is copied because the loop changes it; the logger is shared, which is
        // the point of the test.
        workers.emplace_back([&logger, t] {
            for (int i = 0; i < perThread; ++i)
                logger.log(QStringLiteral("thread %1 line %2 ").arg(t).arg(i)
                    + QString(40, QLatin1Char('x')));
        });
    }
    for (auto& worker : workers)
        worker.join();

    // A second rotation would have replaced this text with new lines, so it shows that the file
    // was moved exactly once.
    EXPECT_EQ(readFile(yesterday()), QStringLiteral("OLD\n"));
    const QStringList lines = readFile(today()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 8 threads with 200 lines each give 1600. A lost line or two lines run together would change
    // the count.
    ASSERT_EQ(lines.size(), threads * perThread);
    // Nothing moves the clock during the test, so one date fits every line. Together with the run
    // of x at the end, this exposes any line that was cut or mixed.
    const QString prefix = Logger::formattedDate(clock->wallTime()) + QStringLiteral(" thread ");
    for (const QString& written : lines) {
        ASSERT_TRUE(written.startsWith(prefix)) << qPrintable(written);
        ASSERT_TRUE(written.endsWith(QString(40, QLatin1Char('x')))) << qPrintable(written);
    }
    // Runs whatever is still queued while the logger exists.
    mainQueue->runUntilIdle();
}

} // namespace
