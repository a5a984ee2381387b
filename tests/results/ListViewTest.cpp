// The self-drawn list view: flattening, geometry, height, drawing, and its keyboard and mouse
// handling, on the offscreen platform with a fake clock and main queue.
#include "Dragnet/results/ListView.h"
#include "Dragnet/results/ListViewDelegate.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/Services.h"
#include "QtPrinters.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using trawler::ListView;
using Item = ListView::Item;

namespace {

// The flags and the children are independent, so a test can build contradictory nodes, such as a
// leaf that claims to be expanded and has children.
struct Node {
    QString name;
    bool container = false;
    bool expanded = false;
    QList<std::shared_ptr<Node>> children;
    // What the node says of its children's number, when not their real number.
    std::optional<qsizetype> reportedChildren;
};
using NodePtr = std::shared_ptr<Node>;

NodePtr leaf(const QString& name)
{
    auto node = std::make_shared<Node>();
    node->name = name;
    return node;
}

NodePtr folder(const QString& name, bool open, QList<NodePtr> children = {})
{
    auto node = leaf(name);
    node->container = true;
    node->expanded = open;
    node->children = std::move(children);
    return node;
}

QList<NodePtr> leaves(int count)
{
    QList<NodePtr> nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(leaf(QStringLiteral("row %1").arg(i)));
    return nodes;
}

// A tree of named nodes that records what the view asks and tells.
class TreeDelegate final : public trawler::ListViewDelegate {
public:
    QList<NodePtr> roots;

    // Names in the order in which the view asked for them. Tests use the list to prove that hidden
    // nodes were not asked for at all.
    QStringList detailsAsked;
    QStringList typeSelectTexts;
    // An empty optional stands for a report that nothing is selected.
    QList<std::optional<Item>> selectionChanges;
    QList<std::optional<Item>> doubleClicks;
    QList<std::pair<QString, bool>> expansions;
    struct Drawn {
        QString name;
        bool selected;
        QRectF rect;
    };
    QList<Drawn> drawn;
    int hiliteAsks = 0;
    int scrolls = 0;
    // The content of every row: 100 wide at the start of its draw area, unless a test says.
    std::function<QList<QRectF>(const QString&, const QRectF&)> content
        = [](const QString&, const QRectF& area) {
              return QList<QRectF> { QRectF(area.x(), area.y(), 100, area.height()) };
          };
    // Not owned: the test that sets it keeps the menu alive.
    QMenu* menu = nullptr;

    // A null parent means the root list. Any other parent is a Node that detailsForItem handed to
    // the view earlier, which is what makes the cast valid. An index out of range gives a null
    // pointer, which name() turns into "<gone>".
    NodePtr node(qsizetype index, const ListView::Object& parent) const
    {
        const QList<NodePtr>& list = parent ? static_cast<Node*>(parent.get())->children : roots;
        return list.value(index);
    }
    QString name(const std::optional<Item>& item) const
    {
        if (!item)
            return QStringLiteral("<none>");
        const NodePtr found = node(item->index, item->parent);
        return found ? found->name : QStringLiteral("<gone>");
    }

