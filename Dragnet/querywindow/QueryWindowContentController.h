#pragma once

#include "Dragnet/querywindow/PreviewPanelInterfaces.h"
#include "Dragnet/querywindow/SearchSession.h"
#include "Dragnet/querywindow/URLServicesRequestor.h"
#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QStackedLayout;
class QToolButton;

namespace platform {
class Operation;
}

namespace trawler {

class BubbleView;
class CancelTrackingMenuDelegate;
class ExamplesView;
class PathVC;
class PopupButtonMenuCopier;
class PreviewPanel;
class ProgressVC;
class QueryTextFieldsVC;
class QueryWindowMenuBar;
class ResultsCollectionVC;
class ResultsOutlineViewVC;
class SearchArgumentsPopupVC;
class SearchLocationPopupVC;

// The content of one query window: it owns the window's child controllers (query field, location
// choice, condition button, path bar, cards, results list, examples, progress line), connects
// them to each other and to the window's menus, decides which of the three result areas shows,
// runs the window's searches and answers which results the commands act on.
//
// Everything here runs on the GUI thread. A search goes one way: the query field's parsed query
// and the chosen location go to the window's `SearchSession`, which runs the search off the GUI
// thread and tells its start, its rows, its end and its errors through signals that this object
// hands to the progress line, the cards and the results list.
//
// It also answers the preview panel (it takes control of the shared panel and gives it the
// selected results) and carries the selection commands that act on the results (open, show in
// the file manager, properties, Trash, copy paths), with the validation of their menu items.
class QueryWindowContentController : public QWidget,
                                     public QueryWindowContentControllerInterface,
                                     public PreviewPanelController,
                                     public PreviewPanelDataSource,
                                     public PreviewPanelDelegate {
    Q_OBJECT
    Q_INTERFACES(trawler::QueryWindowContentControllerInterface trawler::PreviewPanelController
            trawler::PreviewPanelDataSource trawler::PreviewPanelDelegate)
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
    // Whether the window's search runs now (not stopped) for this text at the location chosen now.
    bool isRunningSearchFor(const QString& text) const;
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

    // The children, picked up by `prepare`; the app shell, the window's tools and the tests
    // reach them here. The controller itself only calls the operations they offer.
    QueryTextFieldsVC* queryTextFieldsVC() const { return queryTextFieldsVC_; }
    PathVC* pathVC() const { return pathVC_; }
    SearchLocationPopupVC* searchLocationVC() const { return searchLocationVC_; }
    SearchArgumentsPopupVC* searchArgumentsPopupVC() const { return searchArgumentsPopupVC_; }
    ResultsCollectionVC* resultsCollectionVC() const { return resultsCollectionVC_; }
    ProgressVC* progressVC() const { return progressVC_; }
    ResultsOutlineViewVC* resultsOutlineViewVC() const { return resultsOutlineViewVC_; }
    ExamplesView* examplesViewVC() const { return examplesViewVC_; }
    // Parts of the window's layout, made with the controller: the areas of the cards and of the
    // list, the action and Quick Look buttons and the bubble over the path bar.
    QWidget* resultsCollectionContainer() const { return resultsCollectionContainer_; }
    QWidget* resultsOutlineViewContainer() const { return resultsOutlineViewContainer_; }
    QToolButton* actionButton() const { return actionButton_; }
    // The Quick Look menu as a button, after the action button.
    QToolButton* quickLookButton() const { return quickLookButton_; }
    BubbleView* bubbleView() const { return bubbleView_; }
    // The menu of the selection commands (the results' context menu) and its Share submenu,
    // given by the window's menu bar before the view appears.
    void setSelectionCommandsMenus(QMenu* commands, QMenu* sharing);
    QMenu* selectionCommandsMenu() const;
    QMenu* selectionCommandsSharingSubMenu() const;

    // The selection commands (QueryWindowContentControllerMenus.cpp). Each reads the relevant
    // items once and handles them in order.
    void showQuickLookPanelAction() { showQuickLookPanel(); }
    void openAction();
    void copyPathAction();
    void moveToTrashAction();
    void showInFinderAction();
    void getInfoAction();
    // Whether a menu item that runs one of this window's commands may be chosen now: not while
    // nothing is relevant, when it is an item of the selection-commands menu or carries
    // `selectionTag` (PopupButtonMenuCopier::tagProperty).
    bool validateMenuItem(const QAction* item) const;
    static constexpr int selectionTag = 1000;
    // Connects the selection menu's items to the commands above, and the results' Delete key.
    void connectSelectionCommands(QueryWindowMenuBar& menus);
    // Adds an item to those whose enabled state this window keeps by `validateMenuItem`.
    void answerMenuItem(QAction* item);

    // The preview panel while this window controls it (QueryWindowContentControllerQuickLook.cpp).
    PreviewPanel* quicklookPanel() const;
    bool acceptsPreviewPanelControl(PreviewPanel* panel) override;
    void beginPreviewPanelControl(PreviewPanel* panel) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;
    // The selected rows of the list shown, or the selected cards; a right-clicked row outside
    // the selection does not count.
    int numberOfPreviewItems(PreviewPanel* panel) override;
    std::optional<PreviewItem> previewItemAt(PreviewPanel* panel, int index) override;
    // Keys pressed in the panel go to the result view shown; every event counts as handled.
    bool handle(PreviewPanel* panel, QEvent* event) override;

    // Who hands the window's selection to another application: the first relevant item as a
    // file URL, when the file-URL type is asked for and something is relevant.
    std::optional<URLServicesRequestor> validRequestor(
        const QString& sendType, const QString& returnType) const;

Q_SIGNALS:
    // The selection the commands act on may have changed (after the path bar and menus were told).
    void relevantItemsChanged();
    // The user asked for the preview of the selected results.
    void quickLookPanelRequested();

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
    void validateSelectionCommands();
    // One validation pass: `anythingRelevant` answers for every item of the pass.
    void validateSelectionCommands(const std::function<bool()>& anythingRelevant);
    bool validateMenuItem(const QAction* item, const std::function<bool()>& anythingRelevant) const;
    void showTrashFailures(const QStringList& failures);
    void connectQuickLookButton(QMenu* menu);
    std::vector<QPointer<QAction>> answeredMenuItems;

    QStackedLayout* resultAreas = nullptr;
    // What the window's search session tells, on the GUI thread.
    void searchManagerIsBeginingSearches(const QueryContainerPtr& query);
    void searchManagerFoundItems(const SearchSession::Rows& rows);
    void searchManagerHasFinishedAllSearches(const QueryContainerPtr& query);
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath);
    void searchInvalidQuery();
    void showCardsWithRows(std::vector<std::shared_ptr<UINode>> rows);
    void showResultsTableUnlessShown();

