#include "Dragnet/querywindow/QueryWindowContentController.h"

#include "Dragnet/core/AppShouldLog.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/SearchAutoComplete.h"
#include "Dragnet/querywindow/BubbleView.h"
#include "Dragnet/querywindow/CancelTrackingMenuDelegate.h"
#include "Dragnet/querywindow/ExamplesView.h"
#include "Dragnet/querywindow/MainOperationQueue.h"
#include "Dragnet/querywindow/PathVC.h"
#include "Dragnet/querywindow/PopupButtonMenuCopier.h"
#include "Dragnet/querywindow/PreviewPanel.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchArgumentsPopupVC.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/querywindow/WindowMoveArea.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionView.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/store/History.h"
#include "Platform/dispatch/Operation.h"
#include "Platform/dispatch/SerialQueue.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedLayout>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace trawler {

const QString QueryWindowContentController::waitingForLocationMessage
    = QStringLiteral("Waiting for disk drive to become available. Search will start shortly.");
const QString QueryWindowContentController::unknownWordsPrefix = QStringLiteral("Unknown words: ");

namespace {
    std::string nextHistoryKey()
    {
        static std::atomic<unsigned long> windows { 0 };
        return GCDAdditions::callSiteKey() + ":window" + std::to_string(++windows);
    }

