/*
 * Answers a query from a live metadata listing when it holds a show-apps command, and otherwise
 * from two lists kept in memory. The preload, run once on its own queue, fills one list; the
 * batches of an application listing fill the other, which a new application listing empties first.
 * Word queries and completion read both, so a single lock covers them. Whatever the new query is,
 * search first stops the listing before it, even when the query or the handler is null.
 */
#include "Dragnet/commands/ShowAppsCommandDataSource.h"

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/core/SearchLocationCache.h"
#include "Dragnet/engines/SpotlightRecentSearch.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Platform/desktop/ApplicationNames.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/fs/MountTable.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Toolbelt/StringExtensions.h"

#include <QFileInfo>

namespace trawler {

namespace {

    // Holds the source's lock (a semaphore used as a lock) for a scope.
    class Holding {
    public:
        // Blocks until the semaphore is free. The lock is not recursive, so code that holds it
        // must not call a method that takes it.
        explicit Holding(toolbelt::DispatchSemaphore& lock)
            : lock_(lock)
        {
            lock_.wait();
        }
        ~Holding() { lock_.signal(); }
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;

    private:
        toolbelt::DispatchSemaphore& lock_;
    };

    bool endsWithDesktop(std::string_view path) { return path.ends_with(".desktop"); }

    bool insideAny(std::string_view path, const std::vector<std::string>& folders)
    {
        for (const std::string& folder : folders)
            if (platform::pathIsInside(path, folder) && path.size() > folder.size())
                return true;
        return false;
    }

    // Whether the application at `path` answers the words: its path holds them all, or the name
    // the desktop shows for it does ("files" finds org.gnome.Nautilus.desktop, named "Files").
    bool applicationHoldsEveryWord(
        const std::string& path, const QStringList& words, platform::ApplicationNames& names)
    {
        if (SpotlightRecentSearch::pathHoldsEveryWord(path, words))
            return true;
        // The words must all be in the path or all in the shown name, not shared between the two:
        // "nautilus files" misses the entry above when its path lacks "files" and its shown name
        // lacks "nautilus".
        const std::optional<QString> name = names.nameOf(path);
        return name && SpotlightRecentSearch::pathHoldsEveryWord(name->toStdString(), words);
    }

