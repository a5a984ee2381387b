// trawler-query: runs one query through a real search manager with all its sources, with a Qt
// event loop as the main queue, and prints every delivered batch as it arrives. A developer
// harness: it reads the user's settings but changes none of them.
//
//   trawler-query [--location PATH | --everywhere | --home | --linux-disks | --local-disks |
//                  --network-disks | --backups] [--json | --null | --quiet] [--system]
//                 [--stop-after SECONDS] [--log] [--file-system-only]
//                 [--metadata-root FOLDER ...] "query text"
//
// Results go to standard output (one path per line, one path ended by a NUL with --null as
// `find -print0` writes them, or one JSON object per line); errors and
// the summary line (items, errors, time to the first batch and to the end, peak memory) go to
// standard error. A search that never ends by itself (show apps) is stopped
// after --stop-after seconds (default 30). --file-system-only runs the file-system engine alone,
// without the manager and the other sources, for comparison. --metadata-root puts the given
// folders in place of the whole computer (the home folder and every local volume) that the
// metadata queries walk.
#include "QueryPrinter.h"

#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/commands/SearchStartup.h"
#include "Dragnet/core/AppShouldLog.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/engines/SearchFileSystem.h"
#include "Dragnet/language/QueryContainer.h"
#include "Platform/Services.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/fs/LongPath.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/DefaultMetadataBackend.h"
#include "Platform/metadata/WalkingMetadataBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>

using namespace trawler;

namespace {

struct LocationOption {
    const char* name;
    const char* description;
    SearchLocationType (*type)();
};

const LocationOption locationOptions[] = {
    { "everywhere", "Search every local, network and backup disk.",
        &SearchLocationType::everywhere },
    { "home", "Search the startup disk.", &SearchLocationType::home },
    { "linux-disks", "Search the local Linux disks (the default).", &SearchLocationType::macDisks },
    { "local-disks", "Search all local disks.", &SearchLocationType::localDisks },
    { "network-disks", "Search the network disks.", &SearchLocationType::networkDisks },
    { "backups", "Search the backup disks.", &SearchLocationType::backups },
};

// Hands the file-system engine's reports straight to the printer, as if a manager with no
// other source and no filter passed them on.
class EngineOnly final : public SearchDataSourceDelegate {
public:
    EngineOnly(std::shared_ptr<trawlerquery::QueryPrinter> printer, QueryContainerPtr query)
        : printer_(std::move(printer))
        , query_(std::move(query))
    {
    }
    bool shouldStop() const override { return stopped; }
    void searchResults(
        std::vector<SearchResult> results, const std::shared_ptr<SearchDataSource>&) override
    {
        if (results.empty() || stopped)
            return;
        total_ += static_cast<std::int64_t>(results.size());
        printer_->searchManagerFoundItems(std::move(results), total_, query_);
    }
    void searchDataSourceFinishedSearch(
        const std::shared_ptr<SearchDataSource>&, const QueryContainerPtr&) override
    {
        if (!stopped)
            printer_->searchManagerHasFinishedAllSearches(query_);
    }
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override
    {
        printer_->searchErrorOccured(errorNumber, onPath);
    }
    void searchInvalidQuery() override { printer_->searchInvalidQuery(); }
    bool resultsNeedSizesAndDates() const override { return printer_->showsSizesAndDates(); }

    std::atomic<bool> stopped { false };

private:
    std::shared_ptr<trawlerquery::QueryPrinter> printer_;
    QueryContainerPtr query_;
    std::int64_t total_ = 0; // the engine reports from one thread
};

// The stop timer counts milliseconds in an int.
constexpr int longestStopAfterSeconds = std::numeric_limits<int>::max() / 1000;

// --stop-after in milliseconds; none unless it is a number of seconds above 0 and within the
// timer's range (not NaN, not infinite).
std::optional<int> stopAfterMilliseconds(const QString& text)
{
    bool isNumber = false;
    const double seconds = text.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(seconds) || seconds <= 0 || seconds > longestStopAfterSeconds)
        return std::nullopt;
    return std::max(1, static_cast<int>(std::lround(seconds * 1000)));
}

