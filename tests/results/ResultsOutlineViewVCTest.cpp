// The results list as the query window drives it: batches merged off the GUI thread and shown
// keeping selection, expanded folders and scroll position; move-to-top; clear and removals that
// nothing queued earlier can undo; copy; and a gone file leaving the list and the results cache.
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/ResultsListFeed.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsTableViewHeader.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "Platform/dispatch/SerialQueue.h"
#include "QtPrinters.h"
#include "RecordingContentController.h"
#include "ResultsListFixture.h"
#include "TempTree.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

using namespace trawler;

namespace {

class ResultsOutlineViewVCTest : public testsupport::ResultsListFixture {
protected:
    void SetUp() override
    {
        ResultsListFixture::SetUp();
        list = std::make_unique<ResultsOutlineViewVC>();
        list->delegate.reset(&recorder);
        list->resize(800, 400);
    }
    void TearDown() override
    {
        list.reset();
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
        ResultsListFixture::TearDown();
    }

    // The query the rows were found for.
    static QueryContainerPtr query(const QStringList& words)
    {
        auto made = std::make_shared<QueryContainer>();
        made->searchWordStrings = words;
        return made;
    }
    void add(std::vector<std::shared_ptr<UINode>> nodes, const QStringList& words = {})
    {
        list->addResults(std::move(nodes), query(words));
    }
    // Lets the merges finish and the GUI thread show their result.
    void settle()
    {
        list->feed().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
    }
    // The feed's merge queue, held by a block of its own until `release` (from any thread).
    struct HeldQueue {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        void release()
        {
            {
                std::lock_guard lock(mutex);
                released = true;
            }
            changed.notify_all();
        }
    };
    std::shared_ptr<HeldQueue> holdMergeQueue()
    {
        auto held = std::make_shared<HeldQueue>();
        list->feed().mergeQueueForTesting().async([held] {
            std::unique_lock lock(held->mutex);
            // A test that fails before it lets go must not hang the list's teardown.
            if (!held->changed.wait_for(
                    lock, std::chrono::seconds(30), [&] { return held->released; }))
                ADD_FAILURE() << "the merge queue was held and never let go";
        });
        return held;
    }
    QStringList shown() const { return names(list->displayContent().nodes()); }
    QStringList selected() const { return names(list->selections()); }
    void select(std::initializer_list<int> rows)
    {
        QItemSelection selection;
        QAbstractItemModel* model = list->resultsOutlineView->model();
        for (int row : rows)
            selection.select(model->index(row, 0), model->index(row, 0));
        list->resultsOutlineView->selectionModel()->select(
            selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void clickHeader(Column column)
    {
        ResultsTableViewHeader* header = list->header;
        const int section = ResultsOutlineDataSource::logicalIndex(column);
        const QPoint at(header->sectionViewportPosition(section) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    testsupport::RecordingContentController recorder;
    std::unique_ptr<ResultsOutlineViewVC> list;
};

// Counts the cache's rows with this path, once its queued work is done.
int cachedRows(const std::string& path)
{
    int count = -1;
    ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
    ResultsSQLCache::readWriteCacheQueue().sync([&] {
        const auto result = ResultsSQLCache::shared()->openInMemory()->query(
            "select count(*) as n from pathItems where path = ?", { path });
        if (!result.error && !result.rows.empty())
            count = int(result.rows[0].find("n")->integer().value_or(-1));
    });
    return count;
}

} // namespace

TEST_F(ResultsOutlineViewVCTest, MoveToTopShowsRowsStartingWithTheQueryFirstAndEveryRowOnce)
{
    const QStringList words { QStringLiteral("foo"), QStringLiteral("bar") };
    // "foo notes" scores exactly 100 (a word missing): it stays with the others.
    add(rows({ "zeta foo bar", "foo notes", "foo bar notes.txt" }, words), words);
    add(rows({ "afoo bar.txt", "foo bar", "bar" }, words), words);
    add({}, words);
    settle();
    EXPECT_EQ(shown(),
        QStringList({ "foo bar", "foo bar notes.txt", "afoo bar.txt", "bar", "foo notes",
            "zeta foo bar" }));

    // Switched off in the preferences: the same rows in plain name order, without a new search.
    defaults->setBool(false, PreferencesKeys::MoveItemsStartingWithQueryToTop);
    platform::NotificationCenter::defaultCenter().post(
        PreferencesKeys::PreferencesDidChangeNotification);
    settle();
    EXPECT_EQ(shown(),
        QStringList({ "afoo bar.txt", "bar", "foo bar", "foo bar notes.txt", "foo notes",
            "zeta foo bar" }));

    // On again, but sorted by name descending: the rule does not apply.
    defaults->setBool(true, PreferencesKeys::MoveItemsStartingWithQueryToTop);
    list->show();
    clickHeader(Column::name);
    settle();
    EXPECT_EQ(shown(),
        QStringList({ "zeta foo bar", "foo notes", "foo bar notes.txt", "foo bar", "bar",
            "afoo bar.txt" }));
    EXPECT_TRUE(list->currentColumnReversed());
}

TEST_F(ResultsOutlineViewVCTest, TheSelectionFollowsItsRowsThroughBatchesAndRemovals)
{
    add(rows({ "m", "n", "o", "p" }));
    settle();
    select({ 1, 2 });
    const int changesBefore = recorder.selectionChanges;

    // Rows arrive above the selection: the same rows stay selected in their new places.
    add(rows({ "a", "b" }));
    settle();
    EXPECT_EQ(shown(), QStringList({ "a", "b", "m", "n", "o", "p" }));
    EXPECT_EQ(selected(), QStringList({ "n", "o" }));
    EXPECT_GT(recorder.selectionChanges, changesBefore);
    EXPECT_TRUE(list->displayContent().nodes()[3]->isSelected);

    // A row above them leaves.
    list->removeItemsFromResultsWithPaths({ "/found/a" });
    settle();
    EXPECT_EQ(shown(), QStringList({ "b", "m", "n", "o", "p" }));
    EXPECT_EQ(selected(), QStringList({ "n", "o" }));

    // A selected row leaves: the selection does not slide onto the row that takes its place.
    select({ 2 });
    list->removeItemsFromResultsWithPaths({ "/found/n" });
    settle();
    EXPECT_EQ(shown(), QStringList({ "b", "m", "o", "p" }));
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_FALSE(list->displayContent().nodes()[2]->isSelected);
    settle();
    EXPECT_EQ(shown(), QStringList({ "b", "m", "o", "p" }));
}

TEST_F(ResultsOutlineViewVCTest, ClearShowsNothingOfWorkQueuedBeforeIt)
{
    // A merge done whose display is still on its way to the GUI thread.
    add(rows({ "old 1" }));
    list->feed().waitUntilIdle();
    list->clear();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(shown().isEmpty());

    // A merge still waiting behind another: whether clear cancels it or it runs first, it never
    // shows.
    const auto held = holdMergeQueue();
    add(rows({ "old 2" }));
    std::thread releaser([held] { held->release(); });
    list->clear();
    releaser.join();
    settle();
    EXPECT_TRUE(shown().isEmpty());

    add(rows({ "new" }));
    settle();
    EXPECT_EQ(shown(), QStringList({ "new" }));
}

TEST_F(ResultsOutlineViewVCTest, ASearchsIntakeBringsNothingIntoTheListOfTheNextSearch)
{
    // A search hands its rows on from the thread that made them: they can come after the list
    // was emptied for the next search, by the intake taken when their own search started.
    const ResultsListFeed::Intake first = list->feed().intake();
    first.add(rows({ "first 1" }), {}, [] { return true; });
    settle();
    ASSERT_EQ(shown(), QStringList({ "first 1" }));
    list->clear();
    const ResultsListFeed::Intake second = list->feed().intake();
    std::atomic<bool> reached { false };
    first.add(rows({ "first 2" }), {}, [&] {
        reached = true;
        return true;
    });
    first.then([&] { reached = true; });
    second.add(rows({ "second 1" }), {}, [] { return true; });
    settle();
    EXPECT_EQ(shown(), QStringList({ "second 1" }));
    EXPECT_FALSE(reached) << "neither admitted nor followed up";

    // A batch its search no longer wants (the user stopped it) is not merged either.
    second.add(rows({ "second 2" }), {}, [] { return false; });
    settle();
    EXPECT_EQ(shown(), QStringList({ "second 1" }));
}

TEST_F(ResultsOutlineViewVCTest, RowsOnTheirWayWhenTheListGoesReachNothing)
{
    // A search's row thread goes on handing rows on while the window closes.
    const ResultsListFeed::Intake intake = list->feed().intake();
    std::atomic<bool> stop { false };
    std::atomic<int> admitted { 0 };
    std::thread rowThread([&] {
        for (int batch = 0; !stop; ++batch) {
            intake.add({ row("/found/row " + std::to_string(batch)) }, {}, [&] {
                ++admitted;
                return true;
            });
            intake.then([] {});
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return admitted > 2; }, 10000));
    list.reset();
    const int afterward = admitted;
    stop = true;
    rowThread.join();
    EXPECT_EQ(admitted, afterward) << "nothing merged once the list was gone";
}

TEST_F(ResultsOutlineViewVCTest, ANewSearchShowsItsRowsWhileTheLastOnesAreStillBeingFreed)
{
    // A large search's rows take a while to free: a row of the last search that does not let go
    // until told holds up nothing of the next search.
    const std::shared_ptr<HeldQueue> freeing = std::make_shared<HeldQueue>();
    std::shared_ptr<UINode> slow(
        new UINode({}, "/found/slow", true, 0, 0, 0), [freeing](UINode* node) {
            std::unique_lock lock(freeing->mutex);
            freeing->changed.wait(lock, [&] { return freeing->released; });
            delete node;
        });
    add({ std::exchange(slow, nullptr) });
    settle();
    ASSERT_EQ(shown(), QStringList({ "slow" }));
    list->clear();
    add(rows({ "next" }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList({ "next" }); }, 10000));
    freeing->release();
}

TEST_F(ResultsOutlineViewVCTest, RemovedRowsNeverComeBack)
{
    add(rows({ "a", "b", "c" }));
    settle();
    list->removeItemsFromResultsWithPaths({ "/found/b" });
    settle();
    EXPECT_EQ(shown(), QStringList({ "a", "c" }));

    // A display made before the removal reached the merge queue.
    add(rows({ "d" }));
    list->feed().waitUntilIdle();
    list->removeItemsFromResultsWithPaths({ "/found/d" });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown(), QStringList({ "a", "c" }));

    // The master list's half of a removal cancelled with the waiting merges (Escape).
    list->removeItemsFromResultsWithPaths({ "/found/a" });
    list->cancelPendingMerges();
    list->resortResults();
    add(rows({ "e" }));
    settle();
    EXPECT_EQ(shown(), QStringList({ "c", "e" }));

    // Unless a later batch brings the row again.
    add(rows({ "b" }));
    settle();
    EXPECT_EQ(shown(), QStringList({ "b", "c", "e" }));
}

TEST_F(ResultsOutlineViewVCTest, ARemovalIsMadeByTheFeedAndSurvivesTheUserStoppingTheSearch)
{
    add(rows({ "a", "b", "c", "d" }));
    settle();
    QSignalSpy removed(list.get(), &ResultsOutlineViewVC::rowsRemoved);

    // The merge queue is busy: the GUI thread does not go through the rows itself, the rows
    // stay until the feed has made the list without them.
    const auto held = holdMergeQueue();
    list->removeItemsFromResultsWithPaths({ "/found/b" });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown(), QStringList({ "a", "b", "c", "d" }));
    EXPECT_EQ(removed.count(), 0);