    SearchResult resultFromApplicationItem(const platform::MetadataItem& item)
    {
        SearchResult result;
        result.path = item.path();
        result.isDirectory = item.isDirectory.value_or(false);
        // The size is taken over just when the attribute is a 64-bit integer above zero; otherwise
        // the result keeps its initial size.
        if (const auto* size = item.valueForAttribute(platform::kMDItemFSSize))
            if (const auto* bytes = std::get_if<std::int64_t>(size); bytes && *bytes > 0)
                result.size = static_cast<std::uint64_t>(*bytes);
        result.creationDate = SpotlightQuery::creationDate(item).value_or(0);
        result.modDate = SpotlightQuery::modDate(item).value_or(0);
        result.maybeStale = false;
        return result;
    }

} // namespace

const std::shared_ptr<ShowAppsCommandDataSource>& ShowAppsCommandDataSource::shared()
{
    static const std::shared_ptr<ShowAppsCommandDataSource> instance = make();
    return instance;
}

std::shared_ptr<ShowAppsCommandDataSource> ShowAppsCommandDataSource::make(Options options)
{
    return std::make_shared<ShowAppsCommandDataSource>(Passkey(), std::move(options));
}

// The passkey type is private, so objects come from make and are owned by a shared_ptr, which
// search and handleBatch need for shared_from_this. Empty folders are replaced here, so the
// preload and isOwnApplicationEntry work on the same set.
ShowAppsCommandDataSource::ShowAppsCommandDataSource(Passkey, Options options)
    : spotlightQuery(SpotlightQuery::make())
    , applicationFolders_(options.applicationFolders.empty() ? defaultApplicationFolders()
                                                             : options.applicationFolders)
{
}

ShowAppsCommandDataSource::~ShowAppsCommandDataSource()
{
    // Lets the preload finish before the lists it fills go.
    preloadQueue_.reset();
}

const std::vector<std::string>& ShowAppsCommandDataSource::defaultApplicationFolders()
{
    static const std::vector<std::string> folders
        = platform::ApplicationMetadataBackend::defaultFolders();
    return folders;
}

bool ShowAppsCommandDataSource::isApplicationEntry(std::string_view path)
{
    return endsWithDesktop(path) && insideAny(path, defaultApplicationFolders());
}

// Unlike the static test, this goes by the folders this source was made with, so a source over
// other folders still recognises its own entries.
bool ShowAppsCommandDataSource::isOwnApplicationEntry(std::string_view path) const
{
    return endsWithDesktop(path) && insideAny(path, applicationFolders_);
}

void ShowAppsCommandDataSource::startup()
{
    Logger::LogFunc(QString());
    // The queue doubles as the mark that the preload was started. Its task holds a bare this,
    // which stays valid because the destructor lets the queue finish first.
    if (preloadQueue_)
        return;
    preloadQueue_ = std::make_unique<platform::SerialQueue>("ShowAppsCommandDataSource preload");
    preloadQueue_->async([this] { preload(); });
}

void ShowAppsCommandDataSource::waitForPreload()
{
    if (preloadQueue_)
        preloadQueue_->waitUntilIdle();
}

void ShowAppsCommandDataSource::preload()
{
    platform::ApplicationMetadataBackend::Options options;
    options.folders = applicationFolders_;
    const platform::ApplicationMetadataBackend backend(options);
    std::vector<SearchResult> entries;
    for (const platform::MetadataItem& item : backend.applicationItems())
        entries.push_back(resultFromApplicationItem(item));
    if (entries.empty())
        return;
    // The entries are gathered before the lock is taken, so a search does not wait for the folders
    // to be read, just for this append.
    Holding held(lock);
    contentsOfAppsFolders.insert(contentsOfAppsFolders.end(),
        std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

std::vector<std::string> ShowAppsCommandDataSource::pathsToAllApps()
{
    // The lock is tried, not waited for. Past this test it is held, so a way out added below must
    // also go through nolongerBusy, or later searches would block.
    if (lock.isBusy())
        return {};
    std::vector<std::string> paths;
    paths.reserve(contentsOfAppsFolders.size() + lastSearchResults.size());
    for (const SearchResult& result : contentsOfAppsFolders)
        paths.push_back(result.path);
    for (const SearchResult& result : lastSearchResults)
        paths.push_back(result.path);
    lock.nolongerBusy();
    return paths;
}

QStringList ShowAppsCommandDataSource::namesOfAllApps()
{
    const auto shown = platform::applicationNames();
    QStringList names;
    for (const std::string& path : pathsToAllApps())
        names.append(
            shown->nameOf(path).value_or(QFileInfo(QString::fromStdString(path)).fileName()));
    return toolbelt::localizedSort(std::move(names));
}

// Must agree with search, since a promised report is waited for: the same conditions there lead to
// the report, from the metadata query or, when that cannot start, straight from search.
bool ShowAppsCommandDataSource::willReportFinished(const QueryContainer& query) const
{
    const auto command = query.findCommand<ShowAppsCommand>();
    return spotlightQuery && command && command->type;
}

void ShowAppsCommandDataSource::search(
    QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
{
    // The finished report of the listing before holds its search's handler: it goes too.
    if (spotlightQuery)
        spotlightQuery->stop();
    if (!query || !handler)
        return;
    const auto self = std::static_pointer_cast<ShowAppsCommandDataSource>(shared_from_this());

    if (const auto command = query->findCommand<ShowAppsCommand>()) {
        if (!command->type)
            return;
        const ShowAppsCommandType type = *command->type;
        std::string predicate;
        if (type == ShowAppsCommandType::apps) {
            // Made here, on the main thread, before a batch on the merge queue needs it.
            SearchLocationCache::shared();
            // Held for this block alone: handleBatch takes the same lock, so it must be free
            // before the query starts. The index holds positions in the list, so both are emptied
            // together. A games listing leaves them as they are.
            Holding held(lock);
            lastSearchResults.clear();
            lastSearchResultIndex_.clear();
            predicate = applicationsPredicate;
        } else {
            predicate = gamesPredicate;
        }
        if (spotlightQuery) {
            // The query belongs to the source; a strong reference back would keep both alive.
            std::weak_ptr<ShowAppsCommandDataSource> weakSelf = self;
            const auto finished = [weakSelf, handler, query] {
                if (const auto source = weakSelf.lock())
                    handler->searchDataSourceFinishedSearch(source, query);
            };
            const bool started = spotlightQuery->perform(
                predicate, nullptr,
                [weakSelf, type, query, handler](std::vector<SearchResult> batch) {
                    if (const auto source = weakSelf.lock())
                        source->handleBatch(std::move(batch), type, query, handler);
                },
                finished);
            // A listing that cannot start finds nothing, and the search must not wait for it.
            if (!started)
                finished();
        }
        return;
    }

    const auto names = platform::applicationNames();
    Holding held(lock);
    std::vector<SearchResult> kept;
    // Without search words nothing is kept, yet the handler still gets its one, empty answer.
    if (!query->searchWordStrings.isEmpty()) {
        const auto consider = [&](const SearchResult& candidate) {
            if (query->pathIsInQueryLocation(candidate.path)
                && applicationHoldsEveryWord(candidate.path, query->searchWordStrings, *names))
                kept.push_back(candidate);
        };
        for (const SearchResult& candidate : contentsOfAppsFolders)
            consider(candidate);
        for (const SearchResult& candidate : lastSearchResults)
            consider(candidate);
    }
    handler->searchResults(std::move(kept), self);
}

void ShowAppsCommandDataSource::handleBatch(std::vector<SearchResult> batch,
    ShowAppsCommandType type, const QueryContainerPtr& query,
    const std::shared_ptr<SearchDataSourceDelegate>& handler)
{
    const auto names = platform::applicationNames();
    Holding held(lock);
    std::vector<SearchResult> collection;
    for (SearchResult& result : batch) {
        if (!applicationHoldsEveryWord(result.path, query->searchWordStrings, *names))
            continue;
        if (!query->pathIsInQueryLocation(result.path))
            continue;
        // Games go to the handler without being remembered, so they do not mix with the
        // applications that word queries and completion read.
        if (type == ShowAppsCommandType::games) {
            collection.push_back(std::move(result));
            continue;
        }
        // The applications folders lie in system or hidden folders on Linux; their entries are
        // the installed applications, not system items.
        const bool systemItem
            = SearchLocationCache::shared().isAppOnNonRootButBootableDisk(result.path)
            || (!isOwnApplicationEntry(result.path)
                && FSUtilities::shared().isSystemInvisibleOrInsidePackage(result.path));
        // Done whatever the system test said, so an application withheld from this listing can
        // still answer a word query or completion. The record is copied before the next step moves
        // the result away.
        rememberListed(result);
        if (!systemItem)
            collection.push_back(std::move(result));
    }
    handler->searchResults(std::move(collection), shared_from_this());
}

void ShowAppsCommandDataSource::rememberListed(const SearchResult& result)
{
    // The size before the push is the index a new path will have. With three entries a new path is
    // stored at 3; a path already at 1 keeps that index and its record is overwritten in place, so
    // the other indexes stay right.
    const auto [found, inserted]
        = lastSearchResultIndex_.try_emplace(result.path, lastSearchResults.size());
    if (inserted)
        lastSearchResults.push_back(result);
    else
        lastSearchResults[found->second] = result;
}

void ShowAppsCommandDataSource::searchShouldStop()
{
    if (!spotlightQuery)
        return;
    // With the pointer empty, willReportFinished turns false, so a later listing query is not
    // waited for.
    spotlightQuery->stop();
    spotlightQuery.reset();
}

} // namespace trawler
