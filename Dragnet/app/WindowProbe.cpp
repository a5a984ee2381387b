/*
 * Describes the application's visible windows as JSON for a reader on the session bus, with
 * positions in global screen coordinates. installIfRequested() does nothing unless an environment
 * variable is set; otherwise it exports a probe object and has watch() attach a WindowCounters to
 * the content of query windows, those open now and those loaded later. stateJson() walks the
 * widgets afresh on every call, through topLevelState() and, for query windows,
 * queryWindowState(); only the counters carry history from one call to the next.
 */
#include "Dragnet/app/WindowProbe.h"

#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/querywindow/SearchSession.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"
#include "Platform/dispatch/Operation.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace trawler {

namespace {
    // What happened in one window since it opened: searches started, and how often its list went
    // from empty to holding rows and back.
    class WindowCounters : public QObject {
    public:
        // The class has no Q_OBJECT, so findChild<WindowCounters*>() sees it as a plain QObject;
        // the object name is what picks it out. The lookups in watch() and queryWindowState() must
        // use the same name.
        explicit WindowCounters(QObject* parent)
            : QObject(parent)
        {
            setObjectName(QStringLiteral("WindowProbeCounters"));
        }
        int searches = 0;
        int rowsAppeared = 0;
        int rowsEmptied = 0;
        int lastRowCount = 0;

        // Counts only crossings between zero and non-zero: row counts 0, 5, 7, 0, 3 give
        // rowsAppeared 2 and rowsEmptied 1. Repeating a count changes nothing, so several model
        // signals for one change count once.
        void rowsChanged(int count)
        {
            if (lastRowCount == 0 && count > 0)
                ++rowsAppeared;
            if (lastRowCount > 0 && count == 0)
                ++rowsEmptied;
            lastRowCount = count;
        }
    };

    // Gives [x, y, width, height], with local in the widget's own coordinates. For a widget at
    // global (100, 50), a local rectangle at (10, 20) sized 30 by 40 becomes [110, 70, 30, 40].
    QJsonArray rectOf(const QWidget* widget, QRect local)
    {
        const QPoint origin = widget->mapToGlobal(local.topLeft());
        return { origin.x(), origin.y(), local.width(), local.height() };
    }

    QJsonArray rectOf(const QWidget* widget) { return rectOf(widget, widget->rect()); }

    bool isShown(const QWidget* widget)
    {
        // isVisible() stays true for a widget scrolled out of its parent's area; the empty visible
        // region tells that it cannot be seen. Null counts as not shown, which lets callers pass
        // parts that may not exist.
        return widget && widget->isVisible() && !widget->visibleRegion().isEmpty();
    }

    QString plain(QString text) { return text.remove(QLatin1Char('&')); }

