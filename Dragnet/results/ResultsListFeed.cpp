#include "Dragnet/results/ResultsListFeed.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/results/UINode.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/foundation/UserDefaults.h"

namespace trawler {

namespace {

    unsigned pack(SortState state)
    {
        return unsigned(state.column) << 1 | unsigned(state.reversed);
    }

    SortState unpack(unsigned packed) { return { Column(packed >> 1), (packed & 1) != 0 }; }

    bool moveItemsStartingWithQueryToTop()
    {
        const auto defaults = platform::UserDefaults::standard();
        return defaults && defaults->boolForKey(PreferencesKeys::MoveItemsStartingWithQueryToTop);
    }

} // namespace

// Held by the feed and by every intake taken from it: the feed's address while it exists.
struct ResultsListFeed::Intake::Anchor {
    std::mutex lock;
    ResultsListFeed* feed = nullptr;
};

void ResultsListFeed::Intake::add(
    UINodeList rows, QStringList searchWords, std::function<bool()> admit) const
{
    if (rows.empty() || !anchor)
        return;
    // Held while queueing, so that the feed cannot go meanwhile (its destructor takes it first).
    std::lock_guard guard(anchor->lock);
    if (anchor->feed)
        anchor->feed->enqueueMerge(
            std::move(rows), std::move(searchWords), false, generation, std::move(admit));
}

void ResultsListFeed::Intake::then(std::function<void()> block) const
{
    if (!anchor)
        return;
    std::lock_guard guard(anchor->lock);
    if (ResultsListFeed* feed = anchor->feed)
        feed->resultsMergeQueue->async(
            [feed, queuedGeneration = generation, block = std::move(block)] {
                if (queuedGeneration == feed->generation.load())
                    block();
            });
}

ResultsListFeed::ResultsListFeed(QObject* parent)
    : QObject(parent)
    , anchor(std::make_shared<Intake::Anchor>())
    , resultsMergeQueue(std::make_unique<platform::SerialQueue>("resultsMergeQueue"))
    , releaseQueue(std::make_unique<platform::SerialQueue>("resultsReleaseQueue"))
{
    anchor->feed = this;
}

ResultsListFeed::~ResultsListFeed()
{
    {
        std::lock_guard guard(anchor->lock);
        anchor->feed = nullptr;
    }
    // The queue's blocks use this object: none may run once it is gone.
    ++generation;
    resultsMergeQueue->cancelPending();
    resultsMergeQueue->waitUntilIdle();
    resultsMergeQueue.reset();
    releaseQueue.reset();
}

void ResultsListFeed::addResults(UINodeList nodes, QStringList searchWords)
{
    if (nodes.empty())
        return;
    enqueueMerge(std::move(nodes), std::move(searchWords), false, generation.load());
}

ResultsListFeed::Intake ResultsListFeed::intake() const
{
    Intake made;
    made.anchor = anchor;
    made.generation = generation.load();
    return made;
}

void ResultsListFeed::resort() { enqueueMerge({}, std::nullopt, true, generation.load()); }

void ResultsListFeed::kindsChanged() { ++kindEpoch; }

void ResultsListFeed::setSortState(SortState order) { packedSortState = pack(order); }

void ResultsListFeed::enqueueMerge(UINodeList batch, std::optional<QStringList> words, bool sortAll,
    unsigned long queuedGeneration, std::function<bool()> admit)
{
    // The merge works with the state of the moment it was asked for; it never reads what the GUI
    // thread changes meanwhile.
    const SortState order = unpack(packedSortState.load());
    resultsMergeQueue->async(
        [this, batch = std::move(batch), words = std::move(words), queuedGeneration, order, sortAll,
            admit = std::move(admit)]() mutable {
            if (queuedGeneration != generation.load())
                return;
            if (admit && !admit())
                return;
            if (words)
                sortWords = std::move(*words);
            mergeNode(std::move(batch), queuedGeneration, order, sortAll);
        });
}

std::vector<std::size_t> ResultsListFeed::applyPendingRemovals()
{
    std::vector<std::unordered_set<std::string>> removals;
    {
        std::lock_guard guard(pendingLock);
        removals.swap(pendingRemovals);
        contentRemovalEpoch = pendingRemovalEpoch;
    }
    // One count for each removal asked for, however many reach the queue together.
    std::vector<std::size_t> counts;
    for (const auto& paths : removals)
        counts.push_back(resultsContent.remove(paths));
    return counts;
}

void ResultsListFeed::release(ResultsContent content)
{
    releaseQueue->async([content = std::make_shared<ResultsContent>(std::move(content))] {});
}

void ResultsListFeed::startGeneration(unsigned long mergeGeneration)
{
    if (contentGeneration == mergeGeneration)
        return;
    release(std::exchange(resultsContent, ResultsContent()));
    sortWords.clear();
    contentGeneration = mergeGeneration;
}

void ResultsListFeed::announceRemoved(
    std::vector<std::size_t> counts, unsigned long mergeGeneration)
{
    std::erase(counts, 0);
    if (counts.empty())
        return;
    // After the display without them, and only while their search is the list's.
    platform::queueCall(this, [this, counts = std::move(counts), mergeGeneration] {
        for (const std::size_t count : counts)
            if (mergeGeneration == generation.load())
                Q_EMIT rowsRemoved(static_cast<int>(count));
    });
}

void ResultsListFeed::removalPass(unsigned long mergeGeneration)
{
    startGeneration(mergeGeneration);
    std::vector<std::size_t> removed = applyPendingRemovals();
    showContent(mergeGeneration, std::move(removed));
}

void ResultsListFeed::mergeNode(
    UINodeList batch, unsigned long mergeGeneration, SortState order, bool sortAll)
{
    startGeneration(mergeGeneration);
    std::vector<std::size_t> removed = applyPendingRemovals();
    // Kind texts change as rows show; a kind order made before that is sorted again in full.
    const unsigned long kinds = kindEpoch.load();
    if (order.column == Column::kind && kinds != contentKindEpoch)
        sortAll = true;
    contentKindEpoch = kinds;
    const bool toTop
        = order == SortState { Column::name, false } && moveItemsStartingWithQueryToTop();
    resultsContent.merge(std::move(batch), order, toTop, sortAll);
    contentOrder = order;
    showContent(mergeGeneration, std::move(removed));
}

void ResultsListFeed::showContent(unsigned long mergeGeneration, std::vector<std::size_t> removed)
{
    Step step;
    step.display.rows = resultsContent.display();
    step.display.order = contentOrder;
    step.generation = mergeGeneration;
    step.removalEpoch = contentRemovalEpoch;
    postDisplay(std::move(step));
    announceRemoved(std::move(removed), mergeGeneration);
}

void ResultsListFeed::postDisplay(Step step)
{
    bool post = false;
    {
        std::lock_guard guard(pendingLock);
        // A display still waiting is replaced: the GUI thread shows only the newest list.
        post = !pendingDisplay;
        pendingDisplay = std::move(step);
    }
    if (post)
        platform::queueCall(this, [this] { Q_EMIT displayReady(); });
}

std::optional<ResultsListFeed::Display> ResultsListFeed::takeDisplay()
{
    std::optional<Step> step;
    {
        std::lock_guard guard(pendingLock);
        step.swap(pendingDisplay);
    }
    // Made before the last `clear`: rows of a search that is over.
    if (!step || step->generation != generation.load())
        return std::nullopt;
    // Made before the last removal reached the merge queue: the display of that removal follows
    // (a removal always makes one), and the rows of this one are not filtered here, on the GUI
    // thread.
    if (step->removalEpoch < removalEpoch)
        return std::nullopt;
    return std::move(step->display);
}

void ResultsListFeed::clear(DisplayList shownUntilNow)
{
    ++generation;
    resultsMergeQueue->cancelPending();
    resultsMergeQueue->waitUntilIdle();
    std::optional<Step> unshown;
    {
        std::lock_guard guard(pendingLock);
        pendingRemovals.clear();
        unshown.swap(pendingDisplay);
    }
    // The master list goes too, unless a merge of the new search got there first and did so.
    const unsigned long cleared = generation.load();
    resultsMergeQueue->async([this, cleared]() mutable {
        if (contentGeneration != cleared) {
            release(std::exchange(resultsContent, ResultsContent()));
            sortWords.clear();
            contentGeneration = cleared;
        }
    });
    // The displays hold rows of the master list too.
    releaseQueue->async([shown = std::move(shownUntilNow), unshown = std::move(unshown)]() mutable {
        shown = DisplayList();
        unshown.reset();
    });
}

void ResultsListFeed::cancelPending()
{
    resultsMergeQueue->cancelPending();
    // A removal waiting there is not dropped with the merges: its display is made again.
    bool removalWaits = false;
    {
        std::lock_guard guard(pendingLock);
        removalWaits = !pendingRemovals.empty();
    }
    if (removalWaits)
        queueRemovalPass();
}

void ResultsListFeed::remove(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    ++removalEpoch;
    {
        std::lock_guard guard(pendingLock);
        pendingRemovals.emplace_back(paths.begin(), paths.end());
        pendingRemovalEpoch = removalEpoch;
    }
    queueRemovalPass();
}

void ResultsListFeed::queueRemovalPass()
{
    // The master list loses the rows in queue order, and the display without them is made there:
    // the GUI thread never goes through the rows for a removal.
    const unsigned long queuedGeneration = generation.load();
    resultsMergeQueue->async([this, queuedGeneration] {
        if (queuedGeneration == generation.load())
            removalPass(queuedGeneration);
    });
}

void ResultsListFeed::waitUntilIdle() { resultsMergeQueue->waitUntilIdle(); }

} // namespace trawler
