// The sort column and direction of the results list: restored from the settings, changed by
// header clicks and stored again; the optional columns shown by their settings.
#include "Dragnet/results/ResultsColumnState.h"
#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsTableViewHeader.h"
#include "QtPrinters.h"
#include "ResultsListFixture.h"

#include <QTest>

using namespace trawler;

namespace {

// Runs the state against a real view, header and model, so a test click travels as a mouse event
// through Qt's sectionClicked signal to didClickTableColumn. The inherited fixture supplies the
// settings as defaults. A test writes them first, then calls setupColumns, then clicks and
// compares state, header cells and settings.
class ResultsColumnStateTest : public testsupport::ResultsListFixture {
protected:
    void SetUp() override
    {
        ResultsListFixture::SetUp();
        // The view takes ownership of the header here, so nothing else may delete it.
        view.setHeader(header);
        view.setModel(&model);
        view.resize(900, 300);
        // Sections of a known width of 110 keep the point click() uses, 10 in from the left, well
        // away from the edge where a press would start a resize.
        for (Column column : ResultsOutlineDataSource::columnOrder)
            header->resizeSection(ResultsOutlineDataSource::logicalIndex(column), 110);
        // The test makes this connection itself. The callback handed to didClickTableColumn stands
        // for sorting the list again and is only counted.
        QObject::connect(header, &QHeaderView::sectionClicked, [this](int logicalIndex) {
            state.didClickTableColumn(logicalIndex, [this] { ++resorts; });
        });
    }

