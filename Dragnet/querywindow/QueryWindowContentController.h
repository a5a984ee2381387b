#pragma once

#include "Dragnet/querywindow/QueryWindowLayout.h"
#include "Dragnet/querywindow/QueryWindowParts.h"
#include "Dragnet/querywindow/SearchSession.h"
#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QWidget>

#include <memory>
#include <string>

class QMenu;

namespace platform {
class Operation;
}

namespace trawler {

class CancelTrackingMenuDelegate;
class ExamplesView;
class PathVC;
class PopupButtonMenuCopier;
class PreviewLink;
class ProgressVC;
class QueryTextFieldsVC;
class ResultsCollectionVC;
class ResultsOutlineViewVC;
class SearchArgumentsPopupVC;
class SearchLocationPopupVC;
class SelectionCommands;

// The content of one query window: it picks up the window's child controllers (query field,
// location choice, condition button, path bar, cards, results list, examples, progress line),
// connects them to each other and to the window's menus, decides which of the three result areas
// shows, runs the window's searches and answers which results the commands act on.
//
// Everything here runs on the GUI thread. A search goes one way: the query field's parsed query
// and the chosen location go to the window's `SearchSession`, which runs the search off the GUI
// thread and tells its start, its rows, its end and its errors through signals that this object
// hands to the progress line, the cards and the results list.
//
// The arrangement of the window (`QueryWindowLayout`), the commands that act on the picked
// results (`SelectionCommands`) and the window's link to the preview panel (`PreviewLink`) are
// objects of their own, made here; the last two are given what they need of the window: the
// relevant items, the selected rows, the result views.
class QueryWindowContentController : public QWidget, public QueryWindowContentControllerInterface {
    Q_OBJECT
    Q_INTERFACES(trawler::QueryWindowContentControllerInterface)
public:
    static constexpr double locationRetryDelay = 5.0;
    static constexpr double historyDelay = 5.0;
    static constexpr double pathBarDelay = 0.01;
    static const QString waitingForLocationMessage;
    // Put before the command-area words that no template knows, on the progress line.
    static const QString unknownWordsPrefix;

    explicit QueryWindowContentController(QWidget* parent = nullptr);
    ~QueryWindowContentController() override;

    // Takes an embedded child controller into its field and its container; others are ignored.
    void prepare(QObject* destination);
    // Connects the window, the menus and the children; the window opens on the examples.
    void viewWillAppear();

    // QueryWindowContentControllerInterface
    void performSearch() override;
    void performSearchAfterTyping() override;
    void performSearchOnReturn() override;
    void showQuickLookPanel() override;
    void resultsDoubleClick() override;
    void selectionDidChange() override;
    void changeCurrentSearchTextAndSearch(const QString& text) override;
    std::vector<std::shared_ptr<UINode>> relevantItems() const override;

    // The query field takes the keyboard focus with its whole text selected.
    void selectQueryText();

    // Escape: stops the running search; the results found so far stay.
    void cancelOperation();
    void cancel() { cancelOperation(); }
    // Runs the query as it is typed now.
    void doSearch();
    void resultsDoubleClickAction() { resultsDoubleClick(); }
    void quickLookAction() { showQuickLookPanel(); }

    // The three result areas; each switch happens at once, so that the next batch of rows
    // already sees the area it brought to the front.
    void showExamples();
    void showLargeIcons();
    void showResultsTable();
    // Which area shows now: the list counts as shown whenever the cards are hidden.
    bool examplesAreShown() const;
    bool cardsAreShown() const;

    QueryContainerPtr currentQuery() const;
    // The key under which this window's history record waits.
    const std::string& historyDelayKey() const { return historyKey; }
    // The retry while the chosen location is unavailable, if one is pending.
    std::shared_ptr<platform::Operation> pendingLocationRetry() const { return locationRetry; }

    // The window's searches: their manager, what a replaced search still reports, and the rows
    // (tests put fake sources in through it and wait for it).
    SearchSession& searchSession() const { return *searchSession_; }

    // The children picked up by `prepare` and the parts of the layout, for the app shell, the
    // window's tools and the tests. The controller itself only calls the operations they offer.
    QueryWindowParts parts() const;

    // The commands on the relevant items, with their menus and the validation of their items.
    SelectionCommands& selectionCommands() const { return *selectionCommands_; }
    // The window's hold on the shared preview panel.
    PreviewLink& previewLink() const { return *previewLink_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void switchTo(QWidget* container);
    // "Find “text”": the window is named after the query it holds (an empty text keeps the name).
    void showQueryInTitle(const QueryContainer& query);
    void frameDidChangeNotification();
    void connectQuickLookButton(QMenu* menu);
    // Whether the window's search runs now (not stopped) for this text at the location chosen now.
    bool isRunningSearchFor(const QString& text) const;
    std::vector<std::shared_ptr<UINode>> previewRows() const;
    void passKeyPress(const QKeyEvent& key);
    void removeRows(const std::vector<std::string>& paths);

    // The window's search session's signals, each handled by the member named after it (the
    // running count of hidden items goes straight to the progress line).
    void onSearchStarted(const QueryContainerPtr& query);
    void onRowsFound(const SearchSession::Rows& rows);
    void onSearchFinished(const QueryContainerPtr& query);
    void onSearchError(std::int32_t errorNumber, const std::string& onPath);
    void onQueryInvalid();
    void showCardsWithRows(std::vector<std::shared_ptr<UINode>> rows);
    void showResultsTableUnlessShown();

    // Menu companions, made with the controller and kept for its life.
    PopupButtonMenuCopier* actionMenuController_ = nullptr;
    CancelTrackingMenuDelegate* cancelTrackingMenuDelegate_ = nullptr;
    SelectionCommands* selectionCommands_ = nullptr;
    PreviewLink* previewLink_ = nullptr;
    // The containers, buttons and stacked result areas the children and the commands live in.
    QueryWindowLayout layout_;

    // The children, picked up by `prepare`.
    QueryTextFieldsVC* queryTextFieldsVC_ = nullptr;
    PathVC* pathVC_ = nullptr;
    SearchLocationPopupVC* searchLocationVC_ = nullptr;
    SearchArgumentsPopupVC* searchArgumentsPopupVC_ = nullptr;
    ResultsCollectionVC* resultsCollectionVC_ = nullptr;
    ProgressVC* progressVC_ = nullptr;
    ResultsOutlineViewVC* resultsOutlineViewVC_ = nullptr;
    ExamplesView* examplesViewVC_ = nullptr;

    std::unique_ptr<SearchSession> searchSession_;
    QueryContainerPtr currentQuery_;
    std::shared_ptr<platform::Operation> locationRetry;
    std::string historyKey;
    bool hasAppeared = false;
};

} // namespace trawler
