/*
 * Runs SQL text over one SQLite connection and turns each result row into named values. A query
 * checks the text, takes a kept or newly prepared statement, binds the arguments, steps through
 * the rows and hands the statement back for reuse. Arguments are bound without copying, so they
 * must stay alive until the stepping ends, and bindings are cleared before a statement is kept.
 * Failures carry the connection's current message and go either to the installed handler or to
 * standard output. Opening a database first closes the connection held before, which finalizes its
 * kept statements.
 */
#include "Dragnet/store/SQLite.h"

#include <QDataStream>
#include <QIODevice>
#include <QStringDecoder>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <sqlite3.h>
#include <syslog.h>

namespace trawler {

namespace {

    constexpr const char* sharedMemoryDatabase = "file::memory:?cache=shared";
    // Without SQLITE_OPEN_URI the name above would be taken as an ordinary file name, unless URI
    // names are enabled globally, and connections would not share a memory database.
    constexpr int inMemoryOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
    constexpr const char* unknownErrorMessage = "Unknown error. Coulnd't get error from sqlite.";

    // Objects are stored as this header followed by the QDataStream form of the QVariant, so a
    // blob of plain bytes is never mistaken for an archive.
    constexpr char archiveMagic[] = "trawler.archive.1";
    // Leaves out the terminating NUL: the array has 18 bytes, the stored header 17.
    constexpr int archiveMagicLength = sizeof(archiveMagic) - 1;
    // Fixed so that writing and reading agree whatever the default of the Qt in use; changing it
    // can make stored archives unreadable.
    constexpr auto archiveStreamVersion = QDataStream::Qt_6_4;

