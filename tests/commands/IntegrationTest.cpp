// Queries through the real search manager with every real source, on a generated tree and a
// small text corpus: each must deliver exactly the expected paths, each once, and report the end
// where a search ends.
#include "Dragnet/commands/SearchCommands.h"
#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/commands/SpotlightCommandDataSource.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/engines/SpotlightQuerySet.h"
#include "Dragnet/engines/SpotlightRecentSearch.h"
#include "Dragnet/language/QueryContainer.h"
#include "Platform/Services.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/fs/FolderReads.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/DefaultMetadataBackend.h"
#include "Platform/metadata/WalkingMetadataBackend.h"
#include "RecordingManagerDelegate.h"
#include "tools/treegen/TreeGenerator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

using namespace trawler;
using testsupport::RecordingManagerDelegate;
using Kind = RecordingManagerDelegate::Kind;

namespace {

// One entry of the tree as the reference walk sees it.
struct Entry {
    std::string path;
    std::string name; // lower-cased (ASCII letters only)
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::int64_t modTime = 0;
};

std::string asciiLowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return text;
}

class IntegrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerSearchCommands();
        root = new QTemporaryDir();
        const std::string top = root->path().toStdString();
        treegen::TreeOptions options;
        options.entries = 3000;
        options.seed = 7;
        options.maxDepth = 6;
        std::string error;
        ASSERT_TRUE(treegen::TreePlan::make(options).write(top, &error)) << error;

        const auto write = [&](const std::string& relative, const std::string& text) {
            std::filesystem::create_directories(
                std::filesystem::path(top + "/" + relative).parent_path());
            std::ofstream(top + "/" + relative) << text;
        };
        write("corpus/field-notes.txt", "At dawn a zqxpelican crossed the bay.\n");
        write("corpus/shouting.txt", "ZQXPELICAN, ZQXPelican!\n");
        write("corpus/unrelated.txt", "Nothing about birds here.\n");
        write("projects/plan.txt", "a plan\n");
        write("projects/budget.md", "numbers\n");
        write("projects/archive/old-plan.txt", "older\n");

        entries = new std::vector<Entry>();
        for (const auto& item : std::filesystem::recursive_directory_iterator(top)) {
            Entry entry;
            entry.path = item.path().string();
            entry.name = asciiLowered(item.path().filename().string());
            entry.isDirectory = item.is_directory();
            struct stat info { };
            ::lstat(entry.path.c_str(), &info);
            entry.size = entry.isDirectory ? 0 : static_cast<std::uint64_t>(info.st_size);
            entry.modTime = info.st_mtim.tv_sec;
            entries->push_back(std::move(entry));
        }
    }

    static void TearDownTestSuite()
    {
        delete entries;
        delete root;
    }

    void SetUp() override
    {
        RememberedFolders::add(root->path() + "/projects");
        // The temporary tree lies below /tmp, a system folder: the window's choice to show
        // such items is on here, so that what is tested is the rest of the filtering.
        walking = platform::WalkingMetadataBackend::make(
            { [top = root->path().toStdString()] { return std::vector<std::string> { top }; } });
        auto applications = platform::ApplicationMetadataBackend::make(
            { { root->path().toStdString() + "/no-applications" }, 30.0 });
        platform::Services replacement;
        replacement.metadataBackend = std::make_shared<platform::DefaultMetadataBackend>(
            std::vector<std::shared_ptr<platform::MetadataBackend>> { applications, walking });
        services.emplace(std::move(replacement));
    }

    void TearDown() override
    {
        // The application's catalog, fed with what the searches found, reads the services on
        // its own queue: they are put back only once it has done so.
        DiskCatalogDataEngine::shared()->catalogsAccessQueue.waitUntilIdle();
        services.reset();
        platform::UserDefaults::standard()->removeObjectForKey(
            RememberedFolders::RememberedFoldersKey);
    }

    static std::set<std::string> expected(const std::function<bool(const Entry&)>& keep)
    {
        std::set<std::string> paths;
        for (const Entry& entry : *entries)
            if (keep(entry))
                paths.insert(entry.path);
        return paths;
    }

    // A vocabulary word found in the names of between `least` and 150 of the entries `among`
    // keeps.
    static std::string someWord(
        std::size_t least = 15,
        const std::function<bool(const Entry&)>& among = [](const Entry&) { return true; })
    {
        for (const std::string& word : treegen::TreePlan::vocabulary()) {
            if (static_cast<unsigned char>(word[0]) >= 0x80)
                continue;
            const auto hits = expected(
                [&](const Entry& e) { return among(e) && e.name.find(word) != std::string::npos; });
            if (hits.size() >= least && hits.size() <= 150)
                return word;
        }
        return treegen::TreePlan::vocabulary().front();
    }

    using Reports = std::vector<RecordingManagerDelegate::Report>;

    // Runs the main loop until the reports satisfy `done` (the loop also runs the queries'
    // reports, which come through it).
    void pumpUntil(const std::function<bool(const Reports&)>& done, double seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done(delegate->reports()) && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            delegate->waitFor(done, std::chrono::milliseconds(10));
        }
    }

    // Lets every live metadata query deliver what it has, and the manager filter it.
    void settle(SearchManager& manager)
    {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            walking->waitUntilIdle();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            for (const auto& engine : manager.activeDataSources()) {
                if (auto* recent = dynamic_cast<SpotlightRecentSearch*>(engine.get()))
                    recent->spotlight->mergeQueue.waitUntilAllOperationsAreFinished();
                if (auto* set = dynamic_cast<SpotlightQuerySet*>(engine.get()))
                    for (const auto& query : set->activeQueries)
                        query->mergeQueue.waitUntilAllOperationsAreFinished();
            }
            for (const auto& command : manager.commandBasedDataSources())
                if (auto* source = dynamic_cast<SpotlightCommandDataSource*>(command.source.get()))
                    source->spotlightQuery->mergeQueue.waitUntilAllOperationsAreFinished();
            manager.waitUntilReturnQueueIsIdle();
        }
    }

    // Runs the query to its end (or, for a search that never ends, until the expected paths
    // have come and every source has settled) and checks what was delivered: the same for a
    // receiver that shows sizes and dates and for one that does not (the sources may leave
    // them unread for it).
    void check(const QString& text, const std::set<std::string>& want, bool ends,
        const std::string& location = {})
    {
        for (const bool shown : { true, false }) {
            SCOPED_TRACE(shown ? "sizes shown" : "sizes not shown");
            checkOnce(text, want, ends, location, shown);
        }
    }

    void checkOnce(const QString& text, const std::set<std::string>& want, bool ends,
        std::string location, bool shown)
    {
        SCOPED_TRACE(text.toStdString());
        ASSERT_FALSE(want.empty()) << "a query that expects nothing tests nothing";
        delegate = RecordingManagerDelegate::make();
        delegate->showsSizes = shown;
        if (location.empty())
            location = root->path().toStdString();
        const auto query = std::make_shared<const QueryContainer>(
            text, SearchLocation(SearchLocationType::singleLocation(location), { location }));
        ASSERT_TRUE(query->unusedCommandAreaWords.empty());
        const auto manager = SearchManager::make(delegate, SystemItems::included);
        const std::size_t walksBefore = walking->walkCount();
        manager->searchFor(query);
        if (ends) {
            pumpUntil([](const Reports& reports) {
                return std::any_of(reports.begin(), reports.end(),
                    [](const auto& report) { return report.kind == Kind::finished; });
            });
            EXPECT_EQ(delegate->count(Kind::finished), 1u);
        } else {
            pumpUntil([&](const Reports& reports) {
                std::size_t found = 0;
                for (const auto& report : reports)
                    for (const auto& item : report.items)
                        found += want.count(item.path);
                return found >= want.size();
            });
        }
        settle(*manager);
        manager->stop();

        const auto delivered = delegate->deliveredPaths();
        const std::set<std::string> unique(delivered.begin(), delivered.end());
        EXPECT_EQ(delivered.size(), unique.size()) << "a path was delivered twice";
        std::vector<std::string> missing, extra;
        std::set_difference(
            want.begin(), want.end(), unique.begin(), unique.end(), std::back_inserter(missing));
        std::set_difference(
            unique.begin(), unique.end(), want.begin(), want.end(), std::back_inserter(extra));
        EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();
        EXPECT_TRUE(extra.empty()) << extra.size() << " extra, first " << extra.front();
        if (!ends) {
            EXPECT_EQ(delegate->count(Kind::finished), 0u);
        }
        EXPECT_EQ(delegate->count(Kind::error), 0u);
        // The file-system engine walks the location once; the metadata engines, which read
        // nothing but what that walk reads, walk none of it again.
        if (query->isSomethingToDo()) {
            EXPECT_EQ(walking->walkCount(), walksBefore);
        }
    }

    static QTemporaryDir* root;
    static std::vector<Entry>* entries;
    std::shared_ptr<platform::WalkingMetadataBackend> walking;
    std::optional<platform::ScopedServices> services;
    std::shared_ptr<RecordingManagerDelegate> delegate;
};