    QWidget* container(const char* name, QWidget* parent)
    {
        auto* made = new QWidget(parent);
        made->setObjectName(QString::fromLatin1(name));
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
} // namespace

QueryWindowContentController::QueryWindowContentController(QWidget* parent)
    : QWidget(parent)
    , actionMenuController(new PopupButtonMenuCopier(this))
    , cancelTrackingMenuDelegate(new CancelTrackingMenuDelegate(this))
    , historyKey(nextHistoryKey())
{
    setObjectName(QStringLiteral("QueryWindowContentController"));

    searchLocationVCContainer = container("searchLocationVCContainer", this);
    queryTextFieldsVCContainer = container("queryTextFieldsVCContainer", this);
    searchArgumentsPopupVCContainer = container("searchArgumentsPopupVCContainer", this);
    actionButton = new QToolButton(this);
    actionButton->setObjectName(QStringLiteral("actionButton"));
    actionButton->setIcon(QIcon::fromTheme(QStringLiteral("emblem-system")));
    actionButton->setText(QStringLiteral("Actions"));
    actionButton->setToolTip(QStringLiteral("Act on the selected results"));
    actionButton->setPopupMode(QToolButton::InstantPopup);
    actionButton->setMenu(new QMenu(actionButton));
    auto* searchBar = new QHBoxLayout;
    searchBar->setContentsMargins(8, 8, 8, 6);
    searchBar->addWidget(searchLocationVCContainer);
    searchBar->addWidget(queryTextFieldsVCContainer, 1);
    searchBar->addWidget(searchArgumentsPopupVCContainer);
    searchBar->addWidget(actionButton);

    pathVCContainer = container("pathVCContainer", this);

    examplesViewContainer = container("examplesViewContainer", this);
    resultsCollectionContainer = container("resultsCollectionContainer", this);
    resultsOutlineViewContainer = container("resultsOutlineViewContainer", this);
    auto* areas = new QWidget(this);
    resultAreas = new QStackedLayout(areas);
    resultAreas->addWidget(examplesViewContainer);
    resultAreas->addWidget(resultsCollectionContainer);
    resultAreas->addWidget(resultsOutlineViewContainer);
    resultAreas->setCurrentWidget(examplesViewContainer);

    progressVCContent = container("progressVCContent", this);
    // Over the other views, outside the layout: the path bar moves it where it is needed.
    bubbleView = new BubbleView(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(searchBar);
    layout->addWidget(separatorLine(this));
    layout->addWidget(pathVCContainer);
    layout->addWidget(areas, 1);
    layout->addWidget(separatorLine(this));
    layout->addWidget(progressVCContent);

    searchSession_ = std::make_unique<SearchSession>();
    connect(searchSession_.get(), &SearchSession::searchStarted, this,
        &QueryWindowContentController::searchManagerIsBeginingSearches);
    connect(searchSession_.get(), &SearchSession::rowsFound, this,
        &QueryWindowContentController::searchManagerFoundItems);
    connect(searchSession_.get(), &SearchSession::itemsNotShown, this,
        [this](const ItemsNotShown& counts) { progressVC->showItemsNotShown(counts); });
    connect(searchSession_.get(), &SearchSession::searchFinished, this,
        &QueryWindowContentController::searchManagerHasFinishedAllSearches);
    connect(searchSession_.get(), &SearchSession::searchError, this,
        &QueryWindowContentController::searchErrorOccured);
    connect(searchSession_.get(), &SearchSession::queryInvalid, this,
        &QueryWindowContentController::searchInvalidQuery);
    // The search bar's empty space moves the window.
    new WindowMoveArea(this, [this](const QPoint& at) { return at.y() < pathVCContainer->y(); });
}

QueryWindowContentController::~QueryWindowContentController()
{
    Logger::LogFunc(QString(), toolbelt::SourceLocation::current());
    // First, so that no report reaches the children while they go; the search stops with it.
    searchSession_.reset();
    if (locationRetry)
        locationRetry->cancel();
    // The record of the last search still lands; only the key goes with the window.
    GCDAdditions::forgetKey(historyKey);
}

void QueryWindowContentController::prepare(QObject* destination)
{
    QWidget* view = qobject_cast<QWidget*>(destination);
    QWidget* into = nullptr;
    if (auto* child = qobject_cast<SearchLocationPopupVC*>(destination)) {
        searchLocationVC = child;
        into = searchLocationVCContainer;
    } else if (auto* child = qobject_cast<PathVC*>(destination)) {
        pathVC = child;
        into = pathVCContainer;
    } else if (auto* child = qobject_cast<QueryTextFieldsVC*>(destination)) {
        queryTextFieldsVC = child;
        into = queryTextFieldsVCContainer;
    } else if (auto* child = qobject_cast<SearchArgumentsPopupVC*>(destination)) {
        searchArgumentsPopupVC = child;
        into = searchArgumentsPopupVCContainer;
    } else if (auto* child = qobject_cast<ResultsCollectionVC*>(destination)) {
        resultsCollectionVC = child;
        into = resultsCollectionContainer;
    } else if (auto* child = qobject_cast<ProgressVC*>(destination)) {
        progressVC = child;
        into = progressVCContent;
    } else if (auto* child = qobject_cast<ResultsOutlineViewVC*>(destination)) {
        resultsOutlineViewVC = child;
        into = resultsOutlineViewContainer;
        // Rows that leave the list leave the count (the progress line may be picked up later).
        connect(child, &ResultsOutlineViewVC::rowsRemoved, this, [this](int count) {
            if (progressVC)
                progressVC->resultsRemoved(count);
        });
    } else if (auto* child = qobject_cast<ExamplesView*>(destination)) {
        examplesViewVC = child;
        into = examplesViewContainer;
    }
    if (view && into)
        into->layout()->addWidget(view);
}

void QueryWindowContentController::viewWillAppear()
{
    Logger::LogFunc(QString(), toolbelt::SourceLocation::current());
    hasAppeared = true;

    if (auto* window = QueryWindowController::controllerOf(this)) {
        window->windowContentController.reset(this);
        actionMenuController->delegate.reset(this);
        actionMenuController->menuToCopy = selectionCommandsMenu;
        actionMenuController->becomeDelegateOf(window->actionMenu);
        cancelTrackingMenuDelegate->becomeDelegateOf(window->quickLookMenu);
    }

    resultsCollectionVC->delegate.reset(this);
    resultsCollectionVC->setContextMenu(selectionCommandsMenu);
    resultsOutlineViewVC->delegate.reset(this);
    resultsOutlineViewVC->setContextMenu(selectionCommandsMenu);
    searchLocationVC->delegate.reset(this);

    queryTextFieldsVC->delegate.reset(this);
    queryTextFieldsVC->searchInput->setFocus(Qt::OtherFocusReason);
    queryTextFieldsVC->searchInput->installEventFilter(this);
    resultsOutlineViewVC->resultsOutlineView->installEventFilter(this);
    queryTextFieldsVC->setAutoCompleteString();

    pathVC->aboveContentContainer = resultsOutlineViewContainer;
    pathVC->delegate.reset(this);
    pathVC->bubbleView = bubbleView;
    pathVC->resizeTextAreaToFitContent();

    searchArgumentsPopupVC->queryTextFields = queryTextFieldsVC;
    searchArgumentsPopupVC->delegate.reset(this);

    validateSelectionCommands();
    showExamples();
    Logger::LogFunc(QString(), toolbelt::SourceLocation::current());
}

void QueryWindowContentController::performSearch() { doSearch(); }

void QueryWindowContentController::performSearchAfterTyping()
{
    // Typing that came back to the text being searched (or a search already started by another
    // way, such as a new location) must not empty the results and find them all again.
    if (isRunningSearchFor(queryTextFieldsVC->searchInput->text()))
        return;
    doSearch();
}

bool QueryWindowContentController::isRunningSearchFor(const QString& text) const
{
    // The field's text is one line: as typed, it is the query's text.
    return searchSession_->isRunning(text, searchLocationVC->locationFromPopupIndex(),
        searchLocationVC->searchInsideSystemAndApps ? SystemItems::included : SystemItems::leftOut);
}

void QueryWindowContentController::resultsDoubleClick()
{
    for (const auto& node : relevantItems())
        node->openAction();
}

void QueryWindowContentController::selectionDidChange()
{
    if (PreviewPanel::sharedPreviewPanelExists())
        PreviewPanel::sharedPreviewPanel()->reloadData();
    // Read once for the menus and the path bar.
    const auto items = relevantItems();
    validateSelectionCommands([&] { return !items.empty(); });
    if (!items.empty()) {
        const std::shared_ptr<UINode> first = items.front();
        QPointer<QueryWindowContentController> self(this);
        GCDAdditions::perform(pathBarDelay, [self, first] {
            if (self)
                self->pathVC->update(first, false);
        });
        if (appShouldLog)
            Logger::shared().log(first->description());
    } else {
        pathVC->update(nullptr, false);
    }
    Q_EMIT relevantItemsChanged();
}

void QueryWindowContentController::changeCurrentSearchTextAndSearch(const QString& text)
{
    if (!queryTextFieldsVC)
        return;
    queryTextFieldsVC->searchInput->setText(text);
    queryTextFieldsVC->updateQueryContainer();
    queryTextFieldsVC->setAutoCompleteString();
    queryTextFieldsVC->hiliteCommands();
    queryTextFieldsVC->controlTextDidChange();
}

std::vector<std::shared_ptr<UINode>> QueryWindowContentController::relevantItems() const
{
    if (!cardsAreShown()) {
        if (!resultsOutlineViewVC || !resultsOutlineViewVC->resultsOutlineView)
            return {};
        auto selections = resultsOutlineViewVC->selections();
        const std::shared_ptr<UINode> clicked = resultsOutlineViewVC->clickedItem();
        if (!clicked
            || std::find(selections.begin(), selections.end(), clicked) != selections.end())
            return selections;
        return { clicked };
    }
    if (const auto card = resultsCollectionVC->currentSelection())
        return { card };
    return {};
}

void QueryWindowContentController::cancelOperation()
{
    if (searchSession_->hasSearch()) {
        // Said before the end, which then shows the count as stopped.
        progressVC->showSearchStopped();
        searchSession_->cancel();
    }
    resultsOutlineViewVC->cancelPendingMerges();
}

void QueryWindowContentController::doSearch()
{
    if (appShouldLog) {
        Logger::shared().log(QStringLiteral("\n"));
        Logger::LogFunc(QString(), toolbelt::SourceLocation::current());
    }
    // Each search replaces the retry of the one before.
    if (locationRetry) {
        locationRetry->cancel();
        locationRetry.reset();
    }

    const std::optional<SearchLocation> location = searchLocationVC->locationFromPopupIndex();
    if (!location) {
        progressVC->showMessage(waitingForLocationMessage);
        QPointer<QueryWindowContentController> self(this);
        locationRetry = GCDAdditions::perform(locationRetryDelay, [self] {
            if (self)
                self->doSearch();
        });
        return;
    }

    // Parsed as it was typed; only the location is added.
    const QueryContainerPtr query = queryTextFieldsVC->queryToSearch(*location);
    const QString text = query->baseString;
    currentQuery_ = query;

    // Nothing of the search before shows from now on.
    searchSession_->stop();
    resultsOutlineViewVC->clear();
    resultsCollectionVC->clear();
    pathVC->update(nullptr, false);
    progressVC->clearForNewSearch();
    if (examplesAreShown())
        showLargeIcons();

    if (!query->unusedCommandAreaWords.empty()) {
        // Besides the red words in the field, the line says why nothing is searched.
        QStringList words;
        for (const SentenceComponent& word : query->unusedCommandAreaWords)
            words.append(word.textOriginalCase);
        progressVC->showMessage(unknownWordsPrefix + words.join(QLatin1Char(' ')));
        // The window no longer shows the search before: its title does not name it either.
        showQueryInTitle(*query);
        return;
    }

    // The text that was searched, not whatever the field holds when the record is made.
    GCDAdditions::cancelPreviousThenPerform(
        historyKey, historyDelay, [text] { History::addQuery(text); });
    SearchAutoComplete::shared().insertRecentItem(query->baseStringLowercase);

    // Made and started off the GUI thread; this costs the GUI thread only the queueing.
    searchSession_->start(query,
        searchLocationVC->searchInsideSystemAndApps ? SystemItems::included : SystemItems::leftOut);
}

QueryContainerPtr QueryWindowContentController::currentQuery() const { return currentQuery_; }

void QueryWindowContentController::switchTo(QWidget* area)
{
    QPointer<QWidget> target(area);
    addOperationOnMain(this, [this, target] {
        if (!target)
            return;
        resultAreas->setCurrentWidget(target);
        // The items the commands act on come from the area shown.
        validateSelectionCommands();
    });
}

void QueryWindowContentController::showExamples() { switchTo(examplesViewContainer); }

void QueryWindowContentController::showLargeIcons() { switchTo(resultsCollectionContainer); }

void QueryWindowContentController::showResultsTable() { switchTo(resultsOutlineViewContainer); }

void QueryWindowContentController::showQueryInTitle(const QueryContainer& query)
{
    if (!query.baseStringLowercase.isEmpty() && window())
        window()->setWindowTitle(
            QStringLiteral("Find \u201C") + query.baseStringLowercase + QStringLiteral("\u201D"));
}

bool QueryWindowContentController::examplesAreShown() const
{
    return resultAreas->currentWidget() == examplesViewContainer;
}

bool QueryWindowContentController::cardsAreShown() const
{
    return resultAreas->currentWidget() == resultsCollectionContainer;
}

void QueryWindowContentController::searchManagerIsBeginingSearches(const QueryContainerPtr& query)
{
    Logger::LogFunc(QString(), toolbelt::SourceLocation::current());
    if (query)
        showQueryInTitle(*query);
    progressVC->showSearchesBegin();
}

void QueryWindowContentController::searchManagerFoundItems(const SearchSession::Rows& rows)
{
    // Rows of the cards while there are at most two, else the list comes to the front.
    if (rows.toCards)
        showCardsWithRows(rows.cardRows);
    else
        showResultsTableUnlessShown();
    progressVC->showTotalResultsFound(rows.total);
    resultsOutlineViewVC->addResults(rows.listRows, rows.query);
}

void QueryWindowContentController::searchManagerHasFinishedAllSearches(const QueryContainerPtr&)
{
    progressVC->showSearchesCompleted();
}

void QueryWindowContentController::searchErrorOccured(
    std::int32_t errorNumber, const std::string& onPath)
{
    if (appShouldLog)
        Logger::shared().log(
            QString::number(errorNumber) + QLatin1Char(' ') + QString::fromStdString(onPath));
    progressVC->searchErrorOccured(errorNumber, onPath);
}

void QueryWindowContentController::searchInvalidQuery() { progressVC->searchInvalidQuery(); }

void QueryWindowContentController::showCardsWithRows(std::vector<std::shared_ptr<UINode>> rows)
{
    if (!cardsAreShown())
        showLargeIcons();
    resultsCollectionVC->addResults(std::move(rows));
}

void QueryWindowContentController::showResultsTableUnlessShown()
{
    if (cardsAreShown() || examplesAreShown())
        showResultsTable();
}

void QueryWindowContentController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelOperation();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QueryWindowContentController::selectQueryText()
{
    queryTextFieldsVC->searchInput->setFocus(Qt::OtherFocusReason);
    queryTextFieldsVC->searchInput->selectAll();
}

bool QueryWindowContentController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !queryTextFieldsVC || !resultsOutlineViewVC)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Down in the query field moves into the results shown, onto the first one when none is
    // selected, so that Return, Copy Path and Delete act at once.
    if (watched == queryTextFieldsVC->searchInput && key->key() == Qt::Key_Down && plain
        && !examplesAreShown()) {
        if (cardsAreShown()) {
            ResultsCollectionView* cards = resultsCollectionVC->resultsCollectionView;
            resultsCollectionVC->setFocus(Qt::TabFocusReason);
            if (cards && cards->selectionIndexes().empty() && cards->numberOfItems() > 0)
                cards->changeSelection({ 0 });
        } else {
            QTreeView* list = resultsOutlineViewVC->resultsOutlineView;
            list->setFocus(Qt::TabFocusReason);
            const QModelIndex first = list->model()->index(0, 0);
            if (first.isValid() && !list->selectionModel()->hasSelection())
                list->selectionModel()->setCurrentIndex(
                    first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        return true;
    }
    // Up on the list's first row goes back to the query field.
    if (watched == resultsOutlineViewVC->resultsOutlineView && key->key() == Qt::Key_Up && plain) {
        QTreeView* list = resultsOutlineViewVC->resultsOutlineView;
        const QModelIndex current = list->currentIndex();
        if (!current.isValid() || !list->indexAbove(current).isValid()) {
            queryTextFieldsVC->searchInput->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QueryWindowContentController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (hasAppeared)
        frameDidChangeNotification();
}

void QueryWindowContentController::frameDidChangeNotification()
{
    const auto items = relevantItems();
    if (!items.empty())
        pathVC->update(items.front(), true);
}

} // namespace trawler