    qsizetype numberOfRootItems(ListView&) override { return roots.size(); }
    ListView::ItemDetails detailsForItem(
        ListView&, qsizetype index, const ListView::Object& parent) override
    {
        // The node is used without a null check, so the view must ask only for indexes within the
        // count it was given.
        const NodePtr n = node(index, parent);
        detailsAsked.append(n->name);
        // The node itself is the item's object and comes back as the parent when its children are
        // asked for. The key differs from the name, so a test can tell which of the two the view
        // stored.
        return { n, n->container, n->reportedChildren.value_or(n->children.size()), n->expanded,
            QStringLiteral("key ") + n->name };
    }
    void drawItem(ListView&, qsizetype index, const ListView::Object& parent, bool selected,
        const QRectF& rect, QPainter&) override
    {
        drawn.append({ node(index, parent)->name, selected, rect });
    }
    QList<QRectF> contentHiliteRectsForItem(
        ListView&, qsizetype index, const ListView::Object& parent, const QRectF& rect) override
    {
        ++hiliteAsks;
        return content(node(index, parent)->name, rect);
    }
    QList<QRectF> hitDetectionRectsForItem(
        ListView&, qsizetype index, const ListView::Object& parent, const QRectF& rect) override
    {
        // The same rectangles serve highlighting and hit testing, so a click counts exactly where
        // a highlight would be drawn. These calls are not added to hiliteAsks.
        return content(node(index, parent)->name, rect);
    }
    void setItemExpanded(
        ListView&, qsizetype index, const ListView::Object& parent, bool expanded) override
    {
        // The node's own flag changes too, so the next rebuild sees the new state. A leaf may be
        // marked expanded this way, but it stays a non-container and gets no child rows.
        const NodePtr n = node(index, parent);
        expansions.append({ n->name, expanded });
        n->expanded = expanded;
    }
    std::optional<Item> itemMatchingTypeSelect(
        ListView&, const QString& text, const QList<Item>& items) override
    {
        typeSelectTexts.append(text);
        // The first match in the order of the given items wins, and the comparison is
        // case-sensitive.
        for (const Item& item : items) {
            if (name(item).startsWith(text))
                return item;
        }
        return std::nullopt;
    }
    void listSelectionDidChange(ListView&, const std::optional<Item>& item) override
    {
        selectionChanges.append(item);
    }
    void itemDoubleClicked(ListView&, const std::optional<Item>& item) override
    {
        doubleClicks.append(item);
    }
    void listViewDidScroll(ListView&) override { ++scrolls; }
    QMenu* menuForSelection(ListView&, const std::optional<Item>&) override { return menu; }
};

class ListViewTest : public ::testing::Test {
protected:
    ListViewTest()
        : clock(std::make_shared<testsupport::FakeClock>())
        , mainQueue(std::make_shared<testsupport::FakeMainQueue>(clock))
        , scoped(testsupport::fakeServices(clock, mainQueue))
        , view(new ListView)
        , tree(std::make_shared<TreeDelegate>())
    {
        // Log lines go into a list that tests compare whole, so an unexpected extra line fails
        // them as well.
        view->systemLog = [this](const QString& line) { log.append(line); };
        view->resize(300, 0);
        area.setFrameShape(QFrame::NoFrame);
        // Without visible bars the rows keep the full 300 pixels of width. The vertical bar can
        // still be moved and read by the scrolling tests.
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area owns the view from here on and deletes it, hence the plain pointer.
        area.setWidget(view);
        area.resize(300, 200);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
        // The pointer rests inside the window unless a test moves it out.
        QCursor::setPos(area.mapToGlobal(QPoint(150, 100)));
        // The delegate is set last, so nothing the window's setup triggers in the view reaches the
        // tree's records.
        view->delegate = tree;
    }