QTemporaryDir* IntegrationTest::root = nullptr;
std::vector<Entry>* IntegrationTest::entries = nullptr;

bool contains(const std::string& text, const std::string& word)
{
    return text.find(word) != std::string::npos;
}

TEST_F(IntegrationTest, NameWords)
{
    const std::string word = someWord();
    check(QString::fromStdString(word),
        expected([&](const Entry& e) { return contains(e.name, word); }), true);
}

// A name search under the home folder (here the tree, which the metadata queries take for the
// whole computer) reads each folder of its location once, whichever of its sources walks, and
// nothing of the home folder outside the location; and it finds what it found before.
TEST_F(IntegrationTest, ANameSearchReadsEachFolderOfItsLocationOnce)
{
    const std::string top = std::filesystem::canonical(root->path().toStdString()).string();
    // The location: the top-level folder of the tree that holds the most folders.
    std::map<std::string, std::size_t> foldersBelow;
    for (const Entry& entry : *entries) {
        if (!entry.isDirectory)
            continue;
        const std::string relative = entry.path.substr(root->path().size() + 1);
        ++foldersBelow[relative.substr(0, relative.find('/'))];
    }
    const auto largest = std::max_element(foldersBelow.begin(), foldersBelow.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_NE(largest, foldersBelow.end());
    const std::string location = root->path().toStdString() + "/" + largest->first;
    const auto inLocation
        = [&](const std::string& path) { return path.starts_with(location + "/"); };
    const std::string word = someWord(5, [&](const Entry& e) { return inLocation(e.path); });

    // Folders that earlier searches of this process left to the disk catalog are listed at the
    // start of the next search: that one is run first, uncounted.
    {
        delegate = RecordingManagerDelegate::make();
        const auto manager = SearchManager::make(delegate, SystemItems::included);
        manager->searchFor(std::make_shared<const QueryContainer>(QStringLiteral("zqxjkvwq"),
            SearchLocation(SearchLocationType::singleLocation(location), { location })));
        pumpUntil([](const Reports& reports) {
            return std::any_of(reports.begin(), reports.end(),
                [](const auto& report) { return report.kind == Kind::finished; });
        });
        settle(*manager);
        manager->stop();
    }

    struct Reads {
        std::mutex mutex;
        std::map<std::string, int> count;
    };
    const auto reads = std::make_shared<Reads>();
    platform::FolderReads::watch([reads, top](const std::string& folder) {
        if (folder != top && !folder.starts_with(top + "/"))
            return;
        std::lock_guard lock(reads->mutex);
        ++reads->count[folder];
    });
    checkOnce(QString::fromStdString(word),
        expected([&](const Entry& e) { return inLocation(e.path) && contains(e.name, word); }),
        true, location, true);
    platform::FolderReads::watch({});

    const std::string canonicalLocation = top + "/" + largest->first;
    std::map<std::string, int> want { { canonicalLocation, 1 } };
    for (const Entry& entry : *entries) {
        if (entry.isDirectory && inLocation(entry.path))
            want[top + entry.path.substr(root->path().size())] = 1;
    }
    std::lock_guard lock(reads->mutex);
    EXPECT_EQ(reads->count, want);
}

// Only a command that tests sizes or dates makes the sources read them for a receiver that
// shows none.
TEST_F(IntegrationTest, OnlySizeAndDatePhrasesReadSizesAndDates)
{
    const std::vector<std::pair<const char*, bool>> cases
        = { { ": modified in 2021", true }, { ": bigger than 3 kb", true },
              { "plan : is folder", false }, { ": .md", false }, { ": regex ^ko", false },
              { "*", false }, { "pl* -draft", false }, { "plan : case sensitive", false } };
    for (const auto& [text, reads] : cases) {
        SCOPED_TRACE(text);
        const QueryContainer query(QString::fromLatin1(text), std::nullopt);
        EXPECT_TRUE(query.unusedCommandAreaWords.empty());
        EXPECT_EQ(query.readsSizesOrDates(), reads);
    }
}

TEST_F(IntegrationTest, ADatePhrase)
{
    const std::int64_t from = QDateTime(QDate(2021, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    const std::int64_t to = QDateTime(QDate(2022, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    check(": modified in 2021",
        expected([&](const Entry& e) { return e.modTime >= from && e.modTime < to; }), true);
}

TEST_F(IntegrationTest, ASizePhrase)
{
    check(": bigger than 3 kb",
        expected([](const Entry& e) { return !e.isDirectory && e.size > 3000; }), true);
}

// The name word decides the walk's criterion; the phrase tests what the walk read besides.
TEST_F(IntegrationTest, ANameWordWithASizeOrDatePhrase)
{
    const std::int64_t from = QDateTime(QDate(2021, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    const std::int64_t to = QDateTime(QDate(2022, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    const std::string word = someWord(3, [&](const Entry& e) {
        return !e.isDirectory && e.size > 3000 && e.modTime >= from && e.modTime < to;
    });
    check(QString::fromStdString(word) + " : bigger than 3 kb", expected([&](const Entry& e) {
        return contains(e.name, word) && !e.isDirectory && e.size > 3000;
    }),
        true);
    check(QString::fromStdString(word) + " : modified in 2021", expected([&](const Entry& e) {
        return contains(e.name, word) && e.modTime >= from && e.modTime < to;
    }),
        true);
}

TEST_F(IntegrationTest, IsFolder)
{
    const std::string word = someWord(3, [](const Entry& e) { return e.isDirectory; });
    check(QString::fromStdString(word) + " : is folder",
        expected([&](const Entry& e) { return e.isDirectory && contains(e.name, word); }), true);
}

TEST_F(IntegrationTest, AnExtension)
{
    check(": .md", expected([](const Entry& e) { return e.name.ends_with(".md"); }), true);
}

TEST_F(IntegrationTest, ARememberedFolder)
{
    const std::string projects = root->path().toStdString() + "/projects";
    check(": projects", { projects + "/plan.txt", projects + "/budget.md", projects + "/archive" },
        true);
    check("plan : projects", { projects + "/plan.txt", projects + "/archive/old-plan.txt" }, true);
}

TEST_F(IntegrationTest, AContentSearchEndsOnceGathered)
{
    const std::string corpus = root->path().toStdString() + "/corpus";
    checkOnce(": content zqxpelican", { corpus + "/field-notes.txt", corpus + "/shouting.txt" },
        true, {}, true);
    EXPECT_EQ(walking->walkCount(), 1u) << "the content is read once, in the location only";
}

TEST_F(IntegrationTest, ARegularExpression)
{
    const QRegularExpression pattern(
        QStringLiteral("^ko.*md$"), QRegularExpression::CaseInsensitiveOption);
    check(": regex ^ko.*md$", expected([&](const Entry& e) {
        return pattern.match(QString::fromStdString(e.name)).hasMatch();
    }),
        true);
}

} // namespace
