/*
 * Brings a query window into a given state, lets the event loop run and hands a picture of it to
 * the caller's save function. The window must already show the results a function needs; only
 * unreadableFoldersShots waits for a search to finish. The small-window shot restores the size it
 * found, while the row selected for the last Quick Look picture stays selected.
 */
#include "ResultStateShots.h"

#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchSession.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "ShotSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <cerrno>

using namespace trawler;

namespace shots {

void unreadableFoldersShots(
    QueryWindowController* window, const QString& tree, const QString& suffix, const Save& save)
{
    QueryWindowContentController* content = window->contentController();
    // The reports below must reach a search that has ended. The answer is not checked: when the
    // default ten seconds run out, the shots go on all the same.
    waitUntil([&] { return finished(content); });
    // As the sources report folders they could not read; the last one after the end.
    for (const char* folder : { "/Private/Taxes", "/Private/Mail", "/Backups/old disk" })
        Q_EMIT content->searchSession().searchError(
            EACCES, (tree + QString::fromUtf8(folder)).toStdString());
    wait(150);
    save(window->window()->grab(), QStringLiteral("07-error-") + suffix);

    QLabel* image = content->parts().progressVC->errorImage;
    // Shown by hand, as no mouse rests on the image here. Qt shows no tip for an empty text.
    QToolTip::showText(image->mapToGlobal(QPoint(0, 0)), image->toolTip(), image);
    wait(300);
    QWidget* tip = nullptr;
    // QToolTip gives no access to its label, so it is found among the top-level widgets by Qt's
    // internal class name. If none is visible, tip stays null and withPopups leaves it out.
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown->isVisible() && shown->inherits("QTipLabel"))
            tip = shown;
    }
    // Above the image, inside the window's picture (a desktop puts it below, off the window).
    if (tip)
        tip->move(image->mapToGlobal(QPoint(image->width() - tip->width(), -tip->height() - 4)));
    // The right edges of tip and image now line up: a tip 200 wide over an image 16 wide starts
    // 184 to its left.
    save(withPopups(window->window(), { tip }), QStringLiteral("07-error-tooltip-") + suffix);
    QToolTip::hideText();
    wait(150);
}

void smallWindowCardsShot(QueryWindowController* window, const QString& suffix, const Save& save)
{
    // Kept so that later shots get the window at its former size.
    const QSize size = window->window()->size();
    window->window()->resize(600, 400);
    wait(300);
    save(window->window()->grab(), QStringLiteral("06-cards-600x400-") + suffix);
    window->window()->resize(size);
    wait(150);
}

void quickLookButtonShots(QueryWindowController* window, const QString& suffix, const Save& save)
{
    QueryWindowContentController* content = window->contentController();
    QTreeView* list = content->parts().resultsOutlineViewVC->resultsOutlineView;
    // The end of the search bar, three times as large: the field's end, the condition and
    // action buttons and the Quick Look button.
    const auto searchBar = [&] {
        // Waiting here covers both pictures, each taken just after the selection changed.
        wait(150);
        // With the action button at 700 in a content 800 wide, the strip starts at 580, is 220
        // wide and comes out 660 wide.
        const int left = content->parts().actionButton->x() - 120;
        const QRect bar(QPoint(left, 0),
            QSize(content->width() - left,
                content->parts().quickLookButton->geometry().bottom() + 8));
        const QPixmap picture = content->grab(bar);
        return picture.scaled(picture.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    // An earlier shot may have left a row selected.
    list->clearSelection();
    save(searchBar(), QStringLiteral("15-quicklook-disabled-") + suffix);
    list->setFocus();
    // Needs at least one row: in an empty list the index is invalid and nothing gets selected.
    list->selectionModel()->select(list->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    save(searchBar(), QStringLiteral("15-quicklook-enabled-") + suffix);
}

} // namespace shots
