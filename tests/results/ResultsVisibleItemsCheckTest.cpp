// The disk work for the rows on screen (gone files, links, icons), its delay, and the tag-colour
// animation of the visible rows while the application is active.
#include "Dragnet/results/ResultsVisibleItemsCheck.h"
#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "QtPrinters.h"
#include "ResultsListFixture.h"
#include "TempTree.h"

#include <QSignalSpy>
#include <filesystem>

using namespace trawler;

namespace {

// Drives a ResultsVisibleItemsCheck against a real outline view and model, with time moved by hand
// through the main queue so that delays and colour steps can be placed to a fraction of a second.
// A test builds its nodes, show() hands them to the model and lays out the view, and advancing the
// queue lets the waiting work run. Results are read back from the nodes, from the decoration the
// model serves, from the recorded removals and from the requests the fake icon source received.
// The model must be attached to the view before the check is set up, which SetUp sees to.
class VisibleItemsCheckTest : public testsupport::ResultsListFixture {
protected:
    void SetUp() override
    {
        ResultsListFixture::SetUp();
        view.setModel(&model);
        view.resize(600, 300);
        check.setupVisibleItemsCheck();
    }

    void show(UINodeList rows)
    {
        model.setDisplayContent(std::move(rows));
        view.show();
        // Which rows count as visible depends on the layout, so it is completed here before a test
        // advances the clock.
        view.finishLayout();
    }
    QImage shownIcon(int row)
    {
        // Reads through the model, so the result includes the tint that the node's own
        // displayImage lacks.
        return model.data(model.index(row, 0), Qt::DecorationRole).value<QImage>();
    }
    static void post(QLatin1String name)
    {
        platform::NotificationCenter::defaultCenter().post(name);
    }

    ResultsOutlineDataSource model;
    QWCResultsOutlineView view;
    std::vector<std::vector<std::string>> removals;
    // Declared last because it refers to the view and the model and its callback writes to
    // removals; it is therefore destroyed before all three.
    ResultsVisibleItemsCheck check { view, model,
        [this](const std::vector<std::string>& paths) { removals.push_back(paths); } };
};

QImage opaque(QColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

TEST_F(VisibleItemsCheckTest, AStaleRowWhoseFileHasGoneIsReportedOnceAfterTheDelay)
{
    testsupport::TempTree tree({ "kept.txt", "gone.txt", "unmarked.txt" });
    auto gone = row(tree.path("gone.txt"));
    auto kept = row(tree.path("kept.txt"));
    auto unmarked = row(tree.path("unmarked.txt"));
    gone->itemMayNolongerExistOnDisk = kept->itemMayNolongerExistOnDisk = true;
    std::filesystem::remove(tree.path("gone.txt"));
    // A result not marked as possibly stale is never tested.
    std::filesystem::remove(tree.path("unmarked.txt"));
    show({ gone, kept, unmarked });

    // A burst of requests leads to one check, 0.1 s after the last.
    check.scheduleVisibleItemsCheck();
    // The two steps total 0.12 s, past the first request's delay but just 0.06 s after the second
    // request, so nothing may have run yet. The further 0.05 s makes 0.11 s and lets the one check
    // through.
    mainQueue->advance(0.06);
    check.scheduleVisibleItemsCheck();
    mainQueue->advance(0.06);
    EXPECT_TRUE(removals.empty());
    mainQueue->advance(0.05);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0], std::vector<std::string> { tree.path("gone.txt") });
    // The mark is cleared whether the file was found or not, and that is what keeps a row from
    // being tested again.
    EXPECT_FALSE(gone->itemMayNolongerExistOnDisk);
    EXPECT_FALSE(kept->itemMayNolongerExistOnDisk);

    // Each row is tested once: a file deleted after its test stays.
    std::filesystem::remove(tree.path("kept.txt"));
    check.scheduleVisibleItemsCheck();
    mainQueue->advance(0.2);
    EXPECT_EQ(removals.size(), 1u);
}

