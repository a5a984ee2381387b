// trawler-query's output: JSON that stays valid and lossless for any file name, NUL-separated
// paths, and an empty query that ends at once; and the arguments it refuses or takes.
#include "QueryPrinter.h"

#include "Dragnet/core/Utf8.h"
#include "Dragnet/store/SearchResult.h"
#include "Platform/fs/LongPath.h"
#include "TempTree.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using trawlerquery::QueryPrinter;

namespace {

// What the printer writes for `paths`, read back from a temporary file.
QByteArray printed(QueryPrinter::Format format, const std::vector<std::string>& paths)
{
    std::FILE* file = std::tmpfile();
    // The finish callback can stay empty because this helper delivers one batch and never reports
    // the end of a search.
    QueryPrinter printer(format, {}, file);
    std::vector<trawler::SearchResult> items;
    for (const std::string& path : paths) {
        trawler::SearchResult item;
        item.path = path;
        item.isDirectory = false;
        items.push_back(item);
    }
    // The null query is fine here, as the printer leaves that parameter unused. All names go in as
    // one batch, so the separators between them come from the printer alone.
    printer.searchManagerFoundItems(items, std::int64_t(items.size()), nullptr);
    // The same stream was just written to. C requires a repositioning call such as this one before
    // it may be read.
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    // The loop ends when fread returns 0. Each chunk is appended with its length, so NUL bytes in
    // the output are kept instead of cutting the text short.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, qsizetype(got));
    std::fclose(file);
    return bytes;
}

// Each name strains a different rule: a line feed inside a name, bytes that can never occur in
// UTF-8, characters JSON must escape, a valid two-byte letter, a three-byte sequence cut after its
// second byte, and control characters. A hex escape swallows every hex digit after it, so take
// care when adding text straight behind one.
const std::vector<std::string> awkwardNames { "/data/plain.txt", "/data/two\nlines.txt",
    "/data/bad\xff\xfe bytes", "/data/\"quoted\" \\ tab\t.txt", "/data/caf\xc3\xa9",
    "/data/cut\xe2\x82", "/data/\x01\x7f" };

} // namespace

