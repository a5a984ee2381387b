#pragma once

class QObject;
class QStackedLayout;
class QToolButton;
class QWidget;

namespace trawler {

class BubbleView;

// The arrangement of a query window's content, top to bottom: the search bar (location, query
// field, condition button, action and Quick Look buttons), a rule, the path bar, the three result
// areas stacked in one place (examples, cards, list), a rule and the progress line. Each child
// controller's view goes into a container of its own when it is picked up; the bubble floats
// over the others, outside the layout. The empty space of the search bar moves the window.
//
// Which result area shows is the content controller's to decide; this only makes the stack.
// Every widget is made on, and owned by, the content widget given. GUI thread only.
struct QueryWindowLayout {
    explicit QueryWindowLayout(QWidget* content);

    // Puts an embedded child controller's view into its container; others are left alone.
    void place(QObject* child) const;

    QWidget* searchLocationVCContainer = nullptr;
    QWidget* queryTextFieldsVCContainer = nullptr;
    QWidget* searchArgumentsPopupVCContainer = nullptr;
    QToolButton* actionButton = nullptr;
    QToolButton* quickLookButton = nullptr;
    QWidget* pathVCContainer = nullptr;
    QStackedLayout* resultAreas = nullptr;
    QWidget* examplesViewContainer = nullptr;
    QWidget* resultsCollectionContainer = nullptr;
    QWidget* resultsOutlineViewContainer = nullptr;
    QWidget* progressVCContent = nullptr;
    BubbleView* bubbleView = nullptr;

private:
    void makeSearchBarButtons(QWidget* content);
};

} // namespace trawler
