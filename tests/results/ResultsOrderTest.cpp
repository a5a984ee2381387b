// The order of the results list: merging sorted batches gives what sorting everything gives, the
// move-to-top rule keeps every row once, and the master list keeps both through changes of order.
#include "Dragnet/results/ResultsOrder.h"
#include "Dragnet/results/ResultsContent.h"
#include "Dragnet/results/UINode.h"
#include "QtPrinters.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <random>

using namespace trawler;

namespace {

std::shared_ptr<UINode> row(const std::string& path, std::uint64_t size = 0,
    std::int64_t modDate = 0, std::int64_t created = 0, const QStringList& words = {})
{
    // The constructor takes the search words first; here they come last with a default, so a test
    // that does not score rows can leave them out.
    return std::make_shared<UINode>(words, path, true, size, modDate, created);
}

QStringList names(const UINodeList& rows)
{
    QStringList shown;
    for (const auto& each : rows)
        shown.append(each->displayName());
    return shown;
}

} // namespace

// Compares two routes to the same list: the rows merged batch by batch, and one sort of all rows
// that have arrived so far. The lists hold shared pointers, so equality means the very same nodes
// in the same places, and two rows with equal texts cannot stand in for each other.
TEST(ResultsOrder, MergingBatchesEqualsSortingEverythingInArrivalOrder)
{
    QLocale::setDefault(QLocale::c());
    // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(20);
    // Few distinct values, so that many rows tie and the arrival order among them shows.
    const char* stems[] = { "alpha", "Beta", "beta", "gamma 2", "gamma 10", "delta", "Ω" };
    const char* kinds[] = { "Folder", "PNG image", "Plain text document", "Alias" };
    const char* folders[] = { "/a", "/B", "/b", "/c/d" };
    UINodeList arrivals;
    // Seven names in four folders give 28 paths for 600 rows, about 21 rows to a path. Duplicate
    // paths stay separate rows here.
    for (int index = 0; index < 600; ++index) {
        const std::string name = stems[random() % 7];
        auto made = row(std::string(folders[random() % 4]) + "/" + name, random() % 5, random() % 4,
            random() % 3);
        made->setDisplayKind(QString::fromUtf8(kinds[random() % 4]));
        arrivals.push_back(made);
    }
    for (Column column : allColumns) {
        for (bool reversed : { false, true }) {
            ResultsOrder order({ column, reversed });
            UINodeList rows;
            std::size_t at = 0;
            while (at < arrivals.size()) {
                // A batch has 1 to 40 rows, cut to what is left, so none is empty and the last one
                // ends exactly at 600.
                const std::size_t count
                    = std::min<std::size_t>(1 + random() % 40, arrivals.size() - at);
                UINodeList batch(arrivals.begin() + long(at), arrivals.begin() + long(at + count));
                // The batch goes in unsorted, in arrival order; merged has to sort it as well as
                // weave it in. Both lists are moved from, and the result becomes the next round's
                // input.
                rows = order.merged(std::move(rows), std::move(batch));
                at += count;
                // The reference starts again from the arrival order each time, so a tie between an
                // old row and a new one must fall as if both had been sorted together.
                const UINodeList sofar(arrivals.begin(), arrivals.begin() + long(at));
                ASSERT_EQ(rows, UINode::sortNodes(sofar, column, reversed))
                    << rawValue(column).toStdString() << (reversed ? " descending" : "")
                    << " after " << at;
            }
        }
    }
}