// 0 when `path` is a folder that can be opened, also beyond the kernel's path limit as the
// walkers open it; otherwise why not.
int folderError(const std::string& path)
{
    const int fd = platform::openFolderAtPath(path);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// Ends the process without running static destructors: sources may still be winding down on
// their own threads, and the figures have been written.
[[noreturn]] void finish(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trawler-query"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs one query through the search manager and prints what it finds."));
    parser.addHelpOption();
    const QCommandLineOption locationOption(QStringLiteral("location"),
        QStringLiteral("Search inside one folder."), QStringLiteral("PATH"));
    parser.addOption(locationOption);
    for (const LocationOption& option : locationOptions)
        parser.addOption(QCommandLineOption(
            QString::fromLatin1(option.name), QString::fromLatin1(option.description)));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
        QStringLiteral("Print each result as a JSON object on its line. A path that is not "
                       "UTF-8 is shown with U+FFFD in \"path\" and its bytes are given in "
                       "base64 in \"pathBytes\"."));
    const QCommandLineOption nullOption(QStringLiteral("null"),
        QStringLiteral("End each path with a NUL instead of a line feed (as find -print0 does), "
                       "so that names holding line feeds stay whole."));
    const QCommandLineOption quietOption(
        QStringLiteral("quiet"), QStringLiteral("Print only errors and the summary."));
    const QCommandLineOption systemOption(QStringLiteral("system"),
        QStringLiteral("Also show items in system folders, hidden items and package contents."));
    const QCommandLineOption stopAfterOption(QStringLiteral("stop-after"),
        QStringLiteral("Stop a search that has not ended after this many seconds (default 30)."),
        QStringLiteral("SECONDS"), QStringLiteral("30"));
    const QCommandLineOption fileSystemOnlyOption(QStringLiteral("file-system-only"),
        QStringLiteral("Run the file-system engine alone (for comparison)."));
    const QCommandLineOption metadataRootOption(QStringLiteral("metadata-root"),
        QStringLiteral("Let the metadata queries walk this folder in place of the whole computer "
                       "(may be given more than once)."),
        QStringLiteral("FOLDER"));
    parser.addOption(metadataRootOption);
    const QCommandLineOption logOption(
        QStringLiteral("log"), QStringLiteral("Write the application's log lines."));
    for (const auto* option : { &jsonOption, &nullOption, &quietOption, &systemOption,
             &stopAfterOption, &logOption, &fileSystemOnlyOption })
        parser.addOption(*option);
    parser.addPositionalArgument(QStringLiteral("query"), QStringLiteral("The query text."));
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        std::fprintf(stderr, "trawler-query: give exactly one query text (see --help)\n");
        return 1;
    }
    const std::optional<int> stopAfterMs = stopAfterMilliseconds(parser.value(stopAfterOption));
    if (!stopAfterMs) {
        std::fprintf(stderr,
            "trawler-query: --stop-after needs a number of seconds above 0 and at most %d, not "
            "\"%s\"\n",
            longestStopAfterSeconds, qPrintable(parser.value(stopAfterOption)));
        return 1;
    }

    std::optional<SearchLocationType> locationType;
    int locationCount = 0;
    if (parser.isSet(locationOption)) {
        const std::string folder = QFile::encodeName(
            QDir::cleanPath(QFileInfo(parser.value(locationOption)).absoluteFilePath()))
                                       .toStdString();
        if (const int error = folderError(folder)) {
            std::fprintf(stderr, "trawler-query: not a folder: %s (%s)\n",
                qPrintable(parser.value(locationOption)), std::strerror(error));
            return 1;
        }
        locationType = SearchLocationType::singleLocation(folder);
        ++locationCount;
    }
    for (const LocationOption& option : locationOptions) {
        if (parser.isSet(QString::fromLatin1(option.name))) {
            locationType = option.type();
            ++locationCount;
        }
    }
    if (locationCount > 1) {
        std::fprintf(stderr, "trawler-query: choose one location\n");
        return 1;
    }
    if (int(parser.isSet(jsonOption)) + int(parser.isSet(nullOption))
            + int(parser.isSet(quietOption))
        > 1) {
        std::fprintf(stderr, "trawler-query: --json, --null and --quiet exclude each other\n");
        return 1;
    }
    // Nothing would ever report an end: say so at once rather than wait for --stop-after.
    if (SentenceComponent::parseWords(positional.front()).empty()) {
        std::fprintf(stderr, "trawler-query: the query is empty: give words to search for\n");
        return 1;
    }
    appShouldLog = parser.isSet(logOption);

    platform::Services replacement;
    // The user's settings as they stand; what the start-up would seed or write stays in memory.
    replacement.defaults
        = std::make_shared<platform::UserDefaults>(QStringLiteral(TRAWLER_BUNDLE_ID), true);
    if (parser.isSet(metadataRootOption)) {
        std::vector<std::string> roots;
        for (const QString& folder : parser.values(metadataRootOption))
            roots.push_back(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toStdString());
        platform::WalkingMetadataBackend::Options walk;
        walk.localComputerRoots = [roots] { return roots; };
        replacement.metadataBackend = std::make_shared<platform::DefaultMetadataBackend>(
            std::vector<std::shared_ptr<platform::MetadataBackend>> {
                platform::ApplicationMetadataBackend::make({}),
                platform::WalkingMetadataBackend::make(std::move(walk)) });
    }
    // Kept to the end of the process, which ends without unwinding.
    new platform::ScopedServices(std::move(replacement));
    // As the application does at launch; the installed applications are waited for here so that
    // a query sees them however fast it is typed.
    SearchStartup::Options startup;
    startup.waitForApplications = true;
    SearchStartup::startup(startup);

    const SearchLocation location(locationType.value_or(SearchLocationType::macDisks()));
    const auto query = std::make_shared<const QueryContainer>(positional.front(), location);
    if (!query->unusedCommandAreaWords.empty()) {
        QStringList words;
        for (const auto& word : query->unusedCommandAreaWords)
            words.append(word.textOriginalCase);
        std::fprintf(stderr, "trawler-query: unrecognised command words: %s\n",
            qPrintable(words.join(QLatin1Char(' '))));
        return 2;
    }

    using Format = trawlerquery::QueryPrinter::Format;
    const Format format = parser.isSet(jsonOption) ? Format::json
        : parser.isSet(nullOption)                 ? Format::nullSeparated
        : parser.isSet(quietOption)                ? Format::none
                                                   : Format::paths;
    const auto printer = std::make_shared<trawlerquery::QueryPrinter>(
        format, [] { platform::services().mainQueue->async([] { QCoreApplication::quit(); }); });
    // --system is the setting for this run (in memory): shown, and learned by the cache and the
    // catalog. Each manager reads the setting again as it is made.
    if (parser.isSet(systemOption))
        platform::services().defaults->setBool(
            true, PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);
    SearchManager::refreshSearchInsideSystemAndAppsSetting();
    const auto manager = SearchManager::make(printer,
        SearchManager::searchInsideSystemAndAppsSetting() ? SystemItems::included
                                                          : SystemItems::leftOut);

    bool timedOut = false;
    QTimer::singleShot(*stopAfterMs, &app, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    std::shared_ptr<EngineOnly> engineOnly;
    printer->markStart();
    if (parser.isSet(fileSystemOnlyOption)) {
        engineOnly = std::make_shared<EngineOnly>(printer, query);
        std::make_shared<SearchFileSystem>()->search(query, engineOnly);
    } else {
        manager->searchFor(query);
    }
    QCoreApplication::exec();
    manager->stop();
    if (engineOnly)
        engineOnly->stopped = true;

    std::fprintf(stderr, "%s%s\n", printer->summary().c_str(),
        timedOut && !printer->finished() ? " (stopped: the search had not ended)" : "");
    finish(0);
}