TEST_F(VisibleItemsCheckTest, VisibleRowsGetIconsAndLinksTheirKindRowsBelowTheViewportNothing)
{
    testsupport::TempTree tree({ "target.png" });
    std::filesystem::create_symlink(tree.path("target.png"), tree.path("link"));
    UINodeList rows { row(tree.path("link")), row(tree.path("plain.txt")) };
    for (int index = 0; index < 200; ++index)
        rows.push_back(row("/found/other " + std::to_string(index) + ".dat"));
    show(rows);
    // Guards the premise of the test: if all 202 rows fitted in the view, the last one would be
    // checked too.
    ASSERT_LT(view.visibleRowIndexes().size(), rows.size());

    check.scheduleVisibleItemsCheck();
    mainQueue->advance(0.1);
    EXPECT_EQ(rows[0]->displayKind(), QStringLiteral("Alias"));
    EXPECT_TRUE(rows[0]->hasLoadedAdditionalDetailsFromDisk);
    // The link shows the icon of the item it points to.
    ASSERT_EQ(fileIcons->fileRequests.size(), 1u);
    // The icon is requested with the link's own path, not the target's. The single entry also
    // shows that plain.txt was not asked for as a file.
    EXPECT_EQ(fileIcons->fileRequests[0], tree.path("link"));
    EXPECT_FALSE(rows[1]->displayImage.isNull());
    EXPECT_NE(rows[1]->displayKind(), QStringLiteral("Alias"));
    // A row without label colours is served its displayImage unchanged.
    EXPECT_EQ(shownIcon(1), rows[1]->displayImage);
    EXPECT_TRUE(rows.back()->displayImage.isNull());
    EXPECT_FALSE(rows.back()->hasLoadedAdditionalDetailsFromDisk);
}

TEST_F(VisibleItemsCheckTest, EachListHasItsOwnDelayAndAListGoneRunsNothing)
{
    testsupport::TempTree tree({ "a.txt" });
    auto gone = row(tree.path("a.txt"));
    gone->itemMayNolongerExistOnDisk = true;
    std::filesystem::remove(tree.path("a.txt"));
    show({ gone });

    std::vector<std::vector<std::string>> otherRemovals;
    // Held by pointer so that it can be destroyed halfway through the test while the view and
    // model live on.
    auto other = std::make_unique<ResultsVisibleItemsCheck>(view, model,
        [&](const std::vector<std::string>& paths) { otherRemovals.push_back(paths); });
    // Requests are told apart by this key, so rescheduling under one key leaves the other list's
    // request waiting.
    EXPECT_NE(other->checkKey(), check.checkKey());
    other->scheduleVisibleItemsCheck();
    check.scheduleVisibleItemsCheck();
    // The second list's request did not cancel the first one's.
    mainQueue->advance(0.1);
    EXPECT_EQ(otherRemovals.size(), 1u);

    // The first run cleared the mark. Without setting it again, a check that wrongly ran after the
    // reset would find nothing to report and the test would pass regardless.
    gone->itemMayNolongerExistOnDisk = true;
    other->scheduleVisibleItemsCheck();
    other.reset();
    mainQueue->advance(0.1);
    EXPECT_EQ(otherRemovals.size(), 1u);
    // Its timer went with it, and its observers start no new one: only the first list's timer
    // is left waiting on the main queue.
    post(ApplicationNotifications::ApplicationDidResignActiveNotification);
    post(ApplicationNotifications::ApplicationDidBecomeActiveNotification);
    mainQueue->advance(2.0);
    EXPECT_EQ(otherRemovals.size(), 1u);
    EXPECT_TRUE(check.isAnimating());
    EXPECT_EQ(mainQueue->pendingCount(), 1u);
}

