/*
 * Finds installed applications by reading desktop entries, turning each into a metadata item and
 * testing it against a search's predicate. `start` creates a state shared by the search handle and
 * its scans, and queues the first scan. Each round passes through the main queue to a worker
 * thread, which scans, reports if the matches changed, and queues the next round after the rescan
 * interval. Dropping or stopping the handle ends this cycle. The backend's mutex guards only the
 * count of running scans, while each search guards its own results.
 */
#include "Platform/metadata/ApplicationMetadataBackend.h"

#include "Platform/Services.h"
#include "Platform/desktop/DesktopEntry.h"
#include "Platform/dispatch/WorkerThreads.h"
#include "Platform/foundation/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace platform {

namespace {
    constexpr char applicationType[] = "application/x-desktop";
    constexpr char gamesCategory[] = "public.app-category.games";

    // One fitting comparison anywhere in the tree is enough, whatever kind of node joins it to the
    // others. A comparison of the store category counts with any operator and literal, but a
    // content type must be given in full, even with `like`.
    bool nodeIsApplicationPredicate(const PredicateNode& node)
    {
        if (node.kind != PredicateNode::Kind::comparison) {
            for (const auto& child : node.children) {
                if (nodeIsApplicationPredicate(child))
                    return true;
            }
            return false;
        }
        const Comparison& comparison = node.comparison;
        if (comparison.attributeId == AttributeId::appStoreCategoryType)
            return true;
        return (comparison.attributeId == AttributeId::contentType
                   || comparison.attributeId == AttributeId::contentTypeTree)
            && (comparison.op == ComparisonOperator::equal
                || comparison.op == ComparisonOperator::like)
            && comparison.foldedLiteral == applicationType;
    }
}

class ApplicationMetadataBackend::Search final : public MetadataSearch {
public:
    // Kept apart from the handle so that a running scan can outlive it. The const members are read
    // without a lock, `active` is atomic, and `mutex` guards `gathered` and `last`. The pointer to
    // the backend keeps it alive as long as the state.
    struct State {
        State(std::shared_ptr<ApplicationMetadataBackend> backend, Predicate predicate,
            ReportHandler report)
            : backend(std::move(backend))
            , predicate(std::move(predicate))
            , report(std::move(report))
        {
        }
        const std::shared_ptr<ApplicationMetadataBackend> backend;
        const Predicate predicate;
        const ReportHandler report;
        std::atomic<bool> active { true };
        std::mutex mutex;
        bool gathered = false;
        std::vector<MetadataItem> last;
    };

    explicit Search(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }
    ~Search() override { stop(); }
    // Only clears the flag, without waiting for a scan under way. `schedule` and `scan` look at
    // the flag before they go on.
    void stop() override { state_->active = false; }

    static void schedule(const std::shared_ptr<State>& state, double delay)
    {
        // A queued round holds the state weakly, so a dropped search is freed at once and not only
        // when its delay has run out.
        std::weak_ptr<State> weak = state;
        auto begin = [weak] {
            auto state = weak.lock();
            if (!state || !state->active)
                return;
            {
                // Counted before the worker starts, so that `waitUntilIdle` cannot see zero
                // between the start of the thread and its first step.
                std::lock_guard lock(state->backend->mutex_);
                ++state->backend->running_;
            }
            WorkerThreads::start([state] {
                scan(state);
                auto& backend = *state->backend;
                {
                    std::lock_guard lock(backend.mutex_);
                    --backend.running_;
                }
                // The captured `state` still holds the backend here, so the condition variable
                // exists even if everyone else has let go of it.
                backend.idle_.notify_all();
            });
        };
        // A rescan interval of zero or less comes this way too, and scans then follow one another
        // without a pause.
        if (delay <= 0)
            state->backend->mainQueue_->async(std::move(begin));
        else
            state->backend->mainQueue_->asyncAfter(delay, std::move(begin));
    }

    static void scan(const std::shared_ptr<State>& state)
    {
        std::vector<MetadataItem> matches;
        for (auto& item : state->backend->applicationItems()) {
            if (state->predicate.evaluate(item))
                matches.push_back(std::move(item));
        }
        std::optional<MetadataReport> report;
        {
            std::lock_guard lock(state->mutex);
            // The first scan reports even when nothing matched, so the receiver learns that
            // gathering is done. Later ones report only a difference. The comparison depends on
            // order, which is why `applicationItems` must list items in a stable one.
            if (!state->gathered || matches != state->last) {
                report = MetadataReport { !state->gathered, matches };
                state->gathered = true;
                state->last = std::move(matches);
            }
        }
        // The handler runs on the worker thread and outside the lock. The flag is read again
        // because the search may have been stopped during the scan.
        if (report && state->active)
            state->report(std::move(*report));
        // The next round is queued only after this one has reported, so scans of one search never
        // overlap and the interval counts from the end of a scan.
        if (state->active)
            schedule(state, state->backend->options_.rescanInterval);
    }

private:
    std::shared_ptr<State> state_;
};

