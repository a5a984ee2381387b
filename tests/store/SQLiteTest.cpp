/*
 * Runs SQL through the wrapper and checks what comes back as rows, as a returned error and through
 * the error handler. Connection opens the shared in-memory database and records handled errors;
 * its rows() is for statements that must succeed, while tests expecting a failure call db.query
 * and inspect the result. Connections are local to a test, so the database ends with them. Engine
 * failures carry SQLite's result code, bind failures a parameter number, and a text conversion
 * failure -1.
 */
#include "Dragnet/store/SQLite.h"

#include "TempTree.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <limits>

using platform::Error;
using trawler::SQLite;
using trawler::SQLiteValue;

namespace {

// A connection to the shared in-memory database that records what reaches its error handler.
struct Connection {
    SQLite db;
    std::vector<Error> handled;

    // The handler captures this object's address, so a Connection must stay where it was built.
    // openInMemory returns an error when it fails, hence success reads as false.
    explicit Connection(bool withHandler = true)
    {
        if (withHandler)
            db.errorHandler = [this](const Error& error) { handled.push_back(error); };
        EXPECT_FALSE(db.openInMemory());
    }

    // A failure is reported without stopping the test. The streamed message is evaluated only when
    // the check fails, so the description is read only where an error is set.
    std::vector<trawler::SQLiteRow> rows(const std::string& sql, std::vector<SQLiteValue> args = {})
    {
        auto result = db.query(sql, args);
        EXPECT_FALSE(result.error) << sql << ": " << result.error->description;
        return result.rows;
    }
};

// The table name is joined into the text because SQL parameters stand for values, not identifiers.
// -1 means that no row or no integer came back, which an empty table's 0 cannot be confused with.
std::int64_t countRows(Connection& connection, const std::string& table)
{
    auto rows = connection.rows("select count(*) as n from " + table);
    return rows.empty() ? -1 : rows[0].find("n")->integer().value_or(-1);
}

} // namespace

TEST(SQLite, ConnectionsShareOneMemoryDatabaseThatEndsWithTheLast)
{
    {
        Connection first, second;
        first.rows("create table shared (v integer)");
        first.rows("insert into shared values (?)", { 7 });
        EXPECT_EQ(countRows(second, "shared"), 1);
    }
    // Both earlier connections closed at the end of the block, so this one opens a new, empty
    // database. Code 1 is SQLite's general error, given here for the absent table.
    Connection later;
    auto result = later.db.query("select * from shared");
    ASSERT_TRUE(result.error) << "the table went with the last connection";
    EXPECT_EQ(result.error->code, 1);
    EXPECT_EQ(later.handled.size(), 1u);
}

TEST(SQLite, OnlyTheFirstStatementOfATextRuns)
{
    Connection c;
    c.rows("create table one (v integer); create table two (v integer)");
    EXPECT_EQ(countRows(c, "one"), 0);
    EXPECT_TRUE(c.db.query("select * from two").error);
}

TEST(SQLite, TextsWithoutStatementsSucceedWithNothing)
{
    Connection c;
    // With a real statement a surplus argument is an error, so success here shows that such texts
    // return before binding begins.
    for (const char* empty : { "", "   ", "-- just a comment" }) {
        auto result = c.db.query(empty, { 1, 2 }); // arguments are not bound
        EXPECT_FALSE(result.error) << '"' << empty << '"';
        EXPECT_TRUE(result.rows.empty());
    }
    EXPECT_TRUE(c.handled.empty());
}

TEST(SQLite, ConstraintRefusalIsSilentOnlyWhenAskedFor)
{
    Connection c;
    c.rows("create table items (id text unique)");
    c.rows("insert into items values (?)", { "a" });

    c.db.ignoreUniqueConstraintErrors = true;
    // The row is still refused: the flag drops the report and leaves an empty result, just like
    // that of a successful insert.
    auto ignored = c.db.query("insert into items values (?)", { "a" });
    EXPECT_FALSE(ignored.error);
    EXPECT_TRUE(ignored.rows.empty());
    EXPECT_TRUE(c.handled.empty());

    c.db.ignoreUniqueConstraintErrors = false;
    auto refused = c.db.query("insert into items values (?)", { "a" });
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, "SQLite error");
    // 19 is SQLite's constraint code. The description quotes the statement with its placeholder,
    // not the bound value.
    EXPECT_EQ(refused.error->code, 19);
    EXPECT_EQ(refused.error->description,
        "SQLite error: UNIQUE constraint failed: items.id. Error in execute(). insert into items "
        "values (?)");
    ASSERT_EQ(c.handled.size(), 1u);
    EXPECT_EQ(c.handled[0], *refused.error) << "the handler sees the error before it is returned";
    EXPECT_EQ(countRows(c, "items"), 1);
}