TEST(ResultsOrder, MoveToTopShowsEveryRowOnceWithScoresBelowHundredFirst)
{
    const QStringList words { QStringLiteral("foo"), QStringLiteral("bar") };
    // Scores: "foo bar notes.txt" 0; "afoo bar.txt" 101; "foo notes" 100 (a word missing);
    // "bar foo" 101; "foo bar" 0.
    UINodeList rows { row("/x/afoo bar.txt", 0, 0, 0, words), row("/x/bar foo", 0, 0, 0, words),
        row("/x/foo bar", 0, 0, 0, words), row("/x/foo bar notes.txt", 0, 0, 0, words),
        row("/x/foo notes", 0, 0, 0, words) };
    // The scores are checked first, because the expected order below means nothing if they differ.
    ASSERT_EQ(rows[4]->magicSortNumber(), 100);
    ASSERT_EQ(rows[0]->magicSortNumber(), 101);
    ASSERT_EQ(rows[3]->magicSortNumber(), 0);

    // Only the two rows scoring 0 move up, keeping their order among themselves. The rest also
    // stay as they were: "foo notes" with 100 is not below the limit and remains behind the two
    // rows with 101, so the rest is not sorted by score.
    const UINodeList shown = ResultsOrder::movedToTop(rows);
    EXPECT_EQ(names(shown),
        QStringList({ "foo bar", "foo bar notes.txt", "afoo bar.txt", "bar foo", "foo notes" }));
    // Multisets keep count, so a row shown twice is noticed as well as a lost one.
    std::multiset<UINode*> before, after;
    for (const auto& each : rows)
        before.insert(each.get());
    for (const auto& each : shown)
        after.insert(each.get());
    EXPECT_EQ(before, after);
    EXPECT_TRUE(ResultsOrder::movedToTop({}).empty());
}

TEST(ResultsContent, EveryDisplayIsTheFullSortOfAllRowsThenMoveToTop)
{
    QLocale::setDefault(QLocale::c());
    std::mt19937 random(21);
    const QStringList words { QStringLiteral("report") };
    const char* names[]
        = { "report", "Report 2", "report 10", "annual report", "notes", "reports" };
    UINodeList arrivals;
    // Three folders and six names give only 18 paths for 400 rows, so ties are frequent in each
    // order.
    for (int index = 0; index < 400; ++index)
        arrivals.push_back(
            row(std::string("/d") + std::to_string(random() % 3) + "/" + names[random() % 6],
                random() % 4, random() % 3, 0, words));
    // Sort changes between batches, as header clicks and the preference make them.
    const std::tuple<SortState, bool> steps[] = {
        { { Column::name, false }, true },
        { { Column::name, false }, true },
        { { Column::size, true }, false },
        { { Column::name, false }, false },
        { { Column::name, false }, true },
        { { Column::modDate, false }, false },
        { { Column::created, true }, false },
        { { Column::inside, false }, false },
        { { Column::inside, true }, false },
        { { Column::kind, false }, false },
        { { Column::kind, true }, false },
        { { Column::image, false }, false },
        { { Column::name, true }, false },
        { { Column::name, false }, true },
    };
    // One content object lives through all the changes of order, so anything left over from an
    // earlier sort or move to top would show in a later display.
    ResultsContent content;
    std::size_t at = 0;
    int step = 0;
    while (at < arrivals.size()) {
        // The 14 steps are used in turn. With at most 30 rows to a batch, 400 rows need at least
        // 14 batches, so each step is reached at least once.
        const auto& [order, toTop] = steps[step++ % std::size(steps)];
        const std::size_t count = std::min<std::size_t>(1 + random() % 30, arrivals.size() - at);
        content.merge(UINodeList(arrivals.begin() + long(at), arrivals.begin() + long(at + count)),
            order, toTop);
        at += count;
        // The expected list is built from the arrivals alone. Ties must not depend on the column
        // that was sorted before.
        UINodeList expected
            = UINode::sortNodes(UINodeList(arrivals.begin(), arrivals.begin() + long(at)),
                order.column, order.reversed);
        if (toTop)
            expected = ResultsOrder::movedToTop(expected);
        ASSERT_EQ(content.display().nodes(), expected) << "after " << at;
    }

    // Removal goes by path, not by node: all rows that share the first arrival's path must
    // disappear, not just that one.
    std::unordered_set<std::string> gone { arrivals[0]->path() };
    content.remove(gone);
    for (const auto& node : content.display().nodes())
        EXPECT_NE(node->path(), arrivals[0]->path());
    content.clear();
    EXPECT_EQ(content.display().size(), 0u);
}
