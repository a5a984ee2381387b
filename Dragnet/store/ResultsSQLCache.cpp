#include "Dragnet/store/ResultsSQLCache.h"

#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Toolbelt/StringExtensions.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace trawler {

namespace {

    constexpr const char* tableStatements[] = {
        "create table if not exists pathItems (diskKey text, path text, insertDate text, id text "
        "unique, count integer, modDate integer, creationDate integer, accessDate integer, type "
        "integer, size integer, rowSize integer)",
        // One index per column the statements look rows up by; `id` has the one of its
        // uniqueness.
        "create index if not exists pathItems_path on pathItems (path)",
        "create index if not exists pathItems_modDate on pathItems (modDate)",
        "create index if not exists pathItems_creationDate on pathItems (creationDate)",
        "create index if not exists pathItems_size on pathItems (size)",
    };

    // Rows go in many to a statement; one whose id the table holds is left out, the others of
    // its statement still go in.
    constexpr int rowsPerStatement = 64;
    constexpr int columnsPerRow = 10;
    std::string insertStatementFor(int rows)
    {
        std::string text = "insert or ignore into pathItems "
                           "(diskKey,path,insertDate,id,count,modDate,creationDate,accessDate,"
                           "type,size,rowSize) values ";
        for (int row = 0; row < rows; ++row)
            text += row ? ",(?,?,DateTime('now'),?,?,?,?,?,?,?,?)"
                        : "(?,?,DateTime('now'),?,?,?,?,?,?,?,?)";
        return text;
    }
    const std::string& insertStatement(int rows)
    {
        static const std::string full = insertStatementFor(rowsPerStatement);
        static const std::string single = insertStatementFor(1);
        return rows == rowsPerStatement ? full : single;
    }
    constexpr const char* tableSizeStatement = "select total(rowSize) as size from pathItems";
    constexpr const char* deletePathStatement = "delete from pathItems where path = ?";
    constexpr const char* raiseCountStatement = "update pathItems set count = ? where id = ?";
    constexpr const char* purgeSelectStatement = "select count, id, rowSize from pathItems";
    constexpr const char* deleteIdStatement = "delete from pathItems where id = ?";

    constexpr double purgeDelay = 60.0;

    struct PurgeContainer {
        std::int64_t count;
        std::string id;
        std::int64_t rowSize;
    };

    std::mutex& searchImplementationLock()
    {
        static std::mutex* const lock = new std::mutex();
        return *lock;
    }

    ResultsSQLCache::SearchImplementation& installedSearch()
    {
        static auto* const implementation = new ResultsSQLCache::SearchImplementation();
        return *implementation;
    }