    void fill(QList<NodePtr> roots)
    {
        // Changing the roots alone does not alter the view's rows; the rebuild flattens the new
        // tree into rowDetails.
        tree->roots = std::move(roots);
        view->rebuildCaches();
    }
    QStringList names(const QList<Item>& items) const
    {
        QStringList result;
        for (const Item& item : items)
            result.append(tree->name(item));
        return result;
    }
    // The names come in the order the view stores them, which need not be row order: a Shift band
    // below leaves "c" before "b".
    QStringList selected() const { return names(view->selectedRows); }
    // Only rows that are showing can be found, so an item in a closed folder counts as missing.
    // The failure is recorded without stopping the test, and the caller goes on with an empty
    // item.
    Item itemNamed(const QString& name) const
    {
        for (const ListView::RowDetails& row : std::as_const(view->rowDetails)) {
            if (tree->name(row.item) == name)
                return row.item;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    // The middle of a row's content, and a point right of it on empty space.
    static QPoint content(int row) { return { 60, row * 20 + 10 }; }
    // At level 0 the content runs from x = 23 to 123, so 60 lies inside it and 250 outside. Rows
    // are 20 high, which puts the middle of row 1 at y = 30.
    static QPoint emptySpace(int row) { return { 250, row * 20 + 10 }; }

    // Members are built in this order: the clock before the queue that runs on it, and both before
    // the services, which must be in place when the view is made.
    std::shared_ptr<testsupport::FakeClock> clock;
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue;
    platform::ScopedServices scoped;
    QScrollArea area;
    ListView* view;
    std::shared_ptr<TreeDelegate> tree;
    QStringList log;
};

// Model and geometry.

TEST_F(ListViewTest, FlattensOpenContainersAndSkipsTheChildrenOfClosedOnesAndOfLeaves)
{
    const NodePtr open = folder("open", true, { leaf("x"), leaf("y") });
    // Expanded and with a child, but not a container: the container flag alone must decide that
    // the child is left out.
    NodePtr notAContainer = leaf("marked open");
    notAContainer->expanded = true;
    notAContainer->children = { leaf("never asked") };
    fill({ open, leaf("leaf"), folder("closed", false, { leaf("hidden") }), notAContainer });

    struct Expected {
        QString name;
        int level;
        qsizetype index;
        const Node* parent;
        bool container;
        bool expanded;
    };
    // The index counts among siblings, not rows. "leaf" is in row 3 but has index 1, because x and
    // y belong to "open".
    const QList<Expected> expected {
        { "open", 0, 0, nullptr, true, true },
        { "x", 1, 0, open.get(), false, false },
        { "y", 1, 1, open.get(), false, false },
        { "leaf", 0, 1, nullptr, false, false },
        { "closed", 0, 2, nullptr, true, false },
        { "marked open", 0, 3, nullptr, false, false },
    };
    ASSERT_EQ(view->rowDetails.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const ListView::RowDetails& row = view->rowDetails[i];
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(row.rowNumber, i);
        EXPECT_EQ(tree->name(row.item), expected[i].name);
        EXPECT_EQ(row.indentationLevel, expected[i].level);
        EXPECT_EQ(row.item.index, expected[i].index);
        EXPECT_EQ(row.item.parent.get(), expected[i].parent);
        EXPECT_EQ(row.isContainer, expected[i].container);
        EXPECT_EQ(row.isExpanded, expected[i].expanded);
        EXPECT_EQ(row.key, "key " + expected[i].name);
    }
    EXPECT_FALSE(tree->detailsAsked.contains("hidden"));
    EXPECT_FALSE(tree->detailsAsked.contains("never asked"));
    EXPECT_EQ(view->indexOfItemInRowDetails(itemNamed("y")), 2);
    // An item that has no row gives an empty answer and not a number such as -1.
    EXPECT_EQ(view->indexOfItemInRowDetails(Item { nullptr, 9 }), std::nullopt);
}

TEST_F(ListViewTest, ANegativeChildCountOrAMissingDelegateGivesNoRows)
{
    NodePtr broken = folder("broken", true, { leaf("x") });
    // The folder keeps its own row. Its real child does not appear, since the reported number is
    // what counts.
    broken->reportedChildren = -3;
    fill({ broken });
    ASSERT_EQ(view->rowDetails.size(), 1);

    view->delegate = nullptr;
    view->rebuildCaches();
    EXPECT_TRUE(view->rowDetails.isEmpty());
    EXPECT_EQ(log, QStringList { "ListView: You must provide a delegate!" });
}

TEST_F(ListViewTest, RowThreeAtLevelTwoHasItsRectangles)
{
    fill({ folder("a", true, { folder("b", true, { leaf("c"), leaf("d") }) }) });
    ASSERT_EQ(view->rowDetails.size(), 4);
    const ListView::RowDetails& row = view->rowDetails[3];
    ASSERT_EQ(row.indentationLevel, 2);
    // Row 3 starts at 3 * 20 = 60, and level 2 shifts by 2 * 15 = 30, so the draw area moves from
    // 23 to 53. The triangle does not shift: its frame starts at x = 10 here, as it does for the
    // level 0 rows in the mouse tests. The widths stay 300, so a shifted rectangle reaches past
    // the view's right edge.
    const ListView::Geometry& frames = *row.frames;
    EXPECT_EQ(frames.rowRect, QRectF(0, 60, 300, 20));
    EXPECT_EQ(frames.levelOffsetRowRect, QRectF(30, 60, 300, 20));
    EXPECT_EQ(frames.disclosureTriangleOffset, QRectF(8, 60, 300, 20));
    EXPECT_EQ(frames.disclosureTriangleFrame, QRectF(10, 65, 10, 10));
    EXPECT_EQ(frames.delegateDrawArea, QRectF(53, 60, 300, 20));
}

TEST_F(ListViewTest, HeightFollowsTheRowsOrFillsTheScrollArea)
{
    // 19 rows are 19 * 20 = 380 high. A scroll area higher than that gives the view its own height
    // less 20, so 500 leads to 480. At 380 it is no longer higher, and the rows decide.
    const struct {
        int rows;
        int scrollHeight;
        int expected;
    } cases[] = { { 19, 500, 480 }, { 19, 390, 370 }, { 19, 380, 380 }, { 0, 300, 280 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scrollHeight);
        // The resize comes first so that the rebuild in fill() already meets the new scroll area
        // height.
        area.resize(300, c.scrollHeight);
        fill(leaves(c.rows));
        EXPECT_EQ(view->height(), c.expected);
        EXPECT_EQ(view->width(), 300);
    }
    // The last case left the tree without rows. With no scroll area to fill either, the height is
    // 0.
    ListView alone;
    alone.systemLog = [](const QString&) {};
    alone.delegate = tree;
    alone.rebuildCaches();
    EXPECT_EQ(alone.height(), 0);
}

TEST_F(ListViewTest, RowIndexesCoverTheRectangleWithAMarginWithinTheRows)
{
    // The first row is y / 20, not below 0, and the numbers fit a last of first + height / 20 + 2,
    // not above the row count. For y = 45 and height 50 that is 2 and 2 + 2 + 2 = 6. The last row
    // is exclusive, and a first beyond it means an empty range.
    const struct {
        int rows;
        QRectF rect;
        qsizetype first;
        qsizetype last;
    } cases[] = {
        { 100, QRectF(0, 45, 100, 50), 2, 6 }, { 100, QRectF(0, -30, 100, 50), 0, 4 },
        { 3, QRectF(0, 45, 100, 50), 2, 3 }, { 3, QRectF(0, 0, 100, 1000), 0, 3 },
        { 3, QRectF(0, 100, 100, 50), 5, 3 }, // below the rows: none to visit
    };
    for (const auto& c : cases) {
        fill(leaves(c.rows));
        const ListView::RowRange range = view->rowIndexes(c.rect);
        EXPECT_EQ(range.first, c.first) << c.rows << " rows, y " << c.rect.y();
        EXPECT_EQ(range.last, c.last) << c.rows << " rows, y " << c.rect.y();
    }
}

// Drawing.

TEST_F(ListViewTest, SelectedRowsAreHighlightedWhereTheDelegateSaysAndDrawnAsSelected)
{
    // "b" answers with no rectangle at all, which must remain different from a highlight across
    // the whole row.
    tree->content = [](const QString& name, const QRectF& area) {
        return name == "b" ? QList<QRectF> {}
                           : QList<QRectF> { QRectF(area.x(), area.y(), 100, 20) };
    };
    fill({ leaf("a"), leaf("b"), leaf("c") });
    view->selectedRows = { itemNamed("a"), itemNamed("b") };

    const QImage picture = view->grab().toImage();
    const QColor selection(9, 81, 208);
    EXPECT_EQ(picture.pixelColor(60, 10), selection);
    EXPECT_EQ(picture.pixelColor(200, 10), view->palette().color(QPalette::Base)); // outside
    EXPECT_NE(picture.pixelColor(60, 30), selection); // an empty answer: no highlight
    // One grab draws each of the three rows once. "b" is still passed as selected further down
    // although it has no highlight, so the delegate can style its text.
    ASSERT_EQ(tree->drawn.size(), 3);
    EXPECT_EQ(tree->drawn[0].name, "a");
    EXPECT_TRUE(tree->drawn[0].selected);
    EXPECT_EQ(tree->drawn[0].rect, QRectF(23, 0, 300, 20));
    EXPECT_TRUE(tree->drawn[1].selected);
    EXPECT_FALSE(tree->drawn[2].selected);

    // The highlight rectangles are asked once per row until the rows are rebuilt.
    EXPECT_EQ(tree->hiliteAsks, 2);
    view->grab();
    EXPECT_EQ(tree->hiliteAsks, 2);
    // The rebuild drops the remembered rectangles, and the two selected rows are asked again: 2 +
    // 2 = 4. The unselected "c" adds nothing.
    view->rebuildCaches();
    view->grab();
    EXPECT_EQ(tree->hiliteAsks, 4);

    // The rows of the last rebuild are still there, so it is the drawing that meets the missing
    // delegate. It logs one line for the whole paint, not one for each row.
    view->delegate = nullptr;
    tree->drawn.clear();
    view->grab();
    EXPECT_EQ(log, QStringList { "ListView: You must provide a delegate!" });
}

// Keyboard.

TEST_F(ListViewTest, ArrowKeysMoveAndExtendTheSelection)
{
    const auto up = Qt::Key_Up;
    const auto down = Qt::Key_Down;
    // Each step gives the selection expected after its key. Up with nothing selected starts at the
    // last row. The arrow that first extended the selection decides which end moves: after
    // Shift-Down growth, Shift-Up takes rows off the bottom, and after Shift-Up growth, Shift-Down
    // takes them off the top. Neither direction goes below one row or past the ends.
    const struct Step {
        Qt::Key key;
        bool shift;
        QStringList selection;
    } plain[] = { { down, false, { "a" } }, { down, false, { "b" } }, { up, false, { "a" } },
        { up, false, { "a" } } },
      upFromNothing[]
        = { { up, false, { "c" } }, { up, true, { "b", "c" } }, { down, true, { "c" } } },
      shifted[] = { { down, false, { "a" } }, { down, true, { "a", "b" } },
          { down, true, { "a", "b", "c" } }, { down, true, { "a", "b", "c" } },
          { up, true, { "a", "b" } }, { up, true, { "a" } }, { up, true, { "a" } },
          { down, true, { "a", "b" } } };
    const struct {
        const char* name;
        const Step* begin;
        const Step* end;
    } scripts[] = { { "plain", std::begin(plain), std::end(plain) },
        { "up from nothing", std::begin(upFromNothing), std::end(upFromNothing) },
        { "shifted", std::begin(shifted), std::end(shifted) } };

    for (const auto& script : scripts) {
        fill({ leaf("a"), leaf("b"), leaf("c") });
        // The selection and the remembered arrow direction outlast a script, and either would
        // change what the next script's first keys do.
        view->selectedRows.clear();
        view->lastSelection = ListView::SelectionCreationType::none;
        tree->selectionChanges.clear();
        int number = 0;
        for (const Step* step = script.begin; step != script.end; ++step) {
            SCOPED_TRACE(std::string(script.name) + " step " + std::to_string(++number));
            QTest::keyClick(view, step->key, step->shift ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_EQ(selected(), step->selection);
            // Told after every step, even one that changed nothing.
            ASSERT_EQ(tree->selectionChanges.size(), number);
            // The item reported is the top row of the selection, not the row just added: extending
            // "a" to "b" still reports "a".
            EXPECT_EQ(tree->name(tree->selectionChanges.last()), step->selection.first());
        }
    }
    // With one row left, Shift-Down turned the direction back downward.
    EXPECT_EQ(view->lastSelection, ListView::SelectionCreationType::downArrow);
}

TEST_F(ListViewTest, TypeSelectExtendsTheTextForOneSecondFromItsFirstKey)
{
    fill({ leaf("apple"), leaf("abacus"), leaf("cherry"), leaf("cd") });
    // A value that typing should not touch, so that the check at the end can prove it was left
    // alone.
    view->lastSelection = ListView::SelectionCreationType::upArrow;

    QTest::keyClick(view, 'a');
    // "b" comes 0.6 s after "a" and joins it as "ab". "c" comes only 0.6 s after "b" but 1.2 s
    // after "a", so it begins a new text. A limit counted from the latest key would have given
    // "abc".
    clock->advance(0.6);
    QTest::keyClick(view, 'b');
    EXPECT_EQ(selected(), QStringList { "abacus" });
    clock->advance(0.6); // 1.2 s after the sequence began
    QTest::keyClick(view, 'c');
    // The capital reaches the delegate in lower case: the text asked for is "cd".
    QTest::keyClick(view, 'D');
    // The elapsed time is now negative. It must not pass as less than a second, or "z" would be
    // added to "cd".
    clock->setWallTime(clock->wallTime() - 5); // the wall clock went back
    QTest::keyClick(view, 'z');

    EXPECT_EQ(tree->typeSelectTexts, (QStringList { "a", "ab", "c", "cd", "z" }));
    EXPECT_EQ(selected(), QStringList { "cd" }); // no match leaves the selection
    EXPECT_EQ(view->lastSelection, ListView::SelectionCreationType::upArrow);
    // Selecting by typing does not notify the delegate, unlike the arrow keys, which do so after
    // each step.
    EXPECT_TRUE(tree->selectionChanges.isEmpty());
}

TEST_F(ListViewTest, LeftAndRightArrowsCloseAndOpenTheSelectedRows)
{
    fill({ folder("f", false, { leaf("x"), leaf("y") }), leaf("l") });
    view->selectedRows = { itemNamed("f") };
    // Holding the old geometry keeps its memory in use, so a rebuilt one cannot land on the same
    // address and look unchanged.
    const std::shared_ptr<ListView::Geometry> before = view->rowDetails[0].frames;
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_TRUE(tree->expansions.isEmpty());
    EXPECT_NE(view->rowDetails[0].frames, before); // rebuilt all the same

    // Opening "f" adds its two children to the two rows there were, giving 4.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->rowDetails.size(), 4);
    view->selectedRows = { itemNamed("l") };
    QTest::keyClick(view, Qt::Key_Right); // a leaf is asked too
    using Expansion = std::pair<QString, bool>;
    EXPECT_EQ(tree->expansions, (QList<Expansion> { { "f", true }, { "l", true } }));

    // An item that matches no row stops the run before the items after it.
    view->selectedRows = { Item { nullptr, 42 }, itemNamed("f") };
    // Index 42 matches no row, so "f" behind it is not closed: the record stays at two entries and
    // all four rows remain.
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(tree->expansions.size(), 2);
    EXPECT_EQ(view->rowDetails.size(), 4);
}

// Mouse.

TEST_F(ListViewTest, ATrianglePressTogglesOnlyWhenReleasedInsideAndDarkensWhileInside)
{
    fill({ folder("f", false, { leaf("x"), leaf("y") }), folder("g", false) });
    const QPoint triangle(15, 10);
    const QRect fFrame(10, 5, 10, 10);
    const QRect gFrame(10, 25, 10, 10);
    // Sums over the frame how far each colour channel is from full. White counts 0, and a larger
    // sum means a darker triangle.
    const auto darkness = [](const QImage& picture, const QRect& frame) {
        int sum = 0;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x)
                sum += 3 * 255 - qRed(picture.pixel(x, y)) - qGreen(picture.pixel(x, y))
                    - qBlue(picture.pixel(x, y));
        return sum;
    };
    const QImage idle = view->grab().toImage();
    ASSERT_GT(darkness(idle, fFrame), 0); // a triangle is drawn

    QTest::mousePress(view, Qt::LeftButton, {}, triangle);
    // Grabbed between press and release, the picture shows the pressed state, which must reach the
    // pressed row's triangle and no other.
    const QImage pressed = view->grab().toImage();
    EXPECT_GT(darkness(pressed, fFrame), darkness(idle, fFrame));
    EXPECT_EQ(darkness(pressed, gFrame), darkness(idle, gFrame));
    // Releasing away from the triangle cancels the press: nothing is toggled, and the triangle
    // returns to its idle shade.
    QTest::mouseMove(view, QPoint(100, 10));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(tree->expansions.isEmpty());
    EXPECT_EQ(view->rowDetails.size(), 2);
    EXPECT_EQ(darkness(view->grab().toImage(), fFrame), darkness(idle, fFrame));

    QTest::mousePress(view, Qt::LeftButton, {}, triangle);
    QTest::mouseMove(view, QPoint(100, 10));
    // Back inside the frame before the release, so leaving it for a while does not cancel the
    // press. It toggles once, and "f", "x", "y" and "g" make 4 rows.
    QTest::mouseMove(view, QPoint(16, 11));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(16, 11));
    using Expansion = std::pair<QString, bool>;
    EXPECT_EQ(tree->expansions, (QList<Expansion> { { "f", true } }));
    EXPECT_EQ(view->rowDetails.size(), 4);
}

TEST_F(ListViewTest, ClicksSelectTheRowUnderTheirContentAndEmptySpaceClearsTheSelection)
{
    fill({ leaf("a"), leaf("b"), leaf("c") });
    QTest::mousePress(view, Qt::LeftButton, {}, content(1));
    // The selection changes on the press already; no release has been sent yet.
    EXPECT_EQ(selected(), QStringList { "b" });
    EXPECT_EQ(log, QStringList { "Drag" }); // the drag step that follows every click
    QTest::mouseMove(view, content(2));
    EXPECT_EQ(log, (QStringList { "Drag", "Drag" }));
    QTest::mouseRelease(view, Qt::LeftButton, {}, content(2));
    EXPECT_EQ(selected(), QStringList { "b" }); // rows are not dragged
    // Press, move and release together give one notification, since neither the move nor the
    // release changes the selection.
    ASSERT_EQ(tree->selectionChanges.size(), 1);
    EXPECT_EQ(tree->name(tree->selectionChanges[0]), "b");

    // Right of the content, outside its hit rectangle, is empty space.
    QTest::mouseClick(view, Qt::LeftButton, {}, emptySpace(1));
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(tree->name(tree->selectionChanges.last()), "<none>");
}

TEST_F(ListViewTest, ADoubleClickReportsTheRowItSelectedOrNoneOnEmptySpace)
{
    fill({ leaf("a"), leaf("b"), leaf("c") });
    for (const QPoint& p : { content(1), emptySpace(2) }) {
        // A double click arrives as press, release, double click, release.
        QTest::mouseClick(view, Qt::LeftButton, {}, p);
        QTest::mouseDClick(view, Qt::LeftButton, {}, p);
        QTest::mouseRelease(view, Qt::LeftButton, {}, p);
    }
    ASSERT_EQ(tree->doubleClicks.size(), 2);
    EXPECT_EQ(tree->name(tree->doubleClicks[0]), "b");
    // The first click on the empty space already cleared the selection, so the double click
    // reports no item.
    EXPECT_EQ(tree->doubleClicks[1], std::nullopt);
}

TEST_F(ListViewTest, AShiftBandInvertsTheRowsItTouchesAgainstTheSelectionBefore)
{
    fill({ leaf("a"), leaf("b"), leaf("c"), leaf("d") });
    view->selectedRows = { itemNamed("b") };
    // QTest::mouseMove takes no modifier keys, so the event is sent in this form to keep Shift
    // held during the band.
    const auto shiftMove = [this](QPoint p) {
        QTest::mouseEvent(QTest::MouseMove, view, Qt::NoButton, Qt::ShiftModifier, p);
    };
    // With Shift held, a press on empty space keeps the selection; a plain press would clear it.
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, emptySpace(2));
    EXPECT_EQ(selected(), QStringList { "b" });
    // The band runs from y = 50 up to 30 and touches row 1 (20 to 40) and row 2 (40 to 60). "b"
    // was selected before and drops out, "c" was not and comes in.
    shiftMove(QPoint(50, 30)); // the band covers b and c
    EXPECT_EQ(selected(), QStringList { "c" });
    // From 45 to 50 the band touches row 2 alone. "b" returns because each move starts from the
    // selection before the press, not from the last step's result.
    shiftMove(QPoint(50, 45)); // back off b
    EXPECT_EQ(selected(), (QStringList { "c", "b" }));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 45));

    // Without Shift the band leaves exactly the rows it touches selected.
    QTest::mousePress(view, Qt::LeftButton, {}, emptySpace(0));
    // The band from y = 10 to 30 covers rows 0 and 1, and the "c" left from the Shift band is
    // gone.
    QTest::mouseMove(view, QPoint(50, 30));
    EXPECT_EQ(selected(), (QStringList { "a", "b" }));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 30));
}