TEST(QueryPrinter, JsonIsValidAndKeepsTheExactBytesOfEveryName)
{
    const QByteArray output = printed(QueryPrinter::Format::json, awkwardNames);
    const QList<QByteArray> lines = output.split('\n');
    // Seven names give eight pieces, the last one empty. A line feed left unescaped in the second
    // name would add a piece and shift every later index, so the test stops here on a mismatch.
    ASSERT_EQ(lines.size(), qsizetype(awkwardNames.size()) + 1); // a line each, then the end
    for (size_t index = 0; index < awkwardNames.size(); ++index) {
        const std::string& name = awkwardNames[index];
        SCOPED_TRACE(index);
        QJsonParseError error {};
        const QJsonObject object
            = QJsonDocument::fromJson(lines[qsizetype(index)], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[qsizetype(index)].toStdString();
        EXPECT_EQ(object.value("path").toString().toStdString(), trawler::decodeUtf8Lossy(name));
        // Only the names at index 2 and 5 are malformed and take the else branch. For the others
        // the extra key must be absent, since "path" already holds the exact bytes.
        if (trawler::isValidUtf8(name)) {
            EXPECT_FALSE(object.contains("pathBytes"));
        } else {
            const QByteArray bytes
                = QByteArray::fromBase64(object.value("pathBytes").toString().toLatin1());
            // Comparing the decoded bytes with the original name shows that the replacement
            // characters in "path" lose nothing for a reader who uses "pathBytes".
            EXPECT_EQ(bytes.toStdString(), name);
        }
    }
}

TEST(QueryPrinter, NullSeparatedPathsKeepLineFeedsInNames)
{
    const QByteArray output = printed(QueryPrinter::Format::nullSeparated, awkwardNames);
    QByteArray expected;
    for (const std::string& name : awkwardNames)
        expected += QByteArray::fromStdString(name) + '\0';
    // The comparison covers the full length, embedded NULs included, so a missing last terminator
    // would also fail it.
    EXPECT_EQ(output, expected);
}

TEST(TrawlerQuery, AnEmptyQueryEndsAtOnceWithAMessage)
{
    // Nothing, only spaces, and a lone colon between spaces: three texts that hold no word to
    // search for.
    for (const char* text : { "", "   ", " : " }) {
        SCOPED_TRACE(text);
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        // The stop time of 20 s is deliberately longer than the 15 s wait below. A process that
        // ended only through its stop timer would therefore fail the test instead of passing late.
        process.start(QStringLiteral(TRAWLER_QUERY_PATH),
            { QStringLiteral("--stop-after"), QStringLiteral("20"), QString::fromUtf8(text) });
        ASSERT_TRUE(process.waitForFinished(15000));
        EXPECT_LT(timer.elapsed(), 15000); // far below the 20 s the stop timer would take
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(process.readAllStandardError().contains("the query is empty"));
        // The message belongs on standard error, so a program reading the results gets nothing
        // from a refused query.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

namespace {

struct QueryRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// trawler-query run to its end with these arguments.
QueryRun runQuery(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(TRAWLER_QUERY_PATH), arguments);
    QueryRun run;
    // Without --stop-after the tool stops itself after 30 s, so this limit of 60 s is reached only
    // when the process hangs.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        // ADD_FAILURE records the failure and carries on. The fatal ASSERT and FAIL macros return
        // without a value, which a function returning QueryRun does not allow.
        ADD_FAILURE() << "trawler-query did not end";
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

TEST(TrawlerQuery, AStopAfterThatIsNoTimeTheTimerCanCountIsRefused)
{
    // Accepted, these would have searched the folder and ended with 0.
    testsupport::TempTree tree({ "report.txt" });
    // The values reach different checks: "ten" and the empty text are not numbers, 1e400 overflows
    // a double, "-0" is not above 0, and 2147484 is one more than INT_MAX / 1000 = 2147483.
    for (const char* value :
        { "nan", "NaN", "inf", "-inf", "1e400", "3e9", "2147484", "0", "-1", "-0", "", "ten" }) {
        SCOPED_TRACE(value);
        const QueryRun run = runQuery({ QStringLiteral("--quiet"), QStringLiteral("--system"),
            QStringLiteral("--location"), QString::fromStdString(tree.path()),
            QStringLiteral("--stop-after"), QString::fromLatin1(value), QStringLiteral("report") });
        EXPECT_EQ(run.exitCode, 1) << run.err.constData();
        EXPECT_TRUE(run.err.contains("--stop-after needs a number of seconds"))
            << run.err.constData();
    }
    // The longest the timer can count, and a fraction of a second, are taken.
    for (const char* value : { "2147483", "0.25" }) {
        SCOPED_TRACE(value);
        // 2147483 s becomes 2147483000 ms, which still fits an int, and 0.25 s becomes 250 ms. The
        // exit code is 0 whether the search ends by itself or the timer stops it, so a slow search
        // does not fail the short case.
        const QueryRun run = runQuery({ QStringLiteral("--system"), QStringLiteral("--location"),
            QString::fromStdString(tree.path()), QStringLiteral("--stop-after"),
            QString::fromLatin1(value), QStringLiteral("report") });
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    }
}

TEST(TrawlerQuery, ALocationBeyondThePathLimitIsSearched)
{
    testsupport::TempTree tree;
    // 25 folders of 200 characters, each with its slash, add 5025 bytes, more than the 4096 of
    // PATH_MAX on Linux.
    const std::string deep = tree.addFolderChain(std::string(200, 'd'), 25);
    ASSERT_GT(deep.size(), std::size_t(PATH_MAX));
    const int fd = platform::openFolderAtPath(deep);
    ASSERT_GE(fd, 0);
    // The file is created relative to the open folder because the kernel would reject the full
    // path with ENAMETOOLONG.
    const int file = ::openat(fd, "deepreport.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);

    // --system also shows items in system folders and hidden ones, so the place of the temporary
    // tree cannot keep the file out of the output.
    const QueryRun run = runQuery({ QStringLiteral("--system"), QStringLiteral("--location"),
        QString::fromStdString(deep), QStringLiteral("deepreport") });
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, QByteArray::fromStdString(deep + "/deepreport.txt\n"))
        << run.err.constData();

    // A path that is not a folder is still refused, with the reason.
    const QueryRun missing = runQuery({ QStringLiteral("--location"),
        QString::fromStdString(deep + "/missing"), QStringLiteral("deepreport") });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("not a folder")) << missing.err.constData();
    // ENOENT shows that the walk got through the long path and failed at its last name. A single
    // open of the whole path would have given ENAMETOOLONG.
    EXPECT_TRUE(missing.err.contains(std::strerror(ENOENT))) << missing.err.constData();
}