    void writeToStandardOutput(const std::string& line)
    {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

} // namespace

std::shared_ptr<ResultsSQLCache> ResultsSQLCache::shared()
{
    // Never released: queued blocks and observers may reach it until the process ends.
    static auto* const instance = new std::shared_ptr<ResultsSQLCache>(create({}));
    return *instance;
}

std::shared_ptr<ResultsSQLCache> ResultsSQLCache::make(PrintLine printLine)
{
    return create(std::move(printLine));
}

platform::SerialQueue& ResultsSQLCache::readWriteCacheQueue()
{
    static auto* const queue = new platform::SerialQueue("ResultsSQLCache readWriteCacheQueue");
    return *queue;
}

void ResultsSQLCache::setSearchImplementation(SearchImplementation implementation)
{
    std::lock_guard lock(searchImplementationLock());
    installedSearch() = std::move(implementation);
}

std::shared_ptr<ResultsSQLCache> ResultsSQLCache::create(PrintLine printLine)
{
    auto cache = std::make_shared<ResultsSQLCache>(Passkey(), std::move(printLine));
    const std::weak_ptr<ResultsSQLCache> weak = cache;
    auto& center = platform::NotificationCenter::defaultCenter();
    cache->observers.push_back(
        center.addObserver(ApplicationNotifications::ApplicationDidResignActiveNotification,
            [weak](const platform::Notification& note) {
                if (auto strong = weak.lock())
                    strong->applicationDidResignActiveNotification(note);
            }));
    cache->observers.push_back(
        center.addObserver(ApplicationNotifications::ApplicationDidBecomeActiveNotification,
            [weak](const platform::Notification& note) {
                if (auto strong = weak.lock())
                    strong->applicationDidBecomeActiveNotification(note);
            }));
    // Held open only to keep the database alive; a failure leaves every block with a database
    // that lives as long as its own connection.
    cache->databaseInMemory = cache->openInMemory();
    // A journal in memory, not none: a transaction that fails is rolled back, and without a
    // journal SQLite cannot undo what it had written. The setting belongs to the shared
    // database, so it holds for every connection of the cache.
    if (cache->databaseInMemory)
        (void)cache->databaseInMemory->query("pragma journal_mode = memory");
    return cache;
}

ResultsSQLCache::ResultsSQLCache(Passkey, PrintLine printLine)
    : printer(std::move(printLine))
{
    readWriteCacheQueue();
}

ResultsSQLCache::~ResultsSQLCache()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto token : observers)
        center.removeObserver(token);
}

void ResultsSQLCache::printLine(const std::string& line) const
{
    if (printer)
        printer(line);
    else
        writeToStandardOutput(line);
}

std::unique_ptr<SQLite> ResultsSQLCache::openInMemory(std::optional<platform::Error>* failure) const
{
    auto connection = std::make_unique<SQLite>();
    connection->ignoreUniqueConstraintErrors = true;
    connection->errorHandler
        = [this](const platform::Error& error) { printLine(error.description); };
    if (auto error = connection->openInMemory()) {
        if (failure)
            *failure = std::move(error);
        return nullptr;
    }
    for (const char* statement : tableStatements) {
        if (auto result = connection->query(statement); !result) {
            if (failure)
                *failure = std::move(result.error);
            return nullptr;
        }
    }
    return connection;
}

std::int64_t ResultsSQLCache::rowSize(const PathItem& item)
{
    return 2
        * static_cast<std::int64_t>(toolbelt::characterCount(item.diskKey)
            + toolbelt::characterCount(item.fullPath) + toolbelt::characterCount(item.id));
}

std::int64_t ResultsSQLCache::intakeSize(const SearchResult& result)
{
    // A row's size counts characters, never more than bytes; the id is 16 characters.
    return 2 * static_cast<std::int64_t>(result.diskKey->size() + result.path.size() + 16);
}

void ResultsSQLCache::add(const std::vector<SearchResult>& results)
{
    bool startDrain = false;
    {
        std::lock_guard lock(intakeLock);
        // What does not fit is not taken: a search that finds most of the disk would otherwise
        // hold every item here, then in the table, for a purge to throw most of them away.
        for (const SearchResult& result : results) {
            if (!result.diskKey)
                continue;
            if (tableEstimate + pendingEstimate >= intakeLimit_) {
                ++itemsNotTaken;
                continue;
            }
            pendingEstimate += intakeSize(result);
            pending.push_back(result);
        }
        startDrain = !pending.empty() && !drainQueued;
        drainQueued = drainQueued || startDrain;
    }
    if (startDrain)
        readWriteCacheQueue().async([self = sharedFromThis()] { self->drainPending(); });
}

