#pragma once

#include "Dragnet/results/ResultsContent.h"
#include "Dragnet/results/ResultsOrder.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {
class SerialQueue;
}

namespace trawler {

// The feed of a results list: what turns batches of rows into the displays the list shows,
// apart from the widget. Batches are merged into the sorted master list on the feed's serial
// merge queue ("resultsMergeQueue"), each with the sort order and the state of the moment it was
// asked for; the newest display made there waits for the GUI thread, which takes it when told
// (`displayReady`). A display older than the last `clear` is never handed out, and none shows a
// row removed since it was made.
//
// Threads: `addResults`, `resort`, `kindsChanged` and an intake's `add` from any thread;
// everything else on the GUI thread. The feed is a QObject of the GUI thread; it lets no merge
// run once it is gone.
class ResultsListFeed final : public QObject {
    Q_OBJECT
public:
    // One display, made on the merge queue for the GUI thread.
    struct Display {
        DisplayList rows;
        // The order the rows were sorted in.
        SortState order;
    };

    // The road of one search's rows into the list, taken on the GUI thread when the search
    // starts. Any thread hands rows on by it, straight to the merge queue; it may outlive the
    // feed. Rows handed on after the list was cleared since it was taken (a later search), or
    // after the feed went, are dropped.
    class Intake {
    public:
        // Any thread: queues the merge of the rows. On the merge queue, `admit` decides whether
        // the batch is still wanted, just before it is merged (and so before the display that
        // shows it is posted); a batch dropped on the way never reaches it.
        void add(UINodeList rows, QStringList searchWords, std::function<bool()> admit) const;
        // Any thread: runs the block on the merge queue after the merges queued before it (what
        // follows rows reaches the GUI thread after them), unless it is dropped as they are.
        void then(std::function<void()> block) const;

    private:
        friend class ResultsListFeed;
        struct Anchor;
        std::shared_ptr<Anchor> anchor;
        unsigned long generation = 0;
    };

    explicit ResultsListFeed(QObject* parent = nullptr);
    ~ResultsListFeed() override;

    // GUI thread: the road into the list as it is now (see `Intake`).
    Intake intake() const;

    // Any thread: queues the merge of rows found for a query with these search words; an empty
    // batch does nothing.
    void addResults(UINodeList nodes, QStringList searchWords);
    // Any thread: queues a new sort of every row by the order last set.
    void resort();
    // Any thread: the kind texts of some rows changed; a kind order is made again in full.
    void kindsChanged();

    // The order the next merges sort by.
    void setSortState(SortState order);
    // Drops the merges still waiting, waits for the running one and starts a new generation:
    // nothing merged before shows. The rows the list showed until now are let go of, with the
    // master list, on a queue of their own: a search's rows are many and slow to free, and the
    // next search's first merge does not wait for that.
    void clear(DisplayList shownUntilNow);
    // Drops the merges still waiting; a removal is never lost that way (the next merge applies
    // it). For a window whose user stopped the search.
    void cancelPending();
    // The rows of these paths leave the master list, in queue order, and a display without them
    // follows (`displayReady`), then how many rows went (`rowsRemoved`). No display made before
    // is handed out after this call.
    void remove(const std::vector<std::string>& paths);
    // The newest display, once; nothing when none waits or it belongs to an earlier generation.
    std::optional<Display> takeDisplay();

    // Blocks until everything queued on the merge queue so far has run (tests, benchmarks).
    void waitUntilIdle();
    // The merge queue itself, for tests that hold it busy.
    platform::SerialQueue& mergeQueueForTesting() { return *resultsMergeQueue; }

Q_SIGNALS:
    // A display waits (GUI thread, on a later turn of the event loop than the merge).
    void displayReady();
    // Rows of the list left it by a removal (GUI thread, after the display without them).
    void rowsRemoved(int count);

private:
    struct Step {
        Display display;
        unsigned long generation = 0;
        std::uint64_t removalEpoch = 0;
    };

    void enqueueMerge(UINodeList batch, std::optional<QStringList> words, bool sortAll,
        unsigned long queuedGeneration, std::function<bool()> admit = {});
    void mergeNode(UINodeList batch, unsigned long generation, SortState order, bool sortAll);
    std::vector<std::size_t> applyPendingRemovals();
    void startGeneration(unsigned long generation);
    void removalPass(unsigned long generation);
    void queueRemovalPass();
    void announceRemoved(std::vector<std::size_t> counts, unsigned long generation);
    void postDisplay(Step step);
    // Merge queue: posts the master list as it stands, in its order, then the removals' counts.
    void showContent(unsigned long mergeGeneration, std::vector<std::size_t> removed);

    // Lets go of the rows of earlier searches: freeing them takes a while, which the first
    // merge of the next search must not wait for.
    void release(ResultsContent content);

    // What the intakes reach the feed through; let go of when the feed goes.
    std::shared_ptr<Intake::Anchor> anchor;
    std::unique_ptr<platform::SerialQueue> resultsMergeQueue;
    std::unique_ptr<platform::SerialQueue> releaseQueue;

    // Shared between the threads.
    std::atomic<unsigned long> generation { 0 };
    std::atomic<unsigned> packedSortState { 0 };
    std::atomic<unsigned long> kindEpoch { 0 };
    std::mutex pendingLock;
    // The paths of each removal not yet applied, in the order asked.
    std::vector<std::unordered_set<std::string>> pendingRemovals;
    std::uint64_t pendingRemovalEpoch = 0;
    std::optional<Step> pendingDisplay;

    // Merge queue only.
    ResultsContent resultsContent;
    unsigned long contentGeneration = 0;
    unsigned long contentKindEpoch = 0;
    std::uint64_t contentRemovalEpoch = 0;
    // The order of the last merge: a removal keeps it.
    SortState contentOrder;
    QStringList sortWords;

    // GUI thread only.
    std::uint64_t removalEpoch = 0;
};

} // namespace trawler
