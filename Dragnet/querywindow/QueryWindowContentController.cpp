#include "Dragnet/querywindow/QueryWindowContentController.h"

#include "Dragnet/core/AppShouldLog.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/SearchAutoComplete.h"
#include "Dragnet/querywindow/CancelTrackingMenuDelegate.h"
#include "Dragnet/querywindow/ExamplesView.h"
#include "Dragnet/querywindow/PathVC.h"
#include "Dragnet/querywindow/PopupButtonMenuCopier.h"
#include "Dragnet/querywindow/PreviewLink.h"
#include "Dragnet/querywindow/PreviewPanel.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchArgumentsPopupVC.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/querywindow/SelectionCommands.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/store/History.h"
#include "Platform/dispatch/Operation.h"
#include "Platform/dispatch/SerialQueue.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QStackedLayout>
#include <QToolButton>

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

    // Keeps the child in its field when it is one of the field's kind.
    template <class Child> bool pickUp(QObject* destination, Child*& field)
    {
        auto* child = qobject_cast<Child*>(destination);
        if (child)
            field = child;
        return child;
    }
} // namespace

QueryWindowContentController::QueryWindowContentController(QWidget* parent)
    : QWidget(parent)
    , actionMenuController_(new PopupButtonMenuCopier(this))
    , cancelTrackingMenuDelegate_(new CancelTrackingMenuDelegate(this))
    , selectionCommands_(new SelectionCommands(
          SelectionProvider { [this] { return relevantItems(); },
              [this](const std::vector<std::string>& paths) { removeRows(paths); },
              [this] { showQuickLookPanel(); }, [this] { return window(); } },
          this))
    , previewLink_(new PreviewLink(PreviewProvider { [this] { return previewRows(); },
                                       [this](const QKeyEvent& key) { passKeyPress(key); } },
          this))
    , layout_(this)
    , historyKey(nextHistoryKey())
{
    setObjectName(QStringLiteral("QueryWindowContentController"));

    searchSession_ = std::make_unique<SearchSession>();
    connect(searchSession_.get(), &SearchSession::searchStarted, this,
        &QueryWindowContentController::onSearchStarted);
    connect(searchSession_.get(), &SearchSession::rowsFound, this,
        &QueryWindowContentController::onRowsFound);
    connect(searchSession_.get(), &SearchSession::itemsNotShown, this,
        [this](const ItemsNotShown& counts) { progressVC_->showItemsNotShown(counts); });
    connect(searchSession_.get(), &SearchSession::searchFinished, this,
        &QueryWindowContentController::onSearchFinished);
    connect(searchSession_.get(), &SearchSession::searchError, this,
        &QueryWindowContentController::onSearchError);
    connect(searchSession_.get(), &SearchSession::queryInvalid, this,
        &QueryWindowContentController::onQueryInvalid);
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
    layout_.place(destination);
    pickUp(destination, searchLocationVC_);
    pickUp(destination, pathVC_);
    pickUp(destination, queryTextFieldsVC_);
    pickUp(destination, searchArgumentsPopupVC_);
    pickUp(destination, resultsCollectionVC_);
    pickUp(destination, progressVC_);
    pickUp(destination, examplesViewVC_);
    if (pickUp(destination, resultsOutlineViewVC_)) {
        // Rows that leave the list leave the count (the progress line may be picked up later).
        connect(resultsOutlineViewVC_, &ResultsOutlineViewVC::rowsRemoved, this, [this](int count) {
            if (progressVC_)
                progressVC_->resultsRemoved(count);
        });
    }
}

QueryWindowParts QueryWindowContentController::parts() const
{
    return { queryTextFieldsVC_, pathVC_, searchLocationVC_, searchArgumentsPopupVC_,
        resultsCollectionVC_, progressVC_, resultsOutlineViewVC_, examplesViewVC_,
        layout_.resultsCollectionContainer, layout_.resultsOutlineViewContainer,
        layout_.actionButton, layout_.quickLookButton, layout_.bubbleView };
}

