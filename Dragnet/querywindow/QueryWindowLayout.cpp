/*
 * Builds the widget tree of a query window, then drops child views into it. The constructor makes
 * empty named containers, two buttons and a stack of result areas, and joins them into one
 * vertical layout on the content widget. Later, place() matches a child by its runtime type and
 * adds its view to the layout inside the matching container, so the containers stay put while
 * their contents arrive in whatever order. The public pointers are set during construction, and
 * place() only reads them.
 */
#include "Dragnet/querywindow/QueryWindowLayout.h"

#include "Dragnet/querywindow/BubbleView.h"
#include "Dragnet/querywindow/ExamplesView.h"
#include "Dragnet/querywindow/PathVC.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/SearchArgumentsPopupVC.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/querywindow/WindowMoveArea.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace trawler {

namespace {
    // An empty widget that a single view is to fill edge to edge.
    QWidget* container(const char* name, QWidget* parent)
    {
        auto* made = new QWidget(parent);
        made->setObjectName(QString::fromLatin1(name));
        // place() adds views through this layout, so a container without one would give it a null
        // layout(). The zero margins keep the containers from adding gaps of their own.
        auto* fill = new QVBoxLayout(made);
        fill->setContentsMargins(0, 0, 0, 0);
        return made;
    }

    QFrame* separatorLine(QWidget* parent)
    {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        // A quiet rule in light and dark palettes alike.
        line->setForegroundRole(QPalette::Mid);
        return line;
    }

    // True for subclasses of Child too, and false for a null object, so place() needs no null
    // check before its tests.
    template <class Child> bool isA(QObject* object) { return qobject_cast<Child*>(object); }
} // namespace

// The order of the addWidget calls fixes what the user sees: left to right in the search bar, top
// to bottom in the content.
QueryWindowLayout::QueryWindowLayout(QWidget* content)
{
    searchLocationVCContainer = container("searchLocationVCContainer", content);
    queryTextFieldsVCContainer = container("queryTextFieldsVCContainer", content);
    searchArgumentsPopupVCContainer = container("searchArgumentsPopupVCContainer", content);
    // Sets actionButton and quickLookButton, so it must run before they are added to the bar
    // below.
    makeSearchBarButtons(content);
    auto* searchBar = new QHBoxLayout;
    searchBar->setContentsMargins(8, 8, 8, 6);
    searchBar->addWidget(searchLocationVCContainer);
    // The only stretch in the bar: spare width goes to the query field when the window grows.
    searchBar->addWidget(queryTextFieldsVCContainer, 1);
    searchBar->addWidget(searchArgumentsPopupVCContainer);
    searchBar->addWidget(actionButton);
    searchBar->addWidget(quickLookButton);

    pathVCContainer = container("pathVCContainer", content);

    examplesViewContainer = container("examplesViewContainer", content);
    resultsCollectionContainer = container("resultsCollectionContainer", content);
    resultsOutlineViewContainer = container("resultsOutlineViewContainer", content);
    // The stack needs a widget of its own to be the layout of; that widget is then one row in the
    // window's layout.
    auto* areas = new QWidget(content);
    resultAreas = new QStackedLayout(areas);
    resultAreas->addWidget(examplesViewContainer);
    resultAreas->addWidget(resultsCollectionContainer);
    resultAreas->addWidget(resultsOutlineViewContainer);
    // The examples show until something else picks another area of the stack.
    resultAreas->setCurrentWidget(examplesViewContainer);

    progressVCContent = container("progressVCContent", content);
    // Over the other views, outside the layout: the path bar moves it where it is needed.
    bubbleView = new BubbleView(content);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(searchBar);
    layout->addWidget(separatorLine(content));
    layout->addWidget(pathVCContainer);
    // The only row with a stretch, so spare height goes to the results.
    layout->addWidget(areas, 1);
    layout->addWidget(separatorLine(content));
    layout->addWidget(progressVCContent);

    // The pointer is copied into the predicate because the predicate outlives this constructor. It
    // reads y() on each call and so follows later layout changes: with the path bar at y 50, a
    // point at 49 is accepted and one at 50 is not. The bar is a child of content, so the point
    // has to be in content's coordinates.
    QWidget* pathBar = pathVCContainer;
    new WindowMoveArea(content, [pathBar](const QPoint& at) { return at.y() < pathBar->y(); });
}

void QueryWindowLayout::makeSearchBarButtons(QWidget* content)
{
    actionButton = new QToolButton(content);
    actionButton->setObjectName(QStringLiteral("actionButton"));
    actionButton->setIcon(QIcon::fromTheme(QStringLiteral("emblem-system")));
    // A tool button without an icon shows its text, so this also covers a theme that lacks the
    // icon.
    actionButton->setText(QStringLiteral("Actions"));
    actionButton->setToolTip(QStringLiteral("Act on the selected results"));
    actionButton->setPopupMode(QToolButton::InstantPopup);
    // Made empty here. setMenu() does not take ownership, so the button is given as the parent to
    // tie the menu's life to its own.
    actionButton->setMenu(new QMenu(actionButton));
    quickLookButton = new QToolButton(content);
    quickLookButton->setObjectName(QStringLiteral("quickLookButton"));
    QIcon preview = QIcon::fromTheme(QStringLiteral("document-preview"));
    // Themes differ in which of the two names they carry; if both are absent, the button falls
    // back to its text.
    if (preview.isNull())
        preview = QIcon::fromTheme(QStringLiteral("document-print-preview"));
    quickLookButton->setIcon(preview);
    quickLookButton->setText(QStringLiteral("Preview"));
    quickLookButton->setToolTip(QStringLiteral("Preview (Space)"));
    // Nothing is selected before the first search.
    quickLookButton->setEnabled(false);
}

// Compares runtime types, not object names, so renaming a child does not change where it goes. A
// new kind of child needs a container and a branch here, or it is passed over.
void QueryWindowLayout::place(QObject* child) const
{
    auto* view = qobject_cast<QWidget*>(child);
    QWidget* into = nullptr;
    if (isA<SearchLocationPopupVC>(child))
        into = searchLocationVCContainer;
    else if (isA<PathVC>(child))
        into = pathVCContainer;
    else if (isA<QueryTextFieldsVC>(child))
        into = queryTextFieldsVCContainer;
    else if (isA<SearchArgumentsPopupVC>(child))
        into = searchArgumentsPopupVCContainer;
    else if (isA<ResultsCollectionVC>(child))
        into = resultsCollectionContainer;
    else if (isA<ProgressVC>(child))
        into = progressVCContent;
    else if (isA<ResultsOutlineViewVC>(child))
        into = resultsOutlineViewContainer;
    else if (isA<ExamplesView>(child))
        into = examplesViewContainer;
    // Both are needed: view is null for a child that is not a widget, into for a kind without a
    // container. Adding the view also makes it a child of the container. A second view of the same
    // kind would go below the first, not replace it.
    if (view && into)
        into->layout()->addWidget(view);
}

} // namespace trawler