void ResultsSQLCache::drainPending()
{
    if (recountTable)
        if (auto db = openInMemory())
            recount(*db);
    std::vector<SearchResult> chunk;
    bool more = false;
    {
        std::lock_guard lock(intakeLock);
        const std::size_t taken = std::min(pending.size(), rowsPerDrainBlock);
        chunk.assign(std::make_move_iterator(pending.begin()),
            std::make_move_iterator(pending.begin() + std::ptrdiff_t(taken)));
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(taken));
        for (const SearchResult& result : chunk) {
            pendingEstimate -= intakeSize(result);
            tableEstimate += intakeSize(result);
        }
        more = !pending.empty();
        drainQueued = more;
    }
    insertBatch(chunk);
    // The rest waits behind whatever was queued meanwhile: a search of the cache, a removal,
    // does not wait for a large search's rows.
    if (more)
        readWriteCacheQueue().async([self = sharedFromThis()] { self->drainPending(); });
}

void ResultsSQLCache::recount(SQLite& db)
{
    const auto total = db.query(tableSizeStatement);
    const SQLiteValue* size = total.rows.empty() ? nullptr : total.rows.front().find("size");
    const double counted = size && size->real() ? *size->real() : 0.0;
    std::lock_guard lock(intakeLock);
    tableEstimate = static_cast<std::int64_t>(counted);
    recountTable = false;
}