TEST(SQLite, ValuesComeBackByStorageClass)
{
    Connection c;
    c.rows("create table v (i integer, r real, t text, b blob, o blob, n text)");
    // The length is given because the first byte is zero and would end a C string: three escaped
    // bytes plus four plain ones make 7.
    const QByteArray bytes("\x00\x01\xff raw", 7);
    const QVariant object = QStringList { "one", "two" };
    c.rows("insert into v values (?,?,?,?,?,NULL)",
        { std::numeric_limits<std::int64_t>::min(), 2.5, "caf\xc3\xa9 \xe2\x9c\x93", bytes,
            object });
    c.rows("insert into v values (?,?,?,?,?,?)", { 1, -0.0, "", QByteArray(), QByteArray("x"), 9 });

    auto rows = c.rows("select * from v");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].find("i")->integer(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(rows[0].find("r")->real(), 2.5);
    EXPECT_EQ(*rows[0].find("t")->text(), "caf\xc3\xa9 \xe2\x9c\x93");
    ASSERT_TRUE(rows[0].find("b")->data());
    EXPECT_EQ(*rows[0].find("b")->data(), bytes);
    ASSERT_TRUE(rows[0].find("o")->object()) << "an archived object comes back as the object";
    EXPECT_EQ(rows[0].find("o")->object()->toStringList(), object.toStringList());
    EXPECT_EQ(*rows[0].find("n")->text(), "") << "NULL reads as the empty text";
    EXPECT_EQ(rows[0].find("missing"), nullptr);

    // SQLite hands out a null pointer for a blob of length zero, so the column's type, not the
    // pointer, has to tell empty from NULL.
    ASSERT_TRUE(rows[1].find("b")->data()) << "an empty blob stays a blob, not NULL";
    EXPECT_TRUE(rows[1].find("b")->data()->isEmpty());
    // This column gave an object in the first row; bytes that are no archive come back as plain
    // data, so the contents decide.
    EXPECT_EQ(*rows[1].find("o")->data(), QByteArray("x"));
}

TEST(SQLite, LaterColumnOfTheSameNameWins)
{
    Connection c;
    auto rows = c.rows("select 1 as a, 2 as a, 3 as b");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0].find("a")->integer(), 2);
}

TEST(SQLite, RepeatedStatementKeepsNoArgumentOfAnEarlierCall)
{
    Connection c;
    auto first = c.rows("select ? as a, ? as b", { 1, "x" });
    // Same text, one argument fewer. SQLite keeps bindings when a statement is reset, so a reused
    // statement must have them cleared or b would still read x.
    auto second = c.rows("select ? as a, ? as b", { 2 });
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].find("a")->integer(), 2);
    EXPECT_EQ(*second[0].find("b")->text(), "") << "an unbound parameter is NULL";
}

TEST(SQLite, TextArgumentEndsAtItsFirstNul)
{
    Connection c;
    // 12 counts six letters, the NUL and five more letters, so the whole string is passed in and
    // the cut happens later.
    auto rows = c.rows("select ? as t", { std::string("before\0after", 12) });
    EXPECT_EQ(*rows[0].find("t")->text(), "before");
}