    void click(Column column)
    {
        const int section = ResultsOutlineDataSource::logicalIndex(column);
        // A hidden section has no area to hit, so it is shown first. A click therefore undoes the
        // hiding of its column, and a test that wants the column hidden must hide it after
        // clicking.
        header->setSectionHidden(section, false);
        const QPoint at(header->sectionViewportPosition(section) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    TableHeaderCellWithDot& cell(Column column)
    {
        return *header->headerCell(ResultsOutlineDataSource::logicalIndex(column));
    }
    // Returns the marked columns as a list, so comparing it with a list of one column proves both
    // that this column has the arrow and that the others lost it.
    std::vector<Column> indicated()
    {
        std::vector<Column> shown;
        for (Column column : ResultsOutlineDataSource::columnOrder)
            if (cell(column).shouldDrawSortIndicator)
                shown.push_back(column);
        return shown;
    }
    bool hidden(Column column) const
    {
        return header->isSectionHidden(ResultsOutlineDataSource::logicalIndex(column));
    }

    ResultsOutlineDataSource model;
    QWCResultsOutlineView view;
    ResultsTableViewHeader* header = new ResultsTableViewHeader;
    // Holds a reference to the header. Being declared after the view, the state is destroyed
    // before the view deletes that header.
    ResultsColumnState state { *header };
    int resorts = 0;
};

} // namespace

TEST_F(ResultsColumnStateTest, AFirstListSortsByNameAscendingAndHidesTheCreationDate)
{
    state.setupColumns();
    EXPECT_EQ(state.currentColumn, Column::name);
    EXPECT_FALSE(state.currentColumnReversed);
    EXPECT_EQ(indicated(), std::vector<Column> { Column::name });
    // The flag carries the reversed direction, whatever its name suggests: false for A to Z, true
    // once the order is reversed.
    EXPECT_FALSE(cell(Column::name).assending);
    EXPECT_EQ(cell(Column::modDate).title, QStringLiteral("Date Modified"));

    EXPECT_TRUE(hidden(Column::created));
    for (Column column :
        { Column::name, Column::size, Column::modDate, Column::kind, Column::inside })
        EXPECT_FALSE(hidden(column)) << rawValue(column).toStdString();
}

TEST_F(ResultsColumnStateTest, TheStoredColumnAndDirectionComeBack)
{
    // Both values must be in the settings before setupColumns reads them.
    defaults->setString(QStringLiteral("size"), ResultsColumnState::highlightedTableColumnIDKey);
    defaults->setBool(true, ResultsColumnState::currentColumnReversedKey);
    state.setupColumns();
    EXPECT_EQ(state.currentColumn, Column::size);
    EXPECT_TRUE(state.currentColumnReversed);
    EXPECT_EQ(state.highlightedTableColumn, Column::size);
    EXPECT_EQ(indicated(), std::vector<Column> { Column::size });
    EXPECT_TRUE(cell(Column::size).assending);

    // Largest first; rows of equal size A to Z by name.
    const auto small = row("/found/small", 1);
    // The rows go in as small, b, a. Sizes 9, 9, 1 put small last, and since b arrived before a,
    // only the tie rule by name can bring a to the front. Reversing the size does not reverse that
    // rule.
    const auto bigB = row("/found/b", 9);
    const auto bigA = row("/found/a", 9);
    EXPECT_EQ(ResultsOrder(state.sortState()).sorted(UINodeList { small, bigB, bigA }),
        (UINodeList { bigA, bigB, small }));
}

TEST_F(ResultsColumnStateTest, AnIdentifierNoColumnCarriesLeavesTheListSortedByName)
{
    // No column has this raw value, so setupColumns has nothing to restore and falls back to the
    // name column.
    defaults->setString(QStringLiteral("colour"), ResultsColumnState::highlightedTableColumnIDKey);
    state.setupColumns();
    EXPECT_EQ(state.currentColumn, Column::name);
    EXPECT_EQ(indicated(), std::vector<Column> { Column::name });
}

TEST_F(ResultsColumnStateTest, HeaderClicksChooseColumnAndDirectionAndAreStored)
{
    state.setupColumns();
    view.show();
    // One click and the direction expected after it. Kind is reversed by the fourth click, left
    // for size by the fifth, and is still reversed when the sixth returns to it. Size was not
    // flipped in between, so the seventh click finds it ascending and the eighth turns it.
    struct Step {
        Column clicked;
        bool reversed;
    };
    // The sort column flips; another column comes back with the direction it had.
    const Step steps[] = {
        { Column::name, true },
        { Column::name, false },
        { Column::kind, false },
        { Column::kind, true },
        { Column::size, false },
        { Column::kind, true },
        { Column::size, false },
        { Column::size, true },
    };
    int clicks = 0;
    for (const Step& step : steps) {
        click(step.clicked);
        ++clicks;
        const std::string where = std::to_string(clicks);
        EXPECT_EQ(state.currentColumn, step.clicked) << where;
        EXPECT_EQ(state.currentColumnReversed, step.reversed) << where;
        EXPECT_EQ(indicated(), std::vector<Column> { step.clicked }) << where;
        EXPECT_EQ(cell(step.clicked).assending, step.reversed) << where;
        // Column and direction are compared with the settings after each click, so storing them
        // only at the end would not pass.
        EXPECT_EQ(defaults->stringForKey(ResultsColumnState::highlightedTableColumnIDKey),
            rawValue(step.clicked))
            << where;
        EXPECT_EQ(defaults->boolForKey(ResultsColumnState::currentColumnReversedKey), step.reversed)
            << where;
        // One click asks for exactly one new sort, also when only the direction changed.
        EXPECT_EQ(resorts, clicks);
    }
}

TEST_F(ResultsColumnStateTest, VisibilityFollowsTheSettingsWithoutTouchingTheSort)
{
    state.setupColumns();
    view.show();
    // The click comes before the settings change because click() itself shows the section it hits.
    click(Column::modDate);
    ASSERT_EQ(state.currentColumn, Column::modDate);
    EXPECT_TRUE(hidden(Column::created));

    defaults->setBool(true, PreferencesKeys::DateCreatedIsVisible);
    defaults->setBool(false, PreferencesKeys::DateModifiedIsVisible);
    state.toggleVisibleColumnsBasedOnPreferences();
    EXPECT_FALSE(hidden(Column::created));
    // The hidden column stays the sort column, stored as it was.
    EXPECT_TRUE(hidden(Column::modDate));
    EXPECT_EQ(state.currentColumn, Column::modDate);
    EXPECT_EQ(indicated(), std::vector<Column> { Column::modDate });
    EXPECT_EQ(defaults->stringForKey(ResultsColumnState::highlightedTableColumnIDKey),
        QStringLiteral("modDate"));
    EXPECT_FALSE(hidden(Column::name));
}
