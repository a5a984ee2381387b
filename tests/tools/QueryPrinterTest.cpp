// trawler-query's output: JSON that stays valid and lossless for any file name, NUL-separated
// paths, and an empty query that ends at once.
#include "QueryPrinter.h"

#include "Dragnet/core/Utf8.h"
#include "Dragnet/store/SearchResult.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using trawlerquery::QueryPrinter;

namespace {

// What the printer writes for `paths`, read back from a temporary file.
QByteArray printed(QueryPrinter::Format format, const std::vector<std::string>& paths)
{
    std::FILE* file = std::tmpfile();
    QueryPrinter printer(format, {}, file);
    std::vector<trawler::SearchResult> items;
    for (const std::string& path : paths) {
        trawler::SearchResult item;
        item.path = path;
        item.isDirectory = false;
        items.push_back(item);
    }
    printer.searchManagerFoundItems(items, std::int64_t(items.size()), nullptr);
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, qsizetype(got));
    std::fclose(file);
    return bytes;
}

const std::vector<std::string> awkwardNames { "/data/plain.txt", "/data/two\nlines.txt",
    "/data/bad\xff\xfe bytes", "/data/\"quoted\" \\ tab\t.txt", "/data/caf\xc3\xa9",
    "/data/cut\xe2\x82", "/data/\x01\x7f" };

} // namespace

TEST(QueryPrinter, JsonIsValidAndKeepsTheExactBytesOfEveryName)
{
    const QByteArray output = printed(QueryPrinter::Format::json, awkwardNames);
    const QList<QByteArray> lines = output.split('\n');
    ASSERT_EQ(lines.size(), qsizetype(awkwardNames.size()) + 1); // a line each, then the end
    for (size_t index = 0; index < awkwardNames.size(); ++index) {
        const std::string& name = awkwardNames[index];
        SCOPED_TRACE(index);
        QJsonParseError error {};
        const QJsonObject object
            = QJsonDocument::fromJson(lines[qsizetype(index)], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[qsizetype(index)].toStdString();
        EXPECT_EQ(object.value("path").toString().toStdString(), trawler::decodeUtf8Lossy(name));
        if (trawler::isValidUtf8(name)) {
            EXPECT_FALSE(object.contains("pathBytes"));
        } else {
            const QByteArray bytes
                = QByteArray::fromBase64(object.value("pathBytes").toString().toLatin1());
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
    EXPECT_EQ(output, expected);
}

TEST(TrawlerQuery, AnEmptyQueryEndsAtOnceWithAMessage)
{
    for (const char* text : { "", "   ", " : " }) {
        SCOPED_TRACE(text);
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(TRAWLER_QUERY_PATH),
            { QStringLiteral("--stop-after"), QStringLiteral("20"), QString::fromUtf8(text) });
        ASSERT_TRUE(process.waitForFinished(15000));
        EXPECT_LT(timer.elapsed(), 15000); // far below the 20 s the stop timer would take
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(process.readAllStandardError().contains("the query is empty"));
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}
