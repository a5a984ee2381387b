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

ResultsListFeed::ResultsListFeed(QObject* parent)
    : QObject(parent)
    , resultsMergeQueue(std::make_unique<platform::SerialQueue>("resultsMergeQueue"))
{
}

ResultsListFeed::~ResultsListFeed()
{
    // The queue's blocks use this object: none may run once it is gone.
    ++generation;
    resultsMergeQueue->cancelPending();
    resultsMergeQueue->waitUntilIdle();
    resultsMergeQueue.reset();
}

void ResultsListFeed::addResults(UINodeList nodes, QStringList searchWords)
{
    if (nodes.empty())
        return;
    enqueueMerge(std::move(nodes), std::move(searchWords), false);
}

void ResultsListFeed::resort() { enqueueMerge({}, std::nullopt, true); }

void ResultsListFeed::kindsChanged() { ++kindEpoch; }

void ResultsListFeed::setSortState(SortState order) { packedSortState = pack(order); }

void ResultsListFeed::enqueueMerge(UINodeList batch, std::optional<QStringList> words, bool sortAll)
{
    // The merge works with the state of the moment it was asked for; it never reads what the GUI
    // thread changes meanwhile.
    const unsigned long queuedGeneration = generation.load();
    const SortState order = unpack(packedSortState.load());
    resultsMergeQueue->async([this, batch = std::move(batch), words = std::move(words),
                                 queuedGeneration, order, sortAll]() mutable {
        if (queuedGeneration != generation.load())
            return;
        if (words)
            sortWords = std::move(*words);
        mergeNode(std::move(batch), queuedGeneration, order, sortAll);
    });
}

void ResultsListFeed::applyPendingRemovals()
{
    std::unordered_set<std::string> removed;
    {
        std::lock_guard guard(pendingLock);
        removed.swap(pendingRemovals);
        contentRemovalEpoch = pendingRemovalEpoch;
    }
    resultsContent.remove(removed);
}

void ResultsListFeed::mergeNode(
    UINodeList batch, unsigned long mergeGeneration, SortState order, bool sortAll)
{
    if (contentGeneration != mergeGeneration) {
        resultsContent.clear();
        sortWords.clear();
        contentGeneration = mergeGeneration;
    }
    applyPendingRemovals();
    // Kind texts change as rows show; a kind order made before that is sorted again in full.
    const unsigned long kinds = kindEpoch.load();
    if (order.column == Column::kind && kinds != contentKindEpoch)
        sortAll = true;
    contentKindEpoch = kinds;
    const bool toTop
        = order == SortState { Column::name, false } && moveItemsStartingWithQueryToTop();
    resultsContent.merge(std::move(batch), order, toTop, sortAll);

    Step step;
    step.display.rows = resultsContent.display();
    step.display.order = order;
    step.generation = mergeGeneration;
    step.removalEpoch = contentRemovalEpoch;
    postDisplay(std::move(step));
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
    // Made before the last removal reached the merge queue.
    if (step->removalEpoch < removalEpoch && !removedPaths.empty())
        step->display.rows = step->display.rows.without(
            [this](const UINode& node) { return removedPaths.contains(node.path()); });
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
    removedPaths.clear();
    // The master list goes too, unless a merge of the new search got there first and did so.
    const unsigned long cleared = generation.load();
    resultsMergeQueue->async(
        [this, cleared, shown = std::move(shownUntilNow), unshown = std::move(unshown)]() mutable {
            if (contentGeneration != cleared) {
                resultsContent.clear();
                sortWords.clear();
                contentGeneration = cleared;
            }
            shown = DisplayList();
            unshown.reset();
        });
}

void ResultsListFeed::cancelPending() { resultsMergeQueue->cancelPending(); }

void ResultsListFeed::remove(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    ++removalEpoch;
    removedPaths.insert(paths.begin(), paths.end());
    {
        std::lock_guard guard(pendingLock);
        pendingRemovals.insert(paths.begin(), paths.end());
        pendingRemovalEpoch = removalEpoch;
    }
    // The master list follows in queue order; were this cancelled, the next merge applies it.
    resultsMergeQueue->async([this] { applyPendingRemovals(); });
}

void ResultsListFeed::waitUntilIdle() { resultsMergeQueue->waitUntilIdle(); }

} // namespace trawler
