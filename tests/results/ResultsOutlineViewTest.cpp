// The outline of results as a Qt tree: the model's rows and folder entries, the cells, the date
// texts by width, the header cells, and the view's keys, right clicks and drags.
#include "Dragnet/language/DateEnvironment.h"
#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/ResultsCellDelegate.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsTableViewHeader.h"
#include "QtPrinters.h"
#include "RecordingContentController.h"
#include "ResultsListFixture.h"
#include "TempTree.h"

#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <filesystem>

using namespace trawler;

namespace {

// Puts the real view, header, model and delegate together and lets a recorder stand behind the
// content controller. Keys are sent to the view and show up as counts in the recorder; the rows go
// in through the model, and the tests read them back through its indexes.
class ResultsOutlineViewTest : public testsupport::ResultsListFixture {
protected:
    void SetUp() override
    {
        ResultsListFixture::SetUp();
        view.setHeader(header);
        view.setModel(&model);
        // A view does not own its item delegate, so the delegate gets the view as parent to be
        // deleted with it.
        view.setItemDelegate(new ResultsCellDelegate(&view));
        view.windowContentController = &contentController;
        // Gives the model the order for the entries of an expanded folder; the default state lists
        // a.txt before b.txt.
        model.childrenSortState = [] { return SortState {}; };
        view.resize(700, 400);
    }

    void show(std::vector<std::shared_ptr<UINode>> rows)
    {
        model.setDisplayContent(std::move(rows));
    }
    // Turns a column into the model's logical index. With a folder's index as parent, the row
    // counts among that folder's entries.
    QModelIndex at(int row, Column column = Column::name, const QModelIndex& parent = {})
    {
        return model.index(row, ResultsOutlineDataSource::logicalIndex(column), parent);
    }