    QJsonObject menuState(const QMenu& menu)
    {
        QJsonArray items;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            items.append(QJsonObject { { QStringLiteral("text"), plain(action->text()) },
                { QStringLiteral("enabled"), action->isEnabled() },
                { QStringLiteral("rect"), rectOf(&menu, menu.actionGeometry(action)) } });
        }
        return { { QStringLiteral("rect"), rectOf(&menu) }, { QStringLiteral("items"), items } };
    }

    QJsonObject listState(const ResultsOutlineViewVC& list)
    {
        QJsonArray rows;
        const QTreeView* view = list.resultsOutlineView;
        const QAbstractItemModel* model = view ? view->model() : nullptr;
        const auto& shown = list.displayContent();
        int row = 0;
        for (const auto& node : shown) {
            QJsonObject entry { { QStringLiteral("name"), node->displayName() },
                { QStringLiteral("path"), QString::fromStdString(node->path()) } };
            // Entries of displayContent() are paired with the model's top-level rows by position.
            // Where the model has fewer rows, the entry carries only name and path, without the
            // selected, current and rect keys.
            if (model && row < model->rowCount()) {
                const QModelIndex index = model->index(row, 0);
                entry.insert(QStringLiteral("selected"),
                    view->selectionModel() && view->selectionModel()->isSelected(index));
                entry.insert(QStringLiteral("current"), view->currentIndex() == index);
                // visualRect() is in viewport coordinates, so the viewport, not the view, must be
                // the widget for the conversion; anything between the view's edge and its
                // viewport, such as a frame, would otherwise shift the result.
                entry.insert(
                    QStringLiteral("rect"), rectOf(view->viewport(), view->visualRect(index)));
            }
            rows.append(entry);
            ++row;
        }
        return { { QStringLiteral("rows"), rows },
            { QStringLiteral("hasFocus"), view && view->hasFocus() } };
    }

    QJsonObject cardsState(const ResultsCollectionVC& cards)
    {
        QJsonArray items;
        const ResultsCollectionView* view = cards.resultsCollectionView;
        // A null view ends the loop at once. Items that have no widget are skipped, so a position
        // in "cards" need not be the item's index.
        for (int i = 0; view && i < view->numberOfItems(); ++i) {
            const ResultsCollectionViewItem* item = view->itemAtIndex(i);
            const QWidget* card = item ? item->view() : nullptr;
            if (!card)
                continue;
            // Should contents be shorter than the view's item count, a card beyond its end gets an
            // empty name instead of an out-of-range read.
            const auto row
                = i < static_cast<int>(cards.contents.size()) ? cards.contents[i] : nullptr;
            items.append(
                QJsonObject { { QStringLiteral("name"), row ? row->displayName() : QString() },
                    { QStringLiteral("rect"), rectOf(card) },
                    { QStringLiteral("shown"), isShown(card) },
                    { QStringLiteral("selected"), item->isSelected() } });
        }
        return { { QStringLiteral("rect"), view ? rectOf(view) : QJsonArray() },
            { QStringLiteral("shown"), isShown(view) }, { QStringLiteral("cards"), items } };
    }

    // Several keys appear only for the parts the window has, so a reader must allow for missing
    // ones; without a content controller the object is empty.
    QJsonObject queryWindowState(QueryWindowController& window)
    {
        QJsonObject state;
        QueryWindowContentController* content = window.contentController();
        if (!content)
            return state;
        const QueryTextFieldsVC* field = content->parts().queryTextFieldsVC;
        const QLineEdit* input = field ? field->searchInput : nullptr;
        if (input) {
            // An operation found under the field's key counts as pending until it has finished or
            // been cancelled; none found means not pending.
            const auto pending = GCDAdditions::operationForKey(field->searchDelayKey());
            state.insert(QStringLiteral("query"),
                QJsonObject { { QStringLiteral("text"), input->text() },
                    { QStringLiteral("selectedText"), input->selectedText() },
                    { QStringLiteral("hasFocus"), input->hasFocus() },
                    { QStringLiteral("searchPending"),
                        pending && !pending->isFinished() && !pending->isCancelled() } });
        }
        // Examples win over cards when both are reported as shown, and the list is the answer when
        // neither is.
        QString area = QStringLiteral("list");
        if (content->examplesAreShown())
            area = QStringLiteral("examples");
        else if (content->cardsAreShown())
            area = QStringLiteral("cards");
        state.insert(QStringLiteral("area"), area);
        if (const QWidget* areas = content->parts().resultsOutlineViewContainer->parentWidget())
            state.insert(QStringLiteral("areaRect"), rectOf(areas));
        if (const SearchLocationPopupVC* locations = content->parts().searchLocationVC) {
            const QComboBox* popup = locations->searchLocationPopup;
            state.insert(QStringLiteral("location"), popup->currentText());
            state.insert(QStringLiteral("locationRect"), rectOf(popup));
            state.insert(QStringLiteral("locationMenuOpen"), popup->view()->isVisible());
            state.insert(QStringLiteral("systemItemsShown"), locations->searchInsideSystemAndApps);
            QJsonArray items;
            for (int i = 0; i < popup->count(); ++i)
                items.append(popup->itemText(i));
            state.insert(QStringLiteral("locationItems"), items);
        }
        if (const ProgressVC* progress = content->parts().progressVC) {
            state.insert(QStringLiteral("progress"), progress->progressText->text());
            state.insert(QStringLiteral("progressError"),
                QJsonObject { { QStringLiteral("shown"), isShown(progress->errorImage) },
                    { QStringLiteral("toolTip"), progress->errorImage->toolTip() } });
        }
        if (const QToolButton* quickLook = content->parts().quickLookButton)
            state.insert(QStringLiteral("quickLookButton"),
                QJsonObject { { QStringLiteral("enabled"), quickLook->isEnabled() },
                    { QStringLiteral("rect"), rectOf(quickLook) } });
        if (content->parts().resultsOutlineViewVC)
            state.insert(QStringLiteral("list"), listState(*content->parts().resultsOutlineViewVC));
        if (content->parts().resultsCollectionVC) {
            QJsonObject cards = cardsState(*content->parts().resultsCollectionVC);
            cards.insert(QStringLiteral("containerRect"),
                rectOf(content->parts().resultsCollectionContainer));
            state.insert(QStringLiteral("cards"), cards);
        }
        // Null when watch() has not attached counters to this content, in which case the three
        // counts are left out rather than given as zero.
        if (const auto* counters = content->findChild<WindowCounters*>(
                QStringLiteral("WindowProbeCounters"), Qt::FindDirectChildrenOnly)) {
            state.insert(QStringLiteral("searches"), counters->searches);
            state.insert(QStringLiteral("rowsAppeared"), counters->rowsAppeared);
            state.insert(QStringLiteral("rowsEmptied"), counters->rowsEmptied);
        }
        return state;
    }

    QJsonObject topLevelState(QWidget& widget)
    {
        QJsonObject state { { QStringLiteral("title"), widget.windowTitle() },
            { QStringLiteral("windowId"), QString::number(widget.winId()) },
            { QStringLiteral("rect"), rectOf(&widget) },
            { QStringLiteral("active"), widget.isActiveWindow() } };
        QJsonArray buttons;
        for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
            // Only buttons that hold a checked state and can be seen are listed; findChildren()
            // searches the whole tree below the window.
            if (!button->isCheckable() || !isShown(button))
                continue;
            buttons.append(QJsonObject { { QStringLiteral("text"), plain(button->text()) },
                { QStringLiteral("checked"), button->isChecked() },
                { QStringLiteral("rect"), rectOf(button) } });
        }
        state.insert(QStringLiteral("checkButtons"), buttons);
        if (QueryWindowController* window = QueryWindowController::controllerOf(&widget))
            state.insert(QStringLiteral("queryWindow"), queryWindowState(*window));
        return state;
    }
} // namespace