TEST(SQLite, BindFailuresCarryTheParameterNumberAndFinalizeTheStatement)
{
    Connection c;
    c.rows("create table p (a integer)");

    // The code of a bind failure is the one-based parameter number, not a SQLite result code: 1
    // here, and 2 below for an argument without a placeholder.
    auto unknown = c.db.query("insert into p values (?)", { QVariant() });
    ASSERT_TRUE(unknown.error) << "a value of no known type cannot be bound";
    EXPECT_EQ(unknown.error->code, 1);
    EXPECT_NE(
        unknown.error->description.find("Error in sqlBindValue(). Value is: "), std::string::npos);

    auto extra = c.db.query("insert into p values (?)", { 1, 2 });
    ASSERT_TRUE(extra.error);
    EXPECT_EQ(extra.error->code, 2);
    EXPECT_EQ(c.handled.size(), 2u);
    EXPECT_EQ(countRows(c, "p"), 0);
    // An unfinalized statement would keep the table locked against dropping it.
    c.rows("drop table p");
}

TEST(SQLite, StatementTextMustBeUtf8)
{
    Connection c;
    // The byte 0xff occurs in no valid UTF-8 sequence.
    auto result = c.db.query("select '\xff'");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, -1);
    EXPECT_NE(result.error->description.find(
                  "Error in execute(). Couldn't convert sql to UTF8. SQL:select '\xff'"),
        std::string::npos);
    EXPECT_TRUE(c.handled.empty()) << "conversion failures do not reach the handler";
}

TEST(SQLite, FailedTransactionIsRolledBackAndLeavesNothingOpen)
{
    Connection c;
    c.rows("create table t (v integer)");
    // The error the block returns decides the outcome: the first insert succeeds, the second names
    // an absent table, and returning its error undoes the first.
    auto blockFailure = c.db.transaction([&]() -> std::optional<Error> {
        c.rows("insert into t values (1)");
        return c.db.query("insert into nowhere values (1)").error;
    });
    ASSERT_TRUE(blockFailure);
    EXPECT_EQ(blockFailure->code, 1);
    EXPECT_EQ(countRows(c, "t"), 0);

    // A commit refused by a deferred foreign key keeps the transaction open unless rolled back.
    c.rows("pragma foreign_keys = on");
    c.rows("create table parent (id integer primary key)");
    c.rows("create table child (p integer references parent(id) deferrable initially deferred)");
    auto endFailure = c.db.transaction([&]() -> std::optional<Error> {
        return c.db.query("insert into child values (42)").error;
    });
    ASSERT_TRUE(endFailure);
    EXPECT_EQ(endFailure->code, 19);
    EXPECT_EQ(countRows(c, "child"), 0);

    EXPECT_FALSE(c.db.transaction([&]() -> std::optional<Error> {
        return c.db.query("insert into t values (2)").error;
    })) << "a new transaction can begin";
    EXPECT_EQ(countRows(c, "t"), 1);
}

TEST(SQLite, ErrorsGoToStandardOutputWithoutAHandler)
{
    Connection c(false);
    testing::internal::CaptureStdout();
    auto result = c.db.query("select from");
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(printed, result.error->description + "\n");
}

TEST(SQLite, PrintsStatementRowsAndResultCodeWhenAsked)
{
    Connection c;
    c.db.shouldPrintSql = true;
    testing::internal::CaptureStdout();
    (void)c.db.query("select ? as a", { 5 });
    // 101 is SQLite's code for a statement that ran to its end, so a success prints it too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "select ? as a\nrowsAndColumns: [[a: 5]]\nresultCode: 101\n");
}

TEST(SQLite, OpenAndCloseEdges)
{
    SQLite db;
    db.close();
    db.close();
    EXPECT_FALSE(db.open(std::nullopt)) << "no file: nothing opened, nothing failed";
    EXPECT_FALSE(db.isOpen());

    testsupport::TempTree tree;
    EXPECT_FALSE(db.open(tree.path("cache.db")));
    EXPECT_TRUE(db.isOpen());
    EXPECT_FALSE(db.query("create table f (v integer)").error);
    db.close();
    EXPECT_FALSE(db.isOpen());

    auto failure = db.open(tree.path("missing/folder/x.db"));
    ASSERT_TRUE(failure);
    // 14 is SQLite's code for a file it cannot open: it can create a database file but not the
    // folders above it.
    EXPECT_EQ(failure->code, 14);
    EXPECT_NE(failure->description.find(
                  "Path: file://" + tree.path("missing/folder/x.db") + " errno is:"),
        std::string::npos);
    db.close();
    EXPECT_FALSE(db.openInMemory()) << "a failed open leaves the object usable";
}