    // Escape drops what waits on the queue, but not the removal.
    list->removeItemsFromResultsWithPaths({ "/found/c" });
    list->cancelPendingMerges();
    held->release();
    settle();
    EXPECT_EQ(shown(), QStringList({ "a", "d" }));
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[0][0].toInt(), 1);
    EXPECT_EQ(removed[1][0].toInt(), 1);
}

TEST_F(ResultsOutlineViewVCTest, RemovalsTellHowManyFoundRowsLeft)
{
    add(rows({ "a", "b", "c", "d" }));
    settle();
    QSignalSpy removed(list.get(), &ResultsOutlineViewVC::rowsRemoved);
    list->removeItemsFromResultsWithPaths({ "/found/b", "/found/not-shown" });
    list->removeItemsFromResultsWithPaths({ "/found/a", "/found/c" });
    list->removeItemsFromResultsWithPaths({ "/found/a" });
    list->removeItemsFromResultsWithPaths({});
    settle();
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[0][0].toInt(), 1);
    EXPECT_EQ(removed[1][0].toInt(), 2);
    EXPECT_EQ(shown(), QStringList({ "d" }));
}

TEST_F(ResultsOutlineViewVCTest, AStaleRowWhoseFileHasGoneLeavesTheListAndTheResultsCache)
{
    testsupport::TempTree tree({ "gone.txt", "here.txt" });
    SearchResult gone;
    gone.diskKey = "disk";
    gone.path = tree.path("gone.txt");
    ResultsSQLCache::shared()->add({ gone });
    ASSERT_EQ(cachedRows(gone.path), 1);

    auto staleRow = row(gone.path);
    staleRow->itemMayNolongerExistOnDisk = true;
    std::filesystem::remove(gone.path);
    list->show();
    add({ staleRow, row(tree.path("here.txt")) });
    settle();
    EXPECT_EQ(shown(), QStringList({ "gone.txt", "here.txt" }));

    QSignalSpy removed(list.get(), &ResultsOutlineViewVC::rowsRemoved);
    mainQueue->advance(0.1);
    settle();
    EXPECT_EQ(shown(), QStringList({ "here.txt" }));
    EXPECT_EQ(cachedRows(gone.path), 0);
    ASSERT_EQ(removed.count(), 1) << "the window's count follows";
    EXPECT_EQ(removed[0][0].toInt(), 1);
    // The master list follows: a re-sort does not bring it back.
    list->resortResults();
    settle();
    EXPECT_EQ(shown(), QStringList({ "here.txt" }));
}