TEST(ResultsVisibleItemsCheckTint, TheColourShowsWhereTheIconIsOpaque)
{
    // One opaque white pixel and one fully transparent pixel: the first must take on the tint, the
    // second must keep alpha 0.
    QImage icon(2, 1, QImage::Format_ARGB32_Premultiplied);
    icon.setPixel(0, 0, qRgba(255, 255, 255, 255));
    icon.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage tinted = ResultsVisibleItemsCheck::tintedIcon(icon, QColor(0, 0, 255));
    EXPECT_EQ(tinted.pixel(0, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(tinted.pixel(1, 0)), 0);
}

TEST_F(VisibleItemsCheckTest, TaggedIconsCycleThroughTheirColoursOnlyWhileTheApplicationIsActive)
{
    auto twoTags = row("/found/two.txt");
    auto oneTag = row("/found/one.txt");
    auto plain = row("/found/plain.txt");
    // A plain white base makes the tinted pixel equal the label colour exactly, so colours can be
    // compared directly.
    for (const auto& node : { twoTags, oneTag, plain })
        node->displayImage = opaque(Qt::white);
    twoTags->labelColors = { Qt::red, Qt::blue };
    oneTag->labelColors = { Qt::red };
    show({ twoTags, oneTag, plain });
    const auto colourOf = [&](int row) { return QColor(shownIcon(row).pixel(8, 8)); };

    // One step per second: the two-tag row goes from index 0 (red) to 1 (blue), while the single
    // tag wraps back to 0 and stays red. The next step wraps the two-tag row to red again.
    mainQueue->advance(1.0);
    EXPECT_EQ(colourOf(0), QColor(Qt::blue));
    EXPECT_EQ(colourOf(1), QColor(Qt::red));
    EXPECT_EQ(colourOf(2), QColor(Qt::white));
    mainQueue->advance(1.0);
    EXPECT_EQ(colourOf(0), QColor(Qt::red));
    // The tint goes on what the model serves; the node's stored image stays white, so colours do
    // not build up from step to step.
    EXPECT_EQ(twoTags->displayImage.pixel(8, 8), qRgb(255, 255, 255));

    post(ApplicationNotifications::ApplicationDidResignActiveNotification);
    EXPECT_FALSE(check.isAnimating());
    // An odd number of seconds matters here: three steps would end on blue, whereas two or four
    // would return to red and hide an animation that was still running.
    mainQueue->advance(3.0);
    EXPECT_EQ(colourOf(0), QColor(Qt::red));

    // On activation the next change comes a full second later.
    mainQueue->advance(0.5);
    post(ApplicationNotifications::ApplicationDidBecomeActiveNotification);
    mainQueue->advance(0.9);
    EXPECT_EQ(colourOf(0), QColor(Qt::red));
    mainQueue->advance(0.1);
    EXPECT_EQ(colourOf(0), QColor(Qt::blue));
}

TEST_F(VisibleItemsCheckTest, AnAnimationStepRepaintsOnlyTheIconsOfVisibleTaggedRows)
{
    UINodeList rows;
    for (int index = 0; index < 200; ++index) {
        // Counting from 1000 gives the names equal length, so their text order matches their index
        // order.
        rows.push_back(row("/found/row " + std::to_string(1000 + index) + ".txt"));
        rows.back()->displayImage = opaque(Qt::white);
    }
    rows[0]->labelColors = { Qt::red };
    rows[2]->labelColors = { Qt::red, Qt::blue };
    // The last row has two tags as well, but lies below the viewport.
    rows.back()->labelColors = { Qt::red, Qt::blue };
    show(rows);
    ASSERT_LT(view.visibleRowIndexes().size(), rows.size());
    // The check of the rows that came into view is done first.
    mainQueue->advance(0.5);

    // The spy is attached after the first half second so that signals from the initial check are
    // not counted. The next half second reaches 1.0 s, when the colours step.
    QSignalSpy repaints(&model, &QAbstractItemModel::dataChanged);
    mainQueue->advance(0.5);
    std::vector<int> repainted;
    for (const QList<QVariant>& signal : repaints) {
        const QModelIndex from = signal[0].value<QModelIndex>();
        // Equal corners mean that one signal covers a single cell, not a range that would take in
        // untagged neighbours.
        EXPECT_EQ(signal[1].value<QModelIndex>(), from);
        EXPECT_EQ(from.column(), ResultsOutlineDataSource::logicalIndex(Column::name));
        EXPECT_EQ(signal[2].value<QList<int>>(), QList<int> { Qt::DecorationRole });
        repainted.push_back(from.row());
    }
    // Row 0 is repainted although its single colour stays the same; row 1 has no tags and is left
    // out.
    EXPECT_EQ(repainted, std::vector<int>({ 0, 2 }));
    EXPECT_EQ(rows[2]->currentColorIndex, 1);
    // A row outside the viewport does not advance, so it keeps its first colour.
    EXPECT_EQ(rows.back()->currentColorIndex, 0);
}