void WindowProbe::installIfRequested()
{
    // Being set is enough: an empty value also turns the probe on.
    if (!qEnvironmentVariableIsSet(environmentVariable))
        return;
    auto* probe = new WindowProbe;
    // The application object owns the probe from here on, so it should exist by now; the probe
    // then lives until the application object is destroyed.
    probe->setParent(QCoreApplication::instance());
    QDBusConnection::sessionBus().registerObject(
        objectPath, probe, QDBusConnection::ExportScriptableSlots);
    // The handler is for windows loaded from now on, so those already open are watched here first.
    // A window met both ways is not counted twice, since watch() returns when counters exist.
    for (QueryWindowController* window : QueryWindowController::allQueryWindows())
        watch(*window);
    QueryWindowController::addWindowDidLoadHandler(&WindowProbe::watch);
}

void WindowProbe::watch(QueryWindowController& window)
{
    QueryWindowContentController* content = window.contentController();
    if (!content || content->findChild<WindowCounters*>(QStringLiteral("WindowProbeCounters")))
        return;
    // Being a child of the content, the counters go with it, and as context object of the
    // connections below they end those too.
    auto* counters = new WindowCounters(content);
    // Every search of the window that begins (one replaced before it began never does).
    QObject::connect(&content->searchSession(), &SearchSession::searchStarted, counters,
        [counters] { ++counters->searches; });
    const QTreeView* view = content->parts().resultsOutlineViewVC
        ? content->parts().resultsOutlineViewVC->resultsOutlineView
        : nullptr;
    // Follows the model the view has at this moment; without one the row counts stay at zero,
    // while searches are still counted.
    if (const QAbstractItemModel* model = view ? view->model() : nullptr) {
        const auto recount = [counters, model] { counters->rowsChanged(model->rowCount()); };
        QObject::connect(model, &QAbstractItemModel::modelReset, counters, recount);
        // A new list replaces the old one in a layout change.
        QObject::connect(model, &QAbstractItemModel::layoutChanged, counters, recount);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, counters, recount);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, counters, recount);
    }
}

QString WindowProbe::stateJson()
{
    QJsonArray windows;
    // Menus can be top-level widgets too, but are kept out of "windows"; an active popup menu is
    // reported on its own under "menu".
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !qobject_cast<QMenu*>(widget))
            windows.append(topLevelState(*widget));
    }
    QJsonObject state { { QStringLiteral("windows"), windows },
        { QStringLiteral("pid"), QCoreApplication::applicationPid() } };
    if (const auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        state.insert(QStringLiteral("menu"), menuState(*menu));
    if (const QWidget* focus = QApplication::focusWidget())
        state.insert(QStringLiteral("focus"), focus->objectName());
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

QString WindowProbe::State() { return stateJson(); }

} // namespace trawler