void QueryWindowContentController::viewWillAppear()
{
    Logger::LogFunc(QString(), toolbelt::SourceLocation::current());
    hasAppeared = true;

    if (auto* window = QueryWindowController::controllerOf(this)) {
        window->windowContentController.reset(this);
        actionMenuController_->delegate.reset(this);
        actionMenuController_->menuToCopy = selectionCommands_->selectionCommandsMenu();
        actionMenuController_->becomeDelegateOf(window->actionMenu);
        cancelTrackingMenuDelegate_->becomeDelegateOf(window->quickLookMenu);
        connectQuickLookButton(window->quickLookMenu);
    }

    QMenu* contextMenu = selectionCommands_->selectionCommandsMenu();
    resultsCollectionVC_->delegate.reset(this);
    resultsCollectionVC_->setContextMenu(contextMenu);
    resultsOutlineViewVC_->delegate.reset(this);
    resultsOutlineViewVC_->setContextMenu(contextMenu);
    searchLocationVC_->delegate.reset(this);
    // The location menu gives the keyboard back: typing goes on in the query field.
    connect(searchLocationVC_, &SearchLocationPopupVC::menuClosed, this,
        [this] { queryTextFieldsVC_->focusSearchInput(); });

    queryTextFieldsVC_->delegate.reset(this);
    queryTextFieldsVC_->focusSearchInput();
    queryTextFieldsVC_->watchKeys(this);
    resultsOutlineViewVC_->watchKeys(this);
    queryTextFieldsVC_->setAutoCompleteString();

    pathVC_->placeOver(layout_.resultsOutlineViewContainer, layout_.bubbleView);
    pathVC_->delegate.reset(this);
    pathVC_->resizeTextAreaToFitContent();

    searchArgumentsPopupVC_->queryTextFields = queryTextFieldsVC_;
    searchArgumentsPopupVC_->delegate.reset(this);

    selectionCommands_->validateMenuItems();
    showExamples();
    Logger::LogFunc(QString(), toolbelt::SourceLocation::current());
}

void QueryWindowContentController::performSearch() { doSearch(); }

void QueryWindowContentController::performSearchAfterTyping()
{
    // Typing that came back to the text being searched (or a search already started by another
    // way, such as a new location) must not empty the results and find them all again.
    if (isRunningSearchFor(queryTextFieldsVC_->stringValue()))
        return;
    doSearch();
}

void QueryWindowContentController::performSearchOnReturn()
{
    // Return on the search under way would empty its results and find them all again.
    const QString text = queryTextFieldsVC_->stringValue();
    if (searchSession_->isSearching(
            text, searchLocationVC_->locationFromPopupIndex(), searchLocationVC_->systemItems()))
        return;
    doSearch();
}

bool QueryWindowContentController::isRunningSearchFor(const QString& text) const
{
    // The field's text is one line: as typed, it is the query's text.
    return searchSession_->isRunning(
        text, searchLocationVC_->locationFromPopupIndex(), searchLocationVC_->systemItems());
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
    selectionCommands_->validateMenuItems(!items.empty());
    if (!items.empty()) {
        const std::shared_ptr<UINode> first = items.front();
        QPointer<QueryWindowContentController> self(this);
        GCDAdditions::perform(pathBarDelay, [self, first] {
            if (self)
                self->pathVC_->update(first, false);
        });
        if (appShouldLog)
            Logger::shared().log(first->description());
    } else {
        pathVC_->update(nullptr, false);
    }
}

void QueryWindowContentController::changeCurrentSearchTextAndSearch(const QString& text)
{
    if (!queryTextFieldsVC_)
        return;
    queryTextFieldsVC_->setSearchText(text);
    queryTextFieldsVC_->updateQueryContainer();
    queryTextFieldsVC_->setAutoCompleteString();
    queryTextFieldsVC_->hiliteCommands();
    queryTextFieldsVC_->controlTextDidChange();
}

std::vector<std::shared_ptr<UINode>> QueryWindowContentController::relevantItems() const
{
    if (!cardsAreShown()) {
        if (!resultsOutlineViewVC_)
            return {};
        auto selections = resultsOutlineViewVC_->selections();
        const std::shared_ptr<UINode> clicked = resultsOutlineViewVC_->clickedItem();
        if (!clicked
            || std::find(selections.begin(), selections.end(), clicked) != selections.end())
            return selections;
        return { clicked };
    }
    if (const auto card = resultsCollectionVC_->currentSelection())
        return { card };
    return {};
}