    void printLine(const std::string& line)
    {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    // Pure ASCII text is accepted without decoding, which spares ordinary statements the
    // conversion.
    bool isUtf8(std::string_view text)
    {
        bool ascii = true;
        for (unsigned char byte : text) {
            if (byte >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii)
            return true;
        // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold
        // it back and wait for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // `decode` returns a lazy object, so the conversion runs only when it is stored as a
        // QString. `hasError` has nothing to report before that.
        const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
        return !decoder.hasError();
    }

    std::optional<QByteArray> archive(const QVariant& object)
    {
        // A type without stream operators could not be read back, so it is refused before anything
        // is written.
        if (!object.isValid() || !object.metaType().hasRegisteredDataStreamOperators())
            return std::nullopt;
        QByteArray bytes(archiveMagic, archiveMagicLength);
        // Append keeps the header already in `bytes` and writes the object after it.
        QDataStream stream(&bytes, QIODevice::Append);
        stream.setVersion(archiveStreamVersion);
        stream << object;
        if (stream.status() != QDataStream::Ok)
            return std::nullopt;
        return bytes;
    }

    // An empty result means "not an archive" or "not readable as one"; `valueForColumn` then
    // returns the blob as plain bytes.
    std::optional<QVariant> unarchive(const QByteArray& bytes)
    {
        if (!bytes.startsWith(QByteArrayView(archiveMagic, archiveMagicLength)))
            return std::nullopt;
        QByteArray body = bytes.mid(archiveMagicLength);
        QDataStream stream(&body, QIODevice::ReadOnly);
        stream.setVersion(archiveStreamVersion);
        QVariant object;
        stream >> object;
        if (stream.status() != QDataStream::Ok || !object.isValid())
            return std::nullopt;
        return object;
    }

    // SQLite's memory statistics take a process-wide lock on every allocation, and the cache
    // allocates for every row it writes; nothing here reads them. Must come before SQLite
    // initialises itself, so before the first open.
    void configureOnce()
    {
        // A function-local static is initialised once, even when two threads open their first
        // connections together.
        static const bool configured = [] {
            sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
            return true;
        }();
        (void)configured;
    }

    // A non-null address for empty blobs: SQLite binds NULL for a null pointer.
    const char emptyBlob[1] = { 0 };

} // namespace

SQLite::SQLite() = default;

SQLite::~SQLite() { close(); }

std::optional<platform::Error> SQLite::openInMemory()
{
    configureOnce();
    // Closing comes first so a reopened object does not leak its connection. If that was the last
    // one to the shared database, the contents go with it.
    close();
    const int result = sqlite3_open_v2(sharedMemoryDatabase, &dbSqlite, inMemoryOpenFlags, nullptr);
    if (result != SQLITE_OK) {
        // Copied at once, because building the message below makes calls that may change errno.
        const int savedErrno = errno;
        return makeError(result, "Path: nil errno is:" + std::to_string(savedErrno));
    }
    return std::nullopt;
}

std::optional<platform::Error> SQLite::open(const std::optional<std::string>& file, int flags)
{
    sqliteFile = file;
    if (!file)
        return std::nullopt;
    configureOnce();
    close();
    const int result = sqlite3_open_v2(file->c_str(), &dbSqlite, flags, nullptr);
    if (result != SQLITE_OK) {
        const int savedErrno = errno;
        const std::string url
            = QUrl::fromLocalFile(QString::fromStdString(*file)).toString().toStdString();
        return makeError(result, "Path: " + url + " errno is:" + std::to_string(savedErrno));
    }
    return std::nullopt;
}

void SQLite::close()
{
    if (!dbSqlite)
        return;
    // sqlite3_close refuses with SQLITE_BUSY while prepared statements exist, so the kept ones
    // must go first.
    finalizeStatements();
    sqlite3_close(dbSqlite);
    dbSqlite = nullptr;
}

std::optional<platform::Error> SQLite::transaction(
    const std::function<std::optional<platform::Error>()>& f)
{
    // When the begin fails, for instance inside a transaction already running, `f` is not called
    // and nothing is rolled back, so the outer transaction stays as it was.
    if (auto result = query("begin transaction"); !result)
        return result.error;
    auto failure = f();
    if (!failure) {
        auto ended = query("end transaction");
        if (ended)
            return std::nullopt;
        // A failed end can leave the transaction open, so it takes the same way out as a failure
        // of `f`. The result of the rollback is dropped, and the caller gets the first error.
        failure = ended.error;
    }
    // Left open, the transaction would keep the shared database locked for every connection.
    (void)query("rollback");
    return failure;
}

SQLiteQueryResult SQLite::query(std::string_view sql, const std::vector<SQLiteValue>& withArguments)
{
    SQLiteQueryResult result;
    if (shouldPrintSql)
        printLine(std::string(sql));

    if (!isUtf8(sql)) {
        result.error = makeError(
            -1, "Error in execute(). Couldn't convert sql to UTF8. SQL:" + std::string(sql));
        return result;
    }

    // Only the text up to a NUL is the statement, as for any C string.
    const std::string text(sql.substr(0, sql.find('\0')));
    int finalCode = SQLITE_OK;
    sqlite3_stmt* statement = statementFor(text, finalCode);

    if (finalCode == SQLITE_OK && statement) {
        // Holds the archived form of object arguments until the rows are read, since SQLite is
        // given only pointers to them.
        std::vector<QByteArray> keepAlive;
        for (std::size_t i = 0; i < withArguments.size(); ++i) {
            // SQLite numbers parameters from 1, so argument 0 binds to parameter 1.
            if (auto failure
                = bindValue(withArguments[i], static_cast<int>(i + 1), statement, keepAlive)) {
                releaseStatement(statement, text);
                // Not reported here, because `bindValue` has already done so.
                result.error = std::move(failure);
                return result;
            }
        }
        // Any code other than SQLITE_ROW ends the loop; rows read before a failure stay in the
        // result beside the error.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            SQLiteRow row;
            const int columns = sqlite3_data_count(statement);
            for (int column = 0; column < columns; ++column) {
                const char* name = sqlite3_column_name(statement, column);
                if (!name)
                    continue;
                row.set(name, valueForColumn(column, statement));
            }
            result.rows.push_back(std::move(row));
        }
        // The loop does not keep the code that ended it, so it is read back from the connection
        // before another call can replace it.
        finalCode = sqlite3_errcode(dbSqlite);
        if (finalCode != SQLITE_OK && finalCode != SQLITE_DONE) {
            // The message of a failed step, taken before the reset can touch it.
            if (!(finalCode == constraintResultCode && ignoreUniqueConstraintErrors))
                result.error = makeError(finalCode, "Error in execute(). " + std::string(sql));
        }
        releaseStatement(statement, text);
        if (shouldPrintSql) {
            std::string rows = "[";
            for (std::size_t i = 0; i < result.rows.size(); ++i)
                rows += (i ? ", " : "") + result.rows[i].description();
            printLine("rowsAndColumns: " + rows + "]");
            printLine("resultCode: " + std::to_string(finalCode));
        }
        // Returning here keeps a failed step from being reported again below.
        if (result.error) {
            reportError(*result.error);
            return result;
        }
    }

    // Also reached with a null statement and SQLITE_OK, when the text holds only blanks or
    // comments: that is a success without rows. The error at the end is for statements that could
    // not be prepared.
    if (finalCode == SQLITE_OK || finalCode == SQLITE_DONE)
        return result;
    if (finalCode == constraintResultCode && ignoreUniqueConstraintErrors)
        return result;
    result.error = makeError(finalCode, "Error in execute(). " + std::string(sql));
    reportError(*result.error);
    return result;
}

std::optional<platform::Error> SQLite::bindValue(const SQLiteValue& value, int toColumn,
    sqlite3_stmt* inStatement, std::vector<QByteArray>& keepAlive)
{
    const auto bindBytes = [&](const QByteArray& bytes) {
        const char* start = bytes.isEmpty() ? emptyBlob : bytes.constData();
        return sqlite3_bind_blob64(
            inStatement, toColumn, start, static_cast<sqlite3_uint64>(bytes.size()), SQLITE_STATIC);
    };

    // Stays -1 when no branch binds anything, so a value that cannot be archived ends as an error.
    int result = -1;
    if (auto integer = value.integer()) {
        result = sqlite3_bind_int64(inStatement, toColumn, *integer);
    } else if (auto real = value.real()) {
        result = sqlite3_bind_double(inStatement, toColumn, *real);
    } else if (auto text = value.text()) {
        // SQLITE_STATIC means SQLite keeps the pointer, which is valid because the caller's
        // arguments outlive the query. The length -1 binds the text up to its first NUL.
        result = sqlite3_bind_text(inStatement, toColumn, text->c_str(), -1, SQLITE_STATIC);
    } else if (auto data = value.data()) {
        result = bindBytes(*data);
    } else if (auto archived = archive(*value.object())) {
        // Growth of the vector moves the QByteArray objects but not their heap bytes, so pointers
        // bound earlier stay valid.
        keepAlive.push_back(std::move(*archived));
        result = bindBytes(keepAlive.back());
    } else {
        syslog(LOG_USER | LOG_NOTICE, "%s",
            "bindValue() failed. Couldn't cast value to known type. Details follow.");
    }
    if (result == SQLITE_OK)
        return std::nullopt;
    // The code is the parameter number: a failure of the third argument gives 3.
    platform::Error error
        = makeError(toColumn, "Error in sqlBindValue(). Value is: " + value.description());
    reportError(error);
    return error;
}

sqlite3_stmt* SQLite::statementFor(const std::string& text, int& result)
{
    for (auto entry = preparedStatements.begin(); entry != preparedStatements.end(); ++entry) {
        if (entry->first == text) {
            sqlite3_stmt* statement = entry->second;
            preparedStatements.erase(entry); // in use: a nested call prepares its own
            result = SQLITE_OK;
            return statement;
        }
    }
    sqlite3_stmt* statement = nullptr;
    result = sqlite3_prepare_v2(dbSqlite, text.c_str(), -1, &statement, nullptr);
    if (result != SQLITE_OK && statement) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    return statement;
}

void SQLite::releaseStatement(sqlite3_stmt* statement, const std::string& text)
{
    // Only statements with parameters are worth keeping: they are the ones run row by row.
    constexpr std::size_t keptStatements = 8;
    // The reset ends the statement's read or write, so an idle statement does not hold the shared
    // database locked.
    sqlite3_reset(statement);
    if (sqlite3_bind_parameter_count(statement) == 0) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_clear_bindings(statement);
    // A statement leaves the list when used and returns at its end, so the front is the one unused
    // for longest. With eight kept, a ninth pushes that one out.
    if (preparedStatements.size() >= keptStatements) {
        sqlite3_finalize(preparedStatements.front().second);
        preparedStatements.erase(preparedStatements.begin());
    }
    preparedStatements.emplace_back(text, statement);
}

void SQLite::finalizeStatements()
{
    for (auto& entry : preparedStatements)
        sqlite3_finalize(entry.second);
    preparedStatements.clear();
}

SQLiteValue SQLite::valueForColumn(int column, sqlite3_stmt* inStatement) const
{
    switch (sqlite3_column_type(inStatement, column)) {
    case SQLITE_INTEGER:
        return SQLiteValue(static_cast<std::int64_t>(sqlite3_column_int64(inStatement, column)));
    case SQLITE_FLOAT:
        return SQLiteValue(sqlite3_column_double(inStatement, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(inStatement, column));
        if (!text)
            return SQLiteValue(std::string());
        // The length is asked for after the text, so it counts the UTF-8 bytes, and NULs inside
        // the text are kept.
        return SQLiteValue(
            std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(inStatement, column))));
    }
    case SQLITE_BLOB: {
        const void* start = sqlite3_column_blob(inStatement, column);
        const int length = sqlite3_column_bytes(inStatement, column);
        // SQLite gives a null pointer for an empty blob, which becomes an empty array.
        QByteArray bytes(static_cast<const char*>(start), start ? length : 0);
        if (auto object = unarchive(bytes))
            return SQLiteValue(std::move(*object));
        return SQLiteValue(std::move(bytes));
    }
    // SQL NULL arrives here and becomes empty text, so callers cannot tell the two apart.
    default:
        return SQLiteValue(std::string());
    }
}

platform::Error SQLite::makeError(int code, const std::string& extraNote) const
{
    const char* message = dbSqlite ? sqlite3_errmsg(dbSqlite) : nullptr;
    platform::Error error { errorDomain, code,
        std::string("SQLite error: ") + (message ? message : unknownErrorMessage) + ". "
            + extraNote };
    // Prints only without a handler; with one, `reportError` passes the error on, so it does not
    // appear in both places.
    if (!errorHandler)
        printLine(error.description);
    return error;
}

void SQLite::reportError(const platform::Error& error) const
{
    if (errorHandler)
        errorHandler(error);
}

} // namespace trawler