std::shared_ptr<ApplicationMetadataBackend> ApplicationMetadataBackend::make(Options options)
{
    return std::make_shared<ApplicationMetadataBackend>(std::move(options));
}

ApplicationMetadataBackend::ApplicationMetadataBackend(Options options)
    : options_(std::move(options))
    , mainQueue_(services().mainQueue)
{
}

bool ApplicationMetadataBackend::isApplicationPredicate(const Predicate& predicate)
{
    return nodeIsApplicationPredicate(predicate.root());
}

void ApplicationMetadataBackend::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    // Must not be called from a report handler: that handler's own scan still counts as running,
    // so the wait would never end.
    idle_.wait(lock, [&] { return running_ == 0; });
}

std::vector<std::string> ApplicationMetadataBackend::defaultFolders()
{
    std::vector<std::string> folders { (paths::dataHome() + "/applications").toStdString() };
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // Empty parts, as in "/a::/b", are skipped, since they would otherwise name "/applications" at
    // the root.
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts))
        folders.push_back((dir + "/applications").toStdString());
    folders.push_back((paths::dataHome() + "/flatpak/exports/share/applications").toStdString());
    folders.push_back("/var/lib/flatpak/exports/share/applications");
    return folders;
}

std::vector<MetadataItem> ApplicationMetadataBackend::applicationItems() const
{
    std::vector<MetadataItem> items;
    QSet<QString> seenIds;
    // The default folders are worked out anew at every scan.
    const auto folders = options_.folders.empty() ? defaultFolders() : options_.folders;
    for (const auto& folderPath : folders) {
        const QString folder = QString::fromStdString(folderPath);
        QDirIterator files(
            folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext())
            paths.push_back(files.next());
        // The iterator promises no order. Sorting keeps unchanged results equal between scans and
        // settles which file wins when two in one folder share an id: "a-b.desktop" comes before
        // "a/b.desktop".
        paths.sort();
        for (const QString& path : paths) {
            // The desktop-file id: the path below the folder, with "/" as "-".
            const QString id = QDir(folder).relativeFilePath(path).replace(u'/', u'-');
            if (seenIds.contains(id))
                continue;
            // The id is taken before the entry is read, so a hidden entry in an earlier folder
            // also hides a visible one of the same id in a later folder.
            seenIds.insert(id);
            const DesktopEntry entry = DesktopEntry::read(path).value_or(DesktopEntry());
            if (!entry.isApplication() || entry.hidden || entry.noDisplay)
                continue;
            struct statx info;
            const QByteArray native = QFile::encodeName(path);
            // A file that vanished after the listing is skipped. With no flags given, a symbolic
            // link yields the size and times of its target.
            if (::statx(AT_FDCWD, native.constData(), 0,
                    STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME, &info)
                != 0)
                continue;
            const auto seconds
                = [](const statx_timestamp& t) { return double(t.tv_sec) + t.tv_nsec / 1e9; };
            const double changed = seconds(info.stx_mtime);
            // Not every file system records a birth time, and the mask tells whether one was
            // given. Otherwise the earlier of the two change times stands in: modified at 100 and
            // status changed at 250 gives 100.
            const double created = (info.stx_mask & STATX_BTIME) && info.stx_btime.tv_sec != 0
                ? seconds(info.stx_btime)
                : std::min(changed, seconds(info.stx_ctime));
            MetadataItem item;
            item.setValue(kMDItemPath, path.toStdString());
            item.setValue(kMDItemFSName, QFileInfo(path).fileName().toStdString());
            item.setValue(kMDItemDisplayName,
                (entry.name.isEmpty() ? QFileInfo(path).completeBaseName() : entry.name)
                    .toStdString());
            item.setValue(kMDItemFSSize, static_cast<std::int64_t>(info.stx_size));
            item.setValue(kMDItemFSCreationDate, MetadataDate { created });
            item.setValue(kMDItemFSContentChangeDate, MetadataDate { changed });
            item.setValue(kMDItemContentType, std::string(applicationType));
            item.setValues(kMDItemContentTypeTree,
                { MetadataValue(std::string(applicationType)),
                    MetadataValue(std::string("text/plain")) });
            if (entry.categories.contains(QStringLiteral("Game")))
                item.setValue(kMDItemAppStoreCategoryType, std::string(gamesCategory));
            item.isDirectory = false;
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::unique_ptr<MetadataSearch> ApplicationMetadataBackend::start(
    const Predicate& predicate, const std::vector<std::string>&, ReportHandler report)
{
    // `shared_from_this` needs a backend owned by a shared pointer, as `make` returns it. The
    // scopes are ignored: the backend's folders alone decide what is searched.
    auto state = std::make_shared<Search::State>(shared_from_this(), predicate, std::move(report));
    Search::schedule(state, 0);
    return std::make_unique<Search>(state);
}

} // namespace platform