    // Containers and menus: the window's layout, made with the controller.
    QWidget* queryTextFieldsVCContainer_ = nullptr;
    QWidget* pathVCContainer_ = nullptr;
    QWidget* searchLocationVCContainer_ = nullptr;
    QWidget* searchArgumentsPopupVCContainer_ = nullptr;
    QWidget* resultsCollectionContainer_ = nullptr;
    QWidget* progressVCContent_ = nullptr;
    QWidget* resultsOutlineViewContainer_ = nullptr;
    QWidget* examplesViewContainer_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QToolButton* quickLookButton_ = nullptr;
    // The bubble the path bar shows over the segment that changed.
    BubbleView* bubbleView_ = nullptr;
    QPointer<QMenu> selectionCommandsMenu_;
    QPointer<QMenu> selectionCommandsSharingSubMenu_;

    // Menu companions, made with the controller and kept for its life.
    PopupButtonMenuCopier* actionMenuController_ = nullptr;
    CancelTrackingMenuDelegate* cancelTrackingMenuDelegate_ = nullptr;

    // The children, picked up by `prepare`.
    QueryTextFieldsVC* queryTextFieldsVC_ = nullptr;
    PathVC* pathVC_ = nullptr;
    SearchLocationPopupVC* searchLocationVC_ = nullptr;
    SearchArgumentsPopupVC* searchArgumentsPopupVC_ = nullptr;
    ResultsCollectionVC* resultsCollectionVC_ = nullptr;
    ProgressVC* progressVC_ = nullptr;
    ResultsOutlineViewVC* resultsOutlineViewVC_ = nullptr;
    ExamplesView* examplesViewVC_ = nullptr;

    QPointer<PreviewPanel> quicklookPanel_;

    std::unique_ptr<SearchSession> searchSession_;
    QueryContainerPtr currentQuery_;
    std::shared_ptr<platform::Operation> locationRetry;
    std::string historyKey;
    bool hasAppeared = false;
};

} // namespace trawler