TEST_F(ListViewTest, ABandHeldBelowTheWindowScrollsEveryTenthOfASecondUntilMouseUp)
{
    fill(leaves(30)); // 600 high in a window 200 high: rows 0 to 9 visible
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const QPoint belowWindow(50, 200 + 45);
    QTest::mousePress(view, Qt::LeftButton, {}, emptySpace(0));
    // The global pointer is moved along with the event, so both tell the same position below the
    // window.
    QCursor::setPos(area.mapToGlobal(belowWindow));
    QTest::mouseMove(view, view->mapFrom(&area, belowWindow));
    // Rows 0 to 11 are in reach (last = 12); 45 below the window is two rows more: row 14,
    // whose bottom at 300 comes to the window's bottom.
    EXPECT_EQ(bar->value(), 100);
    // The selection ends at the rows in reach: row 14 was scrolled into view but is not selected
    // yet.
    EXPECT_EQ(view->selectedRows.size(), 12);
    EXPECT_GT(tree->scrolls, 0);

    // With the top at 100 the first row is 5 and last is 17. Two rows more give row 19, whose
    // bottom at 400 less the window's 200 makes the new value 200.
    mainQueue->advance(0.1); // rows 5 to 16 now: row 19 comes into view
    EXPECT_EQ(bar->value(), 200);
    EXPECT_EQ(selected().last(), "row 16");

    QTest::mouseRelease(view, Qt::LeftButton, {}, view->mapFrom(&area, belowWindow));
    // A full second would allow ten more steps. The unchanged value and the empty queue show that
    // no further step was left scheduled.
    mainQueue->advance(1.0);
    EXPECT_EQ(bar->value(), 200);
    EXPECT_EQ(mainQueue->pendingCount(), 0u);

    // A window hidden mid-band sends no release; the autoscroll stops all the same.
    bar->setValue(0);
    QTest::mousePress(view, Qt::LeftButton, {}, emptySpace(0));
    QTest::mouseMove(view, view->mapFrom(&area, belowWindow));
    EXPECT_EQ(bar->value(), 100);
    // Hiding alone has to end the repetition; otherwise the second that follows would move the bar
    // on from 100.
    area.hide();
    mainQueue->advance(1.0);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(mainQueue->pendingCount(), 0u);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(0, 0)); // the test's own button state
}

