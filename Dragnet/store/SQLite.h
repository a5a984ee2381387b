#pragma once

#include "Dragnet/store/SQLiteValue.h"
#include "Platform/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace trawler {

// What a statement gave: its rows, or the error that ended it.
struct SQLiteQueryResult {
    std::vector<SQLiteRow> rows;
    std::optional<platform::Error> error;

    explicit operator bool() const { return !error; }
};

// A thin wrapper of one SQLite connection: opens the process-wide shared in-memory database (or
// a file), runs one statement at a time with bound arguments, and returns the rows. Every failure
// is an error in the domain "SQLite error" whose code is SQLite's result code, -1 when the
// statement text is not UTF-8, or the parameter number when a bind fails. No lock: one object is
// used by one thread or serial queue at a time; several objects may share the in-memory database.
class SQLite {
public:
    static constexpr const char* errorDomain = "SQLite error";
    // Read-write and create.
    static constexpr int defaultOpenFlags = 0x02 | 0x04;
    // SQLite's result code for a refused constraint.
    static constexpr int constraintResultCode = 19;

    SQLite();
    ~SQLite(); // closes as `close()` does
    SQLite(const SQLite&) = delete;
    SQLite& operator=(const SQLite&) = delete;

    // Called with the error of every failed statement and every failed bind, before the failing
    // call returns; not for failures to open. Without it, errors are written to standard output.
    std::function<void(const platform::Error&)> errorHandler;
    // Writes each statement, its rows and its final result code to standard output.
    bool shouldPrintSql = false;
    // A statement that ends with the constraint result code (any constraint) counts as success.
    bool ignoreUniqueConstraintErrors = false;

    // Opens "file::memory:?cache=shared": every connection of the process opened so reaches the
    // same database, which lives while at least one of them is open.
    [[nodiscard]] std::optional<platform::Error> openInMemory();
    // Opens a database file; an absent path opens nothing and succeeds.
    [[nodiscard]] std::optional<platform::Error> open(
        const std::optional<std::string>& file, int flags = defaultOpenFlags);
    void close();
    bool isOpen() const { return dbSqlite != nullptr; }

    // Runs `f` between "begin transaction" and "end transaction". When `f` or the end fails, the
    // transaction is rolled back so the shared database is not left locked, and that error is
    // returned.
    [[nodiscard]] std::optional<platform::Error> transaction(
        const std::function<std::optional<platform::Error>()>& f);

    // Runs the first statement of `sql` with the arguments bound to its parameters in order.
    [[nodiscard]] SQLiteQueryResult query(
        std::string_view sql, const std::vector<SQLiteValue>& withArguments = {});

private:
    std::optional<platform::Error> bindValue(const SQLiteValue& value, int toColumn,
        sqlite3_stmt* inStatement, std::vector<QByteArray>& keepAlive);
    SQLiteValue valueForColumn(int column, sqlite3_stmt* inStatement) const;
    platform::Error makeError(int code, const std::string& extraNote) const;
    void reportError(const platform::Error& error) const;
    // A prepared statement for the text, from the connection's small set of recent statements
    // or newly prepared; `result` is SQLite's answer. Null for a text without SQL or on failure.
    sqlite3_stmt* statementFor(const std::string& text, int& result);
    void releaseStatement(sqlite3_stmt* statement, const std::string& text);
    void finalizeStatements();

    std::optional<std::string> sqliteFile;
    sqlite3* dbSqlite = nullptr;
    // Statements are reset and their bindings cleared after each call, so a kept statement holds
    // no lock and no argument; keeping them spares parsing the same text for every row.
    std::vector<std::pair<std::string, sqlite3_stmt*>> preparedStatements;
};

} // namespace trawler