void QueryWindowContentController::cancelOperation()
{
    if (searchSession_->hasSearch()) {
        // Escape right after Return comes before the search's start has reached the window: the
        // line and the title show it begun, so that it ends as stopped.
        searchSession_->tellStartNow();
        // Said before the end, which then shows the count as stopped.
        progressVC_->showSearchStopped();
        searchSession_->cancel();
    }
    resultsOutlineViewVC_->cancelPendingMerges();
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

    const std::optional<SearchLocation> location = searchLocationVC_->locationFromPopupIndex();
    if (!location) {
        progressVC_->showMessage(waitingForLocationMessage);
        QPointer<QueryWindowContentController> self(this);
        locationRetry = GCDAdditions::perform(locationRetryDelay, [self] {
            if (self)
                self->doSearch();
        });
        return;
    }

    // Parsed as it was typed; only the location is added.
    const QueryContainerPtr query = queryTextFieldsVC_->queryToSearch(*location);
    const QString text = query->baseString;
    currentQuery_ = query;

    // Nothing of the search before shows from now on.
    searchSession_->stop();
    resultsOutlineViewVC_->clear();
    resultsCollectionVC_->clear();
    pathVC_->update(nullptr, false);
    progressVC_->clearForNewSearch();
    if (examplesAreShown())
        showLargeIcons();

    if (!query->unusedCommandAreaWords.empty()) {
        // Besides the red words in the field, the line says why nothing is searched.
        QStringList words;
        for (const SentenceComponent& word : query->unusedCommandAreaWords)
            words.append(word.textOriginalCase);
        progressVC_->showMessage(unknownWordsPrefix + words.join(QLatin1Char(' ')));
        // The window no longer shows the search before: its title does not name it either.
        showQueryInTitle(*query);
        return;
    }

    // The text that was searched, not whatever the field holds when the record is made.
    GCDAdditions::cancelPreviousThenPerform(
        historyKey, historyDelay, [text] { History::addQuery(text); });
    SearchAutoComplete::shared().insertRecentItem(query->baseStringLowercase);

    // Made and started off the GUI thread; this costs the GUI thread only the queueing. The list,
    // emptied above, takes the search's rows straight from the thread that makes them.
    searchSession_->start(
        query, searchLocationVC_->systemItems(), resultsOutlineViewVC_->feed().intake());
}

QueryContainerPtr QueryWindowContentController::currentQuery() const { return currentQuery_; }

void QueryWindowContentController::switchTo(QWidget* area)
{
    // At once: a switch left for a later turn would let the next batch of rows still see the
    // area before it, and then undo that batch's own switch.
    if (layout_.resultAreas->currentWidget() == area)
        return;
    layout_.resultAreas->setCurrentWidget(area);
    // The items the commands act on come from the area shown.
    selectionCommands_->validateMenuItems();
}

void QueryWindowContentController::showExamples() { switchTo(layout_.examplesViewContainer); }

void QueryWindowContentController::showLargeIcons()
{
    switchTo(layout_.resultsCollectionContainer);
}

void QueryWindowContentController::showResultsTable()
{
    switchTo(layout_.resultsOutlineViewContainer);
}

void QueryWindowContentController::showQueryInTitle(const QueryContainer& query)
{
    if (!query.baseStringLowercase.isEmpty() && window())
        window()->setWindowTitle(
            QStringLiteral("Find \u201C") + query.baseStringLowercase + QStringLiteral("\u201D"));
}

bool QueryWindowContentController::examplesAreShown() const
{
    return layout_.resultAreas->currentWidget() == layout_.examplesViewContainer;
}

bool QueryWindowContentController::cardsAreShown() const
{
    return layout_.resultAreas->currentWidget() == layout_.resultsCollectionContainer;
}

void QueryWindowContentController::onSearchStarted(const QueryContainerPtr& query)
{
    Logger::LogFunc(QString(), toolbelt::SourceLocation::current());
    if (query)
        showQueryInTitle(*query);
    progressVC_->showSearchesBegin();
}

