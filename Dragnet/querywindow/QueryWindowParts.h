#pragma once

class QToolButton;
class QWidget;

namespace trawler {

class BubbleView;
class ExamplesView;
class PathVC;
class ProgressVC;
class QueryTextFieldsVC;
class ResultsCollectionVC;
class ResultsOutlineViewVC;
class SearchArgumentsPopupVC;
class SearchLocationPopupVC;

// The parts of one query window that the app shell, the window's tools and the tests reach: the
// child controllers picked up by the content controller and the parts of the layout made with
// it. A record of pointers, read when needed; the window owns everything it points at.
struct QueryWindowParts {
    QueryTextFieldsVC* queryTextFieldsVC = nullptr;
    PathVC* pathVC = nullptr;
    SearchLocationPopupVC* searchLocationVC = nullptr;
    SearchArgumentsPopupVC* searchArgumentsPopupVC = nullptr;
    ResultsCollectionVC* resultsCollectionVC = nullptr;
    ProgressVC* progressVC = nullptr;
    ResultsOutlineViewVC* resultsOutlineViewVC = nullptr;
    ExamplesView* examplesViewVC = nullptr;
    // The areas of the cards and of the list.
    QWidget* resultsCollectionContainer = nullptr;
    QWidget* resultsOutlineViewContainer = nullptr;
    QToolButton* actionButton = nullptr;
    // The Quick Look menu as a button, after the action button.
    QToolButton* quickLookButton = nullptr;
    // The bubble the path bar shows over the segment that changed.
    BubbleView* bubbleView = nullptr;
};

} // namespace trawler