TEST_F(ResultsOutlineViewVCTest, ExpandedFoldersStayOpenAndFollowTheSortOrder)
{
    testsupport::TempTree tree({ "docs/", "docs/a.txt", "docs/b.txt" });
    auto folder = row(tree.path("docs"), 0, 0, {}, false);
    list->show();
    add({ folder });
    settle();
    QTreeView* view = list->resultsOutlineView;
    QAbstractItemModel* model = view->model();
    view->expand(model->index(0, 0));
    ASSERT_EQ(model->rowCount(model->index(0, 0)), 2);
    // A row inside the folder is selected: it stays selected as batches come and as the
    // folder's entries are sorted again.
    view->selectionModel()->select(model->index(1, 0, model->index(0, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(selected(), QStringList({ "b.txt" }));

    add(rows({ "aaa" }));
    settle();
    EXPECT_EQ(shown(), QStringList({ "aaa", "docs" }));
    const QModelIndex docs = model->index(1, 0);
    EXPECT_TRUE(view->isExpanded(docs));
    ASSERT_EQ(model->rowCount(docs), 2);
    EXPECT_EQ(selected(), QStringList({ "b.txt" }));
    EXPECT_TRUE(folder->children()->at(1)->isSelected);

    // Sorted by name descending: the folder's entries follow.
    clickHeader(Column::name);
    settle();
    EXPECT_EQ(shown(), QStringList({ "docs", "aaa" }));
    EXPECT_TRUE(view->isExpanded(model->index(0, 0)));
    EXPECT_EQ(model->index(0, 0, model->index(0, 0)).data().toString(), QStringLiteral("b.txt"));
    EXPECT_EQ(names(*folder->children()), QStringList({ "b.txt", "a.txt" }));
    EXPECT_EQ(selected(), QStringList({ "b.txt" }));
}

TEST_F(ResultsOutlineViewVCTest, AnEntryOfAnOpenFolderMovedToTheTrashLeavesTheList)
{
    testsupport::TempTree tree(
        { "docs/", "docs/a.txt", "docs/b.txt", "docs/c/", "docs/c/inner.txt", "docs/e.txt" });
    auto folder = row(tree.path("docs"), 0, 0, {}, false);
    list->show();
    add({ folder, row(tree.path("docs/e.txt")) });
    settle();
    QTreeView* view = list->resultsOutlineView;
    QAbstractItemModel* model = view->model();
    const auto entries = [&](const QModelIndex& parent) {
        QStringList names;
        for (int at = 0; at < model->rowCount(parent); ++at)
            names << model->index(at, 0, parent).data().toString();
        return names;
    };
    const QModelIndex docs = model->index(0, 0);
    view->expand(docs);
    ASSERT_EQ(entries(docs), QStringList({ "a.txt", "b.txt", "c", "e.txt" }));
    view->expand(model->index(2, 0, docs));
    ASSERT_EQ(entries(model->index(2, 0, docs)), QStringList({ "inner.txt" }));

    // A found row and the same file's entry in the open folder both go; the open folder below
    // the removed entry keeps its place and its own entries.
    QSignalSpy removed(list.get(), &ResultsOutlineViewVC::rowsRemoved);
    list->removeItemsFromResultsWithPaths({ tree.path("docs/a.txt"), tree.path("docs/e.txt") });
    settle();
    EXPECT_EQ(shown(), QStringList({ "docs" }));
    EXPECT_EQ(entries(docs), QStringList({ "b.txt", "c" }));
    const QModelIndex inner = model->index(1, 0, docs);
    EXPECT_TRUE(view->isExpanded(inner));
    EXPECT_EQ(entries(inner), QStringList({ "inner.txt" }));
    EXPECT_EQ(names(*folder->children()), QStringList({ "b.txt", "c" }));
    ASSERT_EQ(removed.count(), 1) << "only found rows count";
    EXPECT_EQ(removed[0][0].toInt(), 1);

    // Deeper down too, and a removed open folder takes its entries with it.
    list->removeItemsFromResultsWithPaths({ tree.path("docs/c/inner.txt") });
    settle();
    EXPECT_EQ(entries(model->index(1, 0, docs)), QStringList());
    list->removeItemsFromResultsWithPaths({ tree.path("docs/c") });
    settle();
    EXPECT_EQ(entries(docs), QStringList({ "b.txt" }));
    view->selectionModel()->select(
        model->index(0, 0, docs), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(selected(), QStringList({ "b.txt" }));
}

TEST_F(ResultsOutlineViewVCTest, TheScrollPositionStaysAsRowsArrive)
{
    std::vector<std::shared_ptr<UINode>> many;
    for (int index = 100; index < 400; ++index)
        many.push_back(row("/found/row " + std::to_string(index)));
    list->show();
    add(many);
    settle();
    QScrollBar* scroll = list->resultsOutlineView->verticalScrollBar();
    scroll->setValue(120);
    add(rows({ "row 050", "row 999" }));
    settle();
    EXPECT_EQ(scroll->value(), 120);
}

TEST_F(ResultsOutlineViewVCTest, ALongListIsHandedToTheViewAPartAtATimeAndSelectAllTakesEveryRow)
{
    const int step = ResultsOutlineDataSource::fetchStep;
    const int count = 3 * step + 7;
    list->show();
    // Batch after batch: each display lays out the part handed out, and hands out no more.
    for (int first = 0; first < count; first += 500) {
        std::vector<std::shared_ptr<UINode>> batch;
        for (int index = first; index < std::min(count, first + 500); ++index)
            batch.push_back(row("/found/row " + std::to_string(10000 + index)));
        add(batch);
        settle();
    }
    QTreeView* view = list->resultsOutlineView;
    auto* model = static_cast<ResultsOutlineDataSource*>(view->model());
    EXPECT_EQ(int(list->displayContent().size()), count);
    EXPECT_EQ(model->rowCount(), step) << "the view lays out the part it shows";
    EXPECT_TRUE(model->hasUnfetchedTopLevelRows());

    // A row selected before more arrive above it stays selected where it went.
    select({ 5 });
    std::vector<std::shared_ptr<UINode>> above;
    for (int index = 0; index < 20; ++index)
        above.push_back(row("/found/row 0" + std::to_string(1000 + index)));
    add(above);
    settle();
    EXPECT_EQ(selected(), QStringList({ "row 10005" }));
    EXPECT_EQ(view->selectionModel()->selectedRows().at(0).row(), 25);

    // Scrolled near the end of the part, the view is handed as many again.
    QScrollBar* scroll = view->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    EXPECT_EQ(model->rowCount(), 2 * step);
    EXPECT_EQ(selected(), QStringList({ "row 10005" }));

    // Select All, from the menu or the keyboard, selects the rows not handed out yet too, and
    // what acts on the selection acts on all of them.
    view->selectAll();
    EXPECT_EQ(int(list->selections().size()), count + 20);
    list->copy();
    EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), count + 19);
    view->clearSelection();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(int(list->selections().size()), count + 20);

    // The last row handed out, current and selected, pushed past the part by rows arriving
    // above it: the view is handed the rows down to it, and it stays current and selected.
    const int last = model->rowCount() - 1;
    const QString lastName = model->index(last, 0).data().toString();
    view->selectionModel()->setCurrentIndex(model->index(last, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    std::vector<std::shared_ptr<UINode>> first;
    for (int index = 0; index < 30; ++index)
        first.push_back(row("/found/row 00" + std::to_string(1000 + index)));
    add(first);
    settle();
    EXPECT_EQ(selected(), QStringList({ lastName }));
    EXPECT_EQ(view->currentIndex().row(), last + 30);
    EXPECT_EQ(view->currentIndex().data().toString(), lastName);
    EXPECT_GT(model->rowCount(), last + 30);
}

TEST_F(ResultsOutlineViewVCTest, TypingANameOrEndFindsRowsNotHandedToTheViewYet)
{
    const int step = ResultsOutlineDataSource::fetchStep;
    std::vector<std::shared_ptr<UINode>> many = rows({ "apple", "cherry", "date" });
    for (int index = 0; index < 2 * step; ++index)
        many.push_back(row("/found/bee " + std::to_string(10000 + index)));
    const int count = int(many.size());
    list->resize(800, 300);
    list->show();
    add(many);
    settle();
    QTreeView* view = list->resultsOutlineView;
    auto* model = static_cast<ResultsOutlineDataSource*>(view->model());
    ASSERT_EQ(model->rowCount(), step);
    view->setFocus();
    const auto current = [&] {
        const std::shared_ptr<UINode> node = model->nodeForIndex(view->currentIndex());
        return node ? node->displayName() : QString();
    };
    const auto showsCurrentRow
        = [&] { return view->viewport()->rect().contains(view->visualRect(view->currentIndex())); };
    view->setCurrentIndex(model->index(5, 0));

    // Below the current row, past the rows handed out: those up to it are handed out, and it
    // is selected and scrolled to. The name is looked for in the whole list, not only in the
    // part the view has.
    const struct {
        QString typed;
        QString found;
        int row;
    } cases[] = {
        { QStringLiteral("ch"), QStringLiteral("cherry"), count - 2 },
        { QStringLiteral("D"), QStringLiteral("date"), count - 1 },
        // From the end, on from the top.
        { QStringLiteral("a"), QStringLiteral("apple"), 0 },
        // One letter again and again steps through the rows starting with it.
        { QStringLiteral("bbb"), QStringLiteral("bee 10002"), 3 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed.toStdString());
        view->keyboardSearch(QString());
        QTest::keyClicks(view, test.typed);
        EXPECT_EQ(current(), test.found);
        EXPECT_EQ(view->currentIndex().row(), test.row);
        EXPECT_EQ(selected(), QStringList({ test.found }));
        EXPECT_GT(model->rowCount(), test.row);
        EXPECT_TRUE(showsCurrentRow());
    }

    // End goes to the list's last row, also when the view has not been handed it.
    list->clear();
    add(many);
    settle();
    ASSERT_EQ(model->rowCount(), step);
    view->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(current(), QStringLiteral("date"));
    EXPECT_TRUE(showsCurrentRow());
}

TEST_F(ResultsOutlineViewVCTest, ASettingsChangeShowsOrHidesASwitchableColumnAtOnce)
{
    const auto hidden = [&](Column column) {
        return list->header->isSectionHidden(ResultsOutlineDataSource::logicalIndex(column));
    };
    const std::vector<ResultsColumnState::SwitchableColumn> switchable
        = ResultsColumnState::switchableColumns();
    ASSERT_EQ(switchable.size(), 5u);
    // With no setting changed: all but the creation date show.
    for (const auto& each : switchable) {
        EXPECT_EQ(each.visibilityKey, *ResultsColumnState::visibilityKey(each.column));
        EXPECT_EQ(each.title,
            list->header->model()->headerData(
                ResultsOutlineDataSource::logicalIndex(each.column), Qt::Horizontal));
        EXPECT_EQ(hidden(each.column), each.column == Column::created) << each.title.toStdString();
        EXPECT_EQ(ResultsColumnState::isColumnVisible(each.column), !hidden(each.column));
    }
    add(rows({ "b", "a" }));
    settle();
    clickHeader(Column::size);
    settle();

    for (const auto& each : switchable) {
        const bool wasHidden = hidden(each.column);
        ResultsColumnState::setColumnVisible(each.column, wasHidden);
        EXPECT_EQ(defaults->boolForKey(each.visibilityKey), wasHidden);
        // Written, not yet told: the list waits for the notice.
        EXPECT_EQ(hidden(each.column), wasHidden);
        platform::NotificationCenter::defaultCenter().post(
            PreferencesKeys::PreferencesDidChangeNotification);
        EXPECT_EQ(hidden(each.column), !wasHidden) << each.title.toStdString();
    }
    settle();
    // The sort stays, also with its own column hidden.
    EXPECT_TRUE(hidden(Column::size));
    EXPECT_EQ(list->currentColumn(), Column::size);
    EXPECT_EQ(shown(), QStringList({ "a", "b" }));
    EXPECT_FALSE(hidden(Column::name));
    EXPECT_TRUE(ResultsColumnState::isColumnVisible(Column::name));
}

TEST_F(ResultsOutlineViewVCTest, AColumnThatComesToShowFitsTheOthersGiveWayTheNameFirst)
{
    const auto width = [&](Column column) {
        return list->header->sectionSize(ResultsOutlineDataSource::logicalIndex(column));
    };
    const auto title = [&](Column column) {
        return QFontMetrics(list->header->font())
            .horizontalAdvance(ResultsOutlineDataSource::title(column));
    };
    // Inside is the last column until Date Created comes after it: its width is the list's rest.
    const std::vector<Column> others { Column::modDate, Column::size, Column::kind };
    // The list of a 900-pixel window, and of a narrow one.
    for (const int listWidth : { 880, 640 }) {
        SCOPED_TRACE(listWidth);
        ResultsColumnState::setColumnVisible(Column::created, false);
        list = std::make_unique<ResultsOutlineViewVC>();
        list->resize(listWidth, 400);
        list->show();
        QCoreApplication::sendPostedEvents();
        const int name = width(Column::name);
        std::map<Column, int> before;
        for (Column column : others)
            before[column] = width(column);

        ResultsColumnState::setColumnVisible(Column::created, true);
        platform::NotificationCenter::defaultCenter().post(
            PreferencesKeys::PreferencesDidChangeNotification);
        QCoreApplication::sendPostedEvents();

        ResultsTableViewHeader* header = list->header;
        for (Column column : ResultsOutlineDataSource::columnOrder) {
            const int section = ResultsOutlineDataSource::logicalIndex(column);
            if (header->isSectionHidden(section))
                continue;
            EXPECT_LE(header->sectionViewportPosition(section) + header->sectionSize(section),
                header->viewport()->width())
                << rawValue(column).toStdString() << " runs off the list";
            EXPECT_GT(width(column), title(column)) << rawValue(column).toStdString();
        }
        EXPECT_FALSE(
            header->isSectionHidden(ResultsOutlineDataSource::logicalIndex(Column::created)));
        if (listWidth == 880) {
            // The name column's room is enough: the others keep their widths.
            EXPECT_LT(width(Column::name), name) << "the name column gives way first";
            for (Column column : others)
                EXPECT_EQ(width(column), before[column]) << rawValue(column).toStdString();
        } else {
            // Too narrow even for the five columns: the name column had given way already.
            EXPECT_EQ(width(Column::name), name);
            EXPECT_LT(name, 300);
        }
    }
}

TEST_F(ResultsOutlineViewVCTest, TheWidthsTheUserGaveTheColumnsComeBackInTheNextList)
{
    list->resize(880, 400);
    list->show();
    QCoreApplication::sendPostedEvents();
    ResultsTableViewHeader* header = list->header;
    const int kindSection = ResultsOutlineDataSource::logicalIndex(Column::kind);
    const int kindBefore = header->sectionSize(kindSection);
    const int y = header->height() / 2;
    const int edge = header->sectionViewportPosition(kindSection) + kindBefore - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 20, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    const int kind = header->sectionSize(kindSection);
    ASSERT_EQ(kind, kindBefore + 40) << "the drag widened the column";
    const int name = header->sectionSize(ResultsOutlineDataSource::logicalIndex(Column::name));

    // The next list, in this run or the next.
    list = std::make_unique<ResultsOutlineViewVC>();
    list->resize(880, 400);
    list->show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list->header->sectionSize(kindSection), kind);
    EXPECT_EQ(
        list->header->sectionSize(ResultsOutlineDataSource::logicalIndex(Column::name)), name);

    // A damaged entry is passed over: the column keeps its own width.
    list.reset();
    defaults->setObject(QVariantMap { { "kind", "wide" }, { "size", -5 }, { "name", 1e300 } },
        ResultsColumnState::columnWidthsKey);
    list = std::make_unique<ResultsOutlineViewVC>();
    EXPECT_EQ(list->header->sectionSize(kindSection), kindBefore);
    EXPECT_EQ(list->header->sectionSize(ResultsOutlineDataSource::logicalIndex(Column::name)), 300);
}

TEST_F(ResultsOutlineViewVCTest, CopyPutsThePathsOnTheClipboardOnePerLine)
{
    add(rows({ "a.txt", "b.txt", "c.txt" }));
    settle();
    select({ 0, 1, 2 });
    list->copy();
    EXPECT_EQ(QApplication::clipboard()->text(),
        QStringLiteral("/found/a.txt\n/found/b.txt\n/found/c.txt"));
    // A file manager pastes the files themselves.
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->data(QStringLiteral("text/uri-list")),
        QByteArray("file:///found/a.txt\r\nfile:///found/b.txt\r\nfile:///found/c.txt\r\n"));
    EXPECT_EQ(copied->data(QStringLiteral("x-special/gnome-copied-files")),
        QByteArray("copy\nfile:///found/a.txt\nfile:///found/b.txt\nfile:///found/c.txt"));
    EXPECT_EQ(copied->data(QStringLiteral("application/x-kde-cutselection")), QByteArray("0"));

    // A right-clicked row outside the selection is copied alone.
    select({ 0 });
    list->show();
    QMenu menu;
    list->setContextMenu(&menu);
    QTimer::singleShot(0, &menu, [&] {
        list->copy();
        menu.close();
    });
    QTreeView* view = list->resultsOutlineView;
    const QPoint onC = view->visualRect(view->model()->index(2, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, onC, view->viewport()->mapToGlobal(onC));
    QCoreApplication::sendEvent(view->viewport(), &event);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/found/c.txt"));

    view->selectionModel()->clearSelection();
    list->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

TEST_F(ResultsOutlineViewVCTest, BatchesFromSeveralThreadsWithResortsShowEveryRowOnceInOrder)
{
    list->show();
    constexpr int threads = 4;
    constexpr int batches = 25;
    std::vector<std::thread> feeders;
    for (int thread = 0; thread < threads; ++thread) {
        feeders.emplace_back([this, thread] {
            for (int batch = 0; batch < batches; ++batch) {
                std::vector<std::shared_ptr<UINode>> nodes;
                for (int index = 0; index < 20; ++index)
                    nodes.push_back(row("/found/" + std::to_string(thread) + "-"
                            + std::to_string(batch) + "-" + std::to_string(index),
                        std::uint64_t(index)));
                list->addResults(std::move(nodes), nullptr);
            }
        });
    }
    for (int click = 0; click < 6; ++click) {
        clickHeader(click % 2 ? Column::size : Column::name);
        QCoreApplication::sendPostedEvents();
    }
    for (auto& feeder : feeders)
        feeder.join();
    settle();
    const UINodeList rowsShown = list->displayContent().nodes();
    ASSERT_EQ(rowsShown.size(), std::size_t(threads * batches * 20));
    std::set<const UINode*> once;
    for (const auto& node : rowsShown)
        once.insert(node.get());
    EXPECT_EQ(once.size(), rowsShown.size());
    EXPECT_EQ(rowsShown,
        UINode::sortNodes(rowsShown, list->currentColumn(), list->currentColumnReversed()));
}