void QueryWindowContentController::onRowsFound(const SearchSession::Rows& rows)
{
    // Rows of the cards while there are at most two, else the list comes to the front. The
    // list's rows went straight to the list, which has taken them in.
    if (rows.toCards)
        showCardsWithRows(rows.cardRows);
    else
        showResultsTableUnlessShown();
    progressVC_->showTotalResultsFound(rows.total);
}

void QueryWindowContentController::onSearchFinished(const QueryContainerPtr&)
{
    progressVC_->showSearchesCompleted();
}

void QueryWindowContentController::onSearchError(
    std::int32_t errorNumber, const std::string& onPath)
{
    if (appShouldLog)
        Logger::shared().log(
            QString::number(errorNumber) + QLatin1Char(' ') + QString::fromStdString(onPath));
    progressVC_->searchErrorOccured(errorNumber, onPath);
}

void QueryWindowContentController::onQueryInvalid() { progressVC_->searchInvalidQuery(); }

void QueryWindowContentController::showCardsWithRows(std::vector<std::shared_ptr<UINode>> rows)
{
    if (!cardsAreShown())
        showLargeIcons();
    resultsCollectionVC_->addResults(std::move(rows));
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

void QueryWindowContentController::selectQueryText() { queryTextFieldsVC_->focusSearchInput(true); }

bool QueryWindowContentController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !queryTextFieldsVC_ || !resultsOutlineViewVC_)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Down in the query field moves into the results shown, onto the first one when none is
    // selected, so that Return, Copy Path and Delete act at once.
    if (queryTextFieldsVC_->isSearchInput(watched) && key->key() == Qt::Key_Down && plain
        && !examplesAreShown()) {
        if (cardsAreShown())
            resultsCollectionVC_->enterFromAbove();
        else
            resultsOutlineViewVC_->enterFromAbove();
        return true;
    }
    // Up on the list's first row goes back to the query field.
    if (resultsOutlineViewVC_->isListView(watched) && key->key() == Qt::Key_Up && plain
        && resultsOutlineViewVC_->isOnFirstRow()) {
        queryTextFieldsVC_->focusSearchInput();
        return true;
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
        pathVC_->update(items.front(), true);
}

void QueryWindowContentController::showQuickLookPanel() { previewLink_->showQuickLookPanel(); }

void QueryWindowContentController::connectQuickLookButton(QMenu* menu)
{
    if (!menu || menu->actions().isEmpty())
        return;
    // The button is the face of the window's one-item Quick Look menu: pressed, the menu
    // performs its item at once without showing, and the button is enabled as that item is,
    // only while something is selected.
    QAction* preview = menu->actions().constFirst();
    preview->setProperty(PopupButtonMenuCopier::tagProperty, SelectionCommands::selectionTag);
    const auto follow
        = [this, preview] { layout_.quickLookButton->setEnabled(preview->isEnabled()); };
    connect(preview, &QAction::changed, layout_.quickLookButton, follow);
    selectionCommands_->answerMenuItem(preview);
    follow();
    connect(layout_.quickLookButton, &QToolButton::clicked, menu,
        [this, menu] { cancelTrackingMenuDelegate_->menuWillOpen(menu); });
}

std::vector<std::shared_ptr<UINode>> QueryWindowContentController::previewRows() const
{
    if (!cardsAreShown())
        return resultsOutlineViewVC_->allResultsOutlineViewSelections();
    return resultsCollectionVC_->selectedItems();
}

void QueryWindowContentController::passKeyPress(const QKeyEvent& key)
{
    if (cardsAreShown())
        resultsCollectionVC_->passKeyPress(key);
    else
        resultsOutlineViewVC_->passKeyPress(key);
}

void QueryWindowContentController::removeRows(const std::vector<std::string>& paths)
{
    resultsOutlineViewVC_->removeItemsFromResultsWithPaths(paths);
    resultsCollectionVC_->removeItemsFromResultsWithPaths(paths);
}

void QueryWindowContentController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        previewLink_->windowBecameActive();
}

} // namespace trawler