TEST_F(ListViewTest, TheDelegateHearsOfScrollingOfItsOwnScrollAreaOnly)
{
    fill(leaves(30));
    QScrollArea other;
    auto* tall = new QWidget;
    tall->resize(300, 1000);
    other.setWidget(tall);
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // A scroll area that does not hold the view moves here, and the count must stay at zero.
    other.verticalScrollBar()->setValue(300);
    EXPECT_EQ(tree->scrolls, 0);
    area.verticalScrollBar()->setValue(40);
    EXPECT_EQ(tree->scrolls, 1);
}

TEST_F(ListViewTest, AContextClickSelectsLikeAClickAndShowsTheDelegatesMenu)
{
    fill({ leaf("a"), leaf("b"), leaf("c") });
    // Declared in the test and lent to the delegate, so the menu lives as long as the calls that
    // show it.
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    tree->menu = &menu;
    // Asking for the menu selects the row under the point but does not show anything yet.
    EXPECT_EQ(view->menuFor(content(2), {}), &menu);
    EXPECT_EQ(selected(), QStringList { "c" });

    QContextMenuEvent event(QContextMenuEvent::Mouse, content(0), view->mapToGlobal(content(0)));
    QCoreApplication::sendEvent(view, &event);
    EXPECT_EQ(selected(), QStringList { "a" });
    // sendEvent has returned with the menu still open, so showing it does not block until the user
    // picks an entry.
    EXPECT_TRUE(menu.isVisible());
    menu.close();
}

TEST_F(ListViewTest, AContextClickOnATriangleLeavesItUnpressed)
{
    fill({ folder("f", false, { leaf("x") }) });
    const QImage idle = view->grab().toImage();
    // No left-button release follows the right button's press that began the triangle press.
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, QPoint(15, 10), view->mapToGlobal(QPoint(15, 10)));
    QCoreApplication::sendEvent(view, &event);
    // If the press had stuck, the triangle would be drawn darker than in the idle picture. The row
    // count matters as well: an opened folder would show "x".
    EXPECT_EQ(view->grab().toImage(), idle);
    EXPECT_TRUE(tree->expansions.isEmpty());
}

} // namespace