    ResultsOutlineDataSource model;
    QWCResultsOutlineView view;
    ResultsTableViewHeader* header = new ResultsTableViewHeader;
    testsupport::RecordingContentController recorder;
    WeakContentController contentController { &recorder };
};

// Seconds since 1970 of a time in the test's zone.
double berlin(int year, int month, int day, int hour, int minute)
{
    // The zone is named, so the result does not depend on the machine's own. For example, 12:00 on
    // 15 March 2024 is winter time and gives 11:00 UTC, while 9:41 on 4 July 2023 is summer time
    // and gives 7:41 UTC.
    return double(QDateTime(
        QDate(year, month, day), QTime(hour, minute), QTimeZone(QByteArrayLiteral("Europe/Berlin")))
                      .toSecsSinceEpoch());
}

// Draws one header cell into an image of its own. The widget is never shown; it only brings the
// palette to the cell.
QImage drawn(const TableHeaderCellWithDot& cell, const QPalette& palette, QSize size = { 120, 24 })
{
    QWidget header;
    header.setPalette(palette);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined contents. Starting from transparent lets a test tell a painted
    // pixel from an untouched one by its alpha.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(QPointF(0, 0), size), header);
    painter.end();
    return image;
}

QPalette palette(QColor window, QColor text)
{
    QPalette made;
    made.setColor(QPalette::Window, window);
    made.setColor(QPalette::WindowText, text);
    return made;
}

// Any alpha above zero counts, even the faint edge of a smoothed line. The area must lie within
// the image; bottom() and right() of a QRect are its last pixels, hence the inclusive loops.
bool anyOpaque(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

TEST(ResultsDateCell, TheWidthPicksHowMuchOfTheDateShows)
{
    using Style = DateFormatterStyle;
    // The widths stand in pairs around each limit. The limit itself belongs to the narrower form:
    // 251 shows the full date, 250 the medium one; 101 still has room for the time, 100 shows the
    // date alone.
    const std::tuple<double, Style, Style> cases[] = {
        { 251, Style::fullStyle, Style::shortStyle },
        { 250, Style::mediumStyle, Style::shortStyle },
        { 151, Style::mediumStyle, Style::shortStyle },
        { 150, Style::shortStyle, Style::shortStyle },
        { 101, Style::shortStyle, Style::shortStyle },
        { 100, Style::shortStyle, Style::noStyle },
    };
    // The fake clock holds the present at one moment, so no text depends on the day the test runs.
    auto clock = std::make_shared<testsupport::FakeClock>(berlin(2024, 3, 15, 12, 0));
    platform::ScopedServices scoped { testsupport::fakeServices(
        clock, std::make_shared<testsupport::FakeMainQueue>(clock)) };
    // Language and zone are set for this scope, since both shape the formatted text.
    ScopedDateEnvironment english { { "en_US", QStringLiteral("Europe/Berlin") } };
    const auto date = std::int64_t(berlin(2023, 7, 4, 9, 41));
    for (const auto& [width, dateStyle, timeStyle] : cases) {
        EXPECT_EQ(ResultsDateCell::stylesForWidth(width), std::pair(dateStyle, timeStyle)) << width;
        // A new cell for each width, so no text kept from the previous width can be returned.
        ResultsDateCell cell;
        EXPECT_EQ(cell.text(date, width),
            QWCDateFormatter(dateStyle, timeStyle).dateToString(double(date)))
            << width;
    }
}

TEST(ResultsDateCell, FormatsOncePerWidthAndAgainAfterAResize)
{
    ResultsDateCell cell;
    // No language is set here, so the test compares texts only with each other. At 300 the full
    // date and the time show, at 90 just the short date, so the two must differ.
    const QString wide = cell.text(1'700'000'000, 300);
    EXPECT_EQ(cell.text(1'700'000'000, 300), wide);
    // The second call had the same date and width and was answered with the kept text.
    EXPECT_EQ(cell.formattedCount, 1);
    EXPECT_EQ(cell.lastDrawWidth, 300);

    const QString narrow = cell.text(1'700'000'000, 90);
    // The new width makes the kept text useless, and it is formatted once more.
    EXPECT_EQ(cell.formattedCount, 2);
    EXPECT_NE(narrow, wide);
    EXPECT_EQ(cell.lastDrawWidth, 90);
}

TEST(TableHeaderCellWithDot, LightAndDarkBackgroundsFollowThePalette)
{
    const TableHeaderCellWithDot cell(QStringLiteral("Name"));
    const QPalette light = palette(QColor(239, 239, 239), Qt::black);
    const QPalette dark = palette(QColor(40, 40, 40), QColor(230, 230, 230));
    // The two drawings below follow different rules, so it must be certain first which palette
    // counts as dark.
    ASSERT_FALSE(TableHeaderCellWithDot::isDark(light));
    ASSERT_TRUE(TableHeaderCellWithDot::isDark(dark));

    // Light: a 236 grey field, the separator on the right edge, lines at top and bottom.
    const QImage lightImage = drawn(cell, light);
    // The image is 120 by 24, so column 119 is the right edge and row 23 the bottom. Column 100 is
    // used for the field and the lines because the short title does not reach it.
    EXPECT_EQ(lightImage.pixel(100, 12), qRgb(236, 236, 236));
    EXPECT_EQ(lightImage.pixel(119, 12), qRgb(207, 207, 207));
    EXPECT_EQ(lightImage.pixel(100, 23), qRgb(177, 177, 177));
    EXPECT_EQ(lightImage.pixel(100, 0), qRgb(187, 187, 187));

    // Dark: the field stays clear; the separator stands 5.5 in from the right edge.
    const QImage darkImage = drawn(cell, dark);
    EXPECT_EQ(qAlpha(darkImage.pixel(100, 12)), 0);
    EXPECT_EQ(qAlpha(darkImage.pixel(119, 12)), 0);
    // 120 less 5.5 is 114.5, the middle of pixel column 114.
    EXPECT_NE(qAlpha(darkImage.pixel(114, 12)), 0);
    EXPECT_NE(qAlpha(darkImage.pixel(100, 23)), 0);
}

TEST(TableHeaderCellWithDot, OnlyTheSortColumnShowsItsArrow)
{
    // A dark header leaves its field clear, so any paint inside the arrow's rectangle is the
    // arrow. On a light one the grey field would fill it in either case.
    const QPalette dark = palette(QColor(40, 40, 40), QColor(230, 230, 230));
    // Without a title no text can stray into the rectangle either.
    TableHeaderCellWithDot cell;
    const QRect arrow = TableHeaderCellWithDot::arrowRect(
        TableHeaderCellWithDot::interiorFrame(QRectF(0, 0, 120, 24)))
                            .toAlignedRect();
    // 20 in from the interior's right end, 8 down for a header at the top, one and a half size.
    EXPECT_EQ(arrow.topLeft(), QPoint(120 - 20, 8));
    EXPECT_FALSE(anyOpaque(drawn(cell, dark), arrow));

    cell.shouldDrawSortIndicator = true;
    const QImage down = drawn(cell, dark);
    EXPECT_TRUE(anyOpaque(down, arrow));
    cell.assending = true;
    const QImage up = drawn(cell, dark);
    EXPECT_TRUE(anyOpaque(up, arrow));
    // Only the arrow's own area is compared, so the difference must lie in the arrow and not
    // elsewhere in the cell.
    EXPECT_NE(up.copy(arrow), down.copy(arrow));
    // Drawing leaves the title as it was.
    EXPECT_EQ(cell.title, QString());
}

TEST_F(ResultsOutlineViewTest, TheSortArrowSitsInTheMiddleOfTheHeader)
{
    show(rows({ "a.txt" }));
    view.show();
    // The height comes from the header as the view lays it out, not from the fixed 24 of the
    // drawing tests, because the arrow's place depends on it. The width of 120 has no bearing on
    // the vertical position.
    const int height = header->height();
    const QRectF arrow = TableHeaderCellWithDot::arrowRect(
        TableHeaderCellWithDot::interiorFrame(QRectF(0, 0, 120, height)));
    // Not on the bottom line: as far from it as from the top.
    EXPECT_LE(arrow.bottom(), height - 4);
    // One pixel of tolerance leaves room for an odd height, whose middle falls on a half.
    EXPECT_NEAR(arrow.center().y(), height / 2.0, 1.0);
}

TEST_F(ResultsOutlineViewTest, CellsShowTheRowsTexts)
{
    // Size 0 and no icon: this row shows what a cell falls back on when it has nothing of its own.
    auto bare = row("/found/empty.dat", 0, 1'700'000'000);
    // Created and modified apart, so each date column has a date of its own to show.
    auto sized = std::make_shared<UINode>(
        QStringList(), "/found/sized.dat", true, 2'000, 1'650'000'000, 1'550'000'000);
    sized->displayImage = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    sized->setDisplayKind(QStringLiteral("Data"));
    show({ bare, sized });

    // No icon of its own yet: the stand-in, 16 x 16.
    const QImage stand = model.data(at(0), Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(stand.size(), QSize(16, 16));
    EXPECT_EQ(stand, ResultsOutlineDataSource::unknownIcon());
    EXPECT_EQ(model.data(at(1), Qt::DecorationRole).value<QImage>(), sized->displayImage);
    // A size of 0 shows as dashes and not as a zero.
    EXPECT_EQ(model.data(at(0, Column::size)).toString(), QStringLiteral("--"));
    EXPECT_EQ(model.data(at(1, Column::size)).toString(), sized->displayTotalSize().value());
    EXPECT_EQ(model.data(at(1, Column::kind)).toString(), QStringLiteral("Data"));
    // Inside shows the name of the enclosing folder, not its whole path: /found/sized.dat gives
    // "found".
    EXPECT_EQ(model.data(at(1, Column::inside)).toString(), QStringLiteral("found"));
    // The image column has no text of its own; the icon was read above from the name column.
    EXPECT_FALSE(model.data(at(1, Column::image)).isValid());
    // The model hands out dates as values. The text is made later, when the column's width is
    // known.
    EXPECT_EQ(model.data(at(1, Column::modDate)).toDateTime().toSecsSinceEpoch(), 1'650'000'000);
    EXPECT_EQ(model.data(at(1, Column::created)).toDateTime().toSecsSinceEpoch(), 1'550'000'000);
    EXPECT_EQ(model.data(at(0, Column::modDate)).toDateTime().toSecsSinceEpoch(), 1'700'000'000);
    EXPECT_EQ(
        model.headerData(ResultsOutlineDataSource::logicalIndex(Column::modDate), Qt::Horizontal)
            .toString(),
        QStringLiteral("Date Modified"));
    EXPECT_EQ(
        model.headerData(ResultsOutlineDataSource::logicalIndex(Column::created), Qt::Horizontal)
            .toString(),
        QStringLiteral("Date Created"));
}

TEST_F(ResultsOutlineViewTest, RowsDragOutAsOneFileURLPerRow)
{
    show(rows({ "a.txt", "b.txt", "c.txt" }));
    // Qt passes one index for each selected cell, so a row arrives once per column. Rows 0 and 2
    // are taken with all their columns, and still only two URLs may come out, without the row
    // between them.
    QModelIndexList cells;
    for (int row : { 0, 2 })
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.index(row, column));
    // mimeData returns an object the caller owns.
    std::unique_ptr<QMimeData> data(model.mimeData(cells));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(),
        QList<QUrl>({ QUrl::fromLocalFile(QStringLiteral("/found/a.txt")),
            QUrl::fromLocalFile(QStringLiteral("/found/c.txt")) }));
    EXPECT_EQ(model.supportedDragActions(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

TEST_F(ResultsOutlineViewTest, AFolderListsItsEntriesWhenItExpandsAndForgetsThemWhenItCollapses)
{
    testsupport::TempTree tree({ "docs/", "docs/b.txt", "docs/a.txt", "docs/.hidden" });
    // The last argument makes this row a folder; its path must exist on disk because the entries
    // are read from there.
    auto folder = row(tree.path("docs"), 0, 0, {}, false);
    show({ folder, row("/found/z.txt") });
    view.show();
    // Collapsing alone only changes the view. This connection is what makes the model drop the
    // entries.
    QObject::connect(
        &view, &QTreeView::collapsed, &model, &ResultsOutlineDataSource::unloadChildren);

    // A folder reports children before any are listed, so the view offers to expand it while its
    // row count is still 0. Reading the disk waits until it does.
    EXPECT_TRUE(model.hasChildren(at(0)));
    EXPECT_FALSE(model.hasChildren(at(1)));
    EXPECT_EQ(model.rowCount(at(0)), 0);
    view.expand(at(0));
    // Three files lie in the folder, but .hidden is left out.
    ASSERT_EQ(model.rowCount(at(0)), 2);
    EXPECT_EQ(model.data(at(0, Column::name, at(0))).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(model.data(at(1, Column::name, at(0))).toString(), QStringLiteral("b.txt"));
    // The parent of a cell in any column is the folder's cell in the name column, since a Qt tree
    // hangs its children there.
    EXPECT_EQ(model.parent(at(1, Column::kind, at(0))), at(0));
    const auto firstA = model.nodeForIndex(at(0, Column::name, at(0)));

    // Added while the folder is open, so that only a new listing can find it.
    tree.add("docs/c.txt");
    view.collapse(at(0));
    // Null, not an empty list: the folder counts as not listed, and the next expansion reads it
    // again.
    EXPECT_EQ(folder->children(), nullptr);
    EXPECT_EQ(model.rowCount(at(0)), 0);

    view.expand(at(0));
    ASSERT_EQ(model.rowCount(at(0)), 3);
    EXPECT_EQ(model.data(at(2, Column::name, at(0))).toString(), QStringLiteral("c.txt"));
    // Listed again from disk: new rows.
    EXPECT_NE(model.nodeForIndex(at(0, Column::name, at(0))), firstA);
}

TEST_F(ResultsOutlineViewTest, SpaceTogglesThePreviewAndReturnOpensOnce)
{
    show(rows({ "a.txt", "b.txt" }));
    view.show();
    // Starting on the first row makes the jump to b.txt visible.
    view.setCurrentIndex(at(0));
    // Keys reach the view first: "b" selects by typing.
    QTest::keyClick(&view, Qt::Key_B);
    EXPECT_EQ(view.currentIndex().row(), 1);
    // Typing a letter must reach neither the preview nor the opening.
    EXPECT_EQ(recorder.quickLooks + recorder.doubleClicks, 0);

    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(recorder.quickLooks, 1);
    // Return is reported to the controller as a double click, and the count shows that one press
    // does so once.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(recorder.doubleClicks, 1);
    // The keypad's Enter only does what the view does with it.
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(recorder.doubleClicks, 1);
    EXPECT_EQ(recorder.quickLooks, 1);

    // Space previews the selection as it stands: the current row, deselected, is not added.
    view.selectionModel()->select(
        at(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current index alone. With row 0 selected and row 1 current, a preview
    // that took in the current row would change the selection checked below.
    view.selectionModel()->setCurrentIndex(at(1), QItemSelectionModel::NoUpdate);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(recorder.quickLooks, 2);
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 0);
}

TEST_F(ResultsOutlineViewTest, TypingANameSelectsItsRowWhicheverColumnWasClicked)
{
    // The whole row is selected and shows no current cell: a name typed after a click on the
    // date or the kind of a row must still find the row by its name.
    show(rows({ "apple.txt", "banana.txt", "cherry.txt" }));
    view.show();
    for (const Column clicked :
        { Column::name, Column::modDate, Column::size, Column::kind, Column::inside }) {
        SCOPED_TRACE(ResultsOutlineDataSource::title(clicked).toStdString());
        // A new name, not the end of the one typed before.
        view.keyboardSearch(QString());
        const QModelIndex cell = at(0, clicked);
        // A hidden column has an empty rectangle, and the click below would miss the row.
        ASSERT_FALSE(view.isColumnHidden(cell.column()));
        // The click also brings the selection back to the first row, so each round has to find the
        // third one afresh.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(cell).center());
        ASSERT_EQ(view.currentIndex().row(), 0);
        // Both letters must count as one search. Only cherry.txt begins with them, and no other
        // column of the three rows is meant to be searched.
        QTest::keyClicks(&view, QStringLiteral("ch"));
        const QModelIndexList selected = view.selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front().row(), 2);
    }
}

TEST_F(ResultsOutlineViewTest, OnlyAMenuOpenedByTheMouseHasAClickedRowAndOutlinesIt)
{
    show(rows({ "a.txt", "b.txt", "c.txt" }));
    view.show();
    // As after a Control-click: a selected, the current row c left unselected.
    view.selectionModel()->select(
        at(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.selectionModel()->setCurrentIndex(at(2), QItemSelectionModel::NoUpdate);
    QMenu menu;
    menu.addAction(QStringLiteral("Move to Trash"));
    view.contextMenu = &menu;
    // The strip covers the full width of row c, so an outline drawn around the whole row lies
    // inside it.
    const QRect rowC(
        0, view.visualRect(at(2)).top(), view.viewport()->width(), view.visualRect(at(2)).height());
    const auto rowImage = [&] { return view.viewport()->grab(rowC).toImage(); };
    const QColor highlight = view.palette().color(QPalette::Active, QPalette::Highlight);

    struct Case {
        QContextMenuEvent::Reason reason;
        QString clicked;
        bool outlined;
    };
    for (const Case& test : { Case { QContextMenuEvent::Mouse, QStringLiteral("c.txt"), true },
             Case { QContextMenuEvent::Keyboard, QString(), false } }) {
        QString clickedDuringMenu;
        QImage duringMenu;
        // The menu runs its own event loop, and sendEvent returns only after it closes. The timer
        // must therefore be queued first: it fires inside that loop, looks at the view while the
        // menu is open, and closes it. Without it the test would wait for ever.
        QTimer::singleShot(0, &menu, [&] {
            if (view.clickedItem())
                clickedDuringMenu = view.clickedItem()->displayName();
            duringMenu = rowImage();
            menu.close();
        });
        // Qt puts a keyboard menu's event on the current row, as a click there would be.
        const QPoint onC = view.visualRect(at(2)).center();
        // Both cases use the same point on row c, so the reason of the event alone decides whether
        // there is a clicked row.
        QContextMenuEvent event(test.reason, onC, view.viewport()->mapToGlobal(onC));
        QCoreApplication::sendEvent(view.viewport(), &event);
        const QImage afterMenu = rowImage();

        EXPECT_EQ(clickedDuringMenu, test.clicked) << int(test.reason);
        // The clicked row is known only while the menu is open; a later command must not find an
        // old one.
        EXPECT_EQ(view.clickedItem(), nullptr);
        // Proves that the timer ran and took its picture, since a comparison with a null image
        // would say nothing.
        ASSERT_FALSE(duringMenu.isNull());
        // The same strip with and without the menu differs exactly when the row was outlined.
        EXPECT_EQ(duringMenu != afterMenu, test.outlined) << int(test.reason);
        if (test.outlined) {
            // One pixel in from the left at half height lies on the outline's left side, clear of
            // icon and text.
            EXPECT_EQ(duringMenu.pixelColor(1, rowC.height() / 2), highlight);
        }
    }
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 0);
}

// Shift+F10 is the desktop's key for the context menu, beside the Menu key: it opens the
// keyboard menu, which acts on the selection and opens beside it; F10 alone opens nothing.
TEST_F(ResultsOutlineViewTest, ShiftF10OpensTheKeyboardMenuBesideTheSelection)
{
    show(rows({ "a.txt", "b.txt", "c.txt" }));
    view.show();
    view.selectionModel()->select(
        at(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Selected row a and current row c are kept apart, so the place where the menu opens tells
    // which of them was used.
    view.selectionModel()->setCurrentIndex(at(2), QItemSelectionModel::NoUpdate);
    QMenu menu;
    menu.addAction(QStringLiteral("Move to Trash"));
    view.contextMenu = &menu;

    int opened = 0;
    bool hadClickedRow = false;
    QPoint openedAt;
    // Queued before each key press, because an open menu holds up the test until it is closed. If
    // no menu came up, the timer finds it invisible and counts nothing.
    const auto closeWhenOpen = [&] {
        QTimer::singleShot(0, &menu, [&] {
            if (!menu.isVisible())
                return;
            ++opened;
            hadClickedRow = view.clickedItem() != nullptr;
            openedAt = menu.pos();
            menu.close();
        });
    };
    closeWhenOpen();
    QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(hadClickedRow);
    // Both heights are in screen coordinates, as the position of a menu is. Row a lies two rows
    // above c, so a menu opened beside it starts higher than the top of c.
    const int rowCTop = view.viewport()->mapToGlobal(view.visualRect(at(2)).topLeft()).y();
    EXPECT_LT(openedAt.y(), rowCTop) << "opens beside the selected row a, not the current row c";

    closeWhenOpen();
    QTest::keyClick(&view, Qt::Key_F10);
    // Nothing else runs the event loop when no menu opens, so the waiting timer is given its turn
    // here. The count then stays at 1 from the first press.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1);
}

TEST_F(ResultsOutlineViewTest, ARightClickKeepsTheSelectionAndNamesTheClickedRowWhileTheMenuIsOpen)
{
    show(rows({ "a.txt", "b.txt", "c.txt" }));
    view.show();
    // Row a is selected before the right click on row c, so a click that moved the selection would
    // show at the end.
    view.selectionModel()->select(
        at(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    view.contextMenu = &menu;

    QString clickedDuringMenu;
    // Fires while the menu is open, which is the only time the clicked row can be read, and closes
    // the menu so that the test goes on.
    QTimer::singleShot(0, &menu, [&] {
        if (view.clickedItem())
            clickedDuringMenu = view.clickedItem()->displayName();
        menu.close();
    });
    const QPoint onC = view.visualRect(at(2)).center();
    // A simulated right click does not bring a context menu event with it, so the event is sent
    // separately. The press comes first, as on a desktop, because it is the press that could
    // change the selection.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, onC);
    QContextMenuEvent event(QContextMenuEvent::Mouse, onC, view.viewport()->mapToGlobal(onC));
    QCoreApplication::sendEvent(view.viewport(), &event);

    EXPECT_EQ(clickedDuringMenu, QStringLiteral("c.txt"));
    // Closing the menu forgets the clicked row, while the selection checked next is still row a.
    EXPECT_EQ(view.clickedItem(), nullptr);
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 0);
}