void ResultsSQLCache::insertBatch(std::vector<SearchResult>& results)
{
    auto db = openInMemory();
    if (!db)
        return;
    if (!db->query("begin transaction"))
        return;
    std::vector<SQLiteValue> arguments;
    arguments.reserve(std::size_t(rowsPerStatement * columnsPerRow));
    int rows = 0;
    const auto flush = [&](int wanted) {
        if (rows == wanted) {
            (void)db->query(insertStatement(wanted), arguments);
            arguments.clear();
            rows = 0;
        }
    };
    for (SearchResult& result : results) {
        auto item = PathItem::fromSearchResult(result);
        if (!item)
            continue;
        // Saves a statement for rows the table already holds; the unique id refuses the rest.
        if (!lastSearchIds.insert(item->id).second)
            continue;
        // The cache answers with sizes and dates: those a walk left unread are read for the rows
        // the cache takes, here on its own queue. An item gone since is not taken.
        if (!result.hasAttributes) {
            if (!result.readSizeAndDates()
                || result.size > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                continue;
            item->modDate = result.modDate;
            item->creationDate = result.creationDate;
            item->accessDate = result.lastAccessDate;
            item->size = static_cast<std::int64_t>(result.size);
        }
        const std::int64_t size = rowSize(*item);
        arguments.emplace_back(std::move(item->diskKey));
        arguments.emplace_back(std::move(item->fullPath));
        arguments.emplace_back(std::move(item->id));
        arguments.emplace_back(item->count);
        arguments.emplace_back(item->modDate);
        arguments.emplace_back(item->creationDate);
        arguments.emplace_back(item->accessDate);
        arguments.emplace_back(item->type);
        arguments.emplace_back(item->size);
        arguments.emplace_back(size);
        ++rows;
        flush(rowsPerStatement);
    }
    // The rows left over go one to a statement.
    std::vector<SQLiteValue> rest = std::move(arguments);
    arguments.clear();
    for (std::size_t at = 0; at < rest.size(); at += columnsPerRow) {
        arguments.assign(std::make_move_iterator(rest.begin() + std::ptrdiff_t(at)),
            std::make_move_iterator(rest.begin() + std::ptrdiff_t(at + columnsPerRow)));
        rows = 1;
        flush(1);
    }
    (void)db->query("end transaction");
}

void ResultsSQLCache::removeMissingFiles(std::vector<std::string> paths)
{
    readWriteCacheQueue().async(
        [self = sharedFromThis(), paths = std::move(paths)] { self->deletePaths(paths); });
}

void ResultsSQLCache::deletePaths(const std::vector<std::string>& paths)
{
    auto db = openInMemory();
    if (!db)
        return;
    for (const std::string& path : paths)
        (void)db->query(deletePathStatement, { path });
    recount(*db);
}

void ResultsSQLCache::incrementUsageCountsOfItems(std::vector<PathItem> items)
{
    if (items.empty())
        return;
    readWriteCacheQueue().async(
        [self = sharedFromThis(), items = std::move(items)] { self->raiseUsageCounts(items); });
}

void ResultsSQLCache::raiseUsageCounts(const std::vector<PathItem>& items)
{
    auto db = openInMemory();
    if (!db)
        return;
    if (!db->query("begin transaction"))
        return;
    // The count as the search read it, plus one: an absolute value, so two searches that read
    // the same count before either raise ran raise it once.
    for (const PathItem& item : items)
        (void)db->query(raiseCountStatement, { item.count + 1, item.id });
    (void)db->query("end transaction");
}

void ResultsSQLCache::replaceLastSearchResults(std::unordered_set<std::string> ids)
{
    lastSearchIds = std::move(ids);
}

void ResultsSQLCache::purgeExcessRecords()
{
    readWriteCacheQueue().async([self = sharedFromThis()] { self->purge(); });
}

void ResultsSQLCache::purge()
{
    auto db = openInMemory();
    if (!db)
        return;
    auto selected = db->query(purgeSelectStatement);
    if (!selected)
        return;

    std::vector<PurgeContainer> containers;
    containers.reserve(selected.rows.size());
    std::int64_t total = 0;
    for (const SQLiteRow& row : selected.rows) {
        const SQLiteValue* count = row.find("count");
        const SQLiteValue* id = row.find("id");
        const SQLiteValue* size = row.find("rowSize");
        // A row that cannot be read is neither counted nor deleted.
        if (!count || !count->isInteger() || !id || !id->isText() || !size || !size->isInteger())
            continue;
        containers.push_back({ *count->integer(), *id->text(), *size->integer() });
        total += containers.back().rowSize;
    }
    selected.rows.clear();

    if (total > purgeLimit) {
        std::sort(containers.begin(), containers.end(),
            [](const PurgeContainer& a, const PurgeContainer& b) { return a.count > b.count; });
        // Keep the most used rows up to the first that no longer fits; everything from there on
        // goes, also smaller rows that would fit in the room left.
        std::size_t firstDeleted = containers.size();
        std::int64_t running = 0;
        for (std::size_t i = 0; i < containers.size(); ++i) {
            running += containers[i].rowSize;
            if (running > purgeLimit) {
                firstDeleted = i;
                break;
            }
        }
        if (firstDeleted < containers.size() && db->query("begin transaction")) {
            for (std::size_t i = firstDeleted; i < containers.size(); ++i)
                printLine("Purging: " + containers[i].id);
            for (std::size_t i = firstDeleted; i < containers.size(); ++i)
                (void)db->query(deleteIdStatement, { containers[i].id });
            (void)db->query("end transaction");
        }
    }
    recount(*db);
    // Compacting and refreshing the statistics happen on every purge, also when nothing went.
    (void)db->query("vacuum");
    (void)db->query("analyze");
}

void ResultsSQLCache::applicationDidResignActiveNotification(const platform::Notification&)
{
    const std::weak_ptr<ResultsSQLCache> weak = sharedFromThis();
    GCDAdditions::cancelPreviousThenPerform(
        std::string(resignActivePurgeBlockKey), purgeDelay, [weak] {
            if (auto cache = weak.lock())
                cache->purgeExcessRecords();
        });
}

void ResultsSQLCache::applicationDidBecomeActiveNotification(const platform::Notification&)
{
    GCDAdditions::cancelOperation(std::string(resignActivePurgeBlockKey));
}

void ResultsSQLCache::search(
    QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
{
    SearchImplementation implementation;
    {
        std::lock_guard lock(searchImplementationLock());
        implementation = installedSearch();
    }
    readWriteCacheQueue().async(
        [self = sharedFromThis(), query = std::move(query), handler = std::move(handler),
            implementation = std::move(implementation)] {
            if (implementation)
                implementation(*self, query, handler);
            else
                handler->searchDataSourceFinishedSearch(self, query);
        });
}

} // namespace trawler
