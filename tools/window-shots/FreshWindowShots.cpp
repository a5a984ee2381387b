#include "FreshWindowShots.h"

#include "ShotSupport.h"

#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionView.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

using namespace trawler;
using namespace shots;

namespace {

QLineEdit* field(QueryWindowController* window)
{
    return window->contentController()->parts().queryTextFieldsVC->searchInput;
}

// The window with whatever pop-up shows over it drawn where it shows.
QPixmap withPopup(QWidget* window)
{
    return withPopups(window, { QApplication::activePopupWidget() });
}

// The first search of a new window finds `count` items: the cards, one selected, and the window
// made larger and smaller again.
void firstSearchWithCards(const QString& query, int count, const QString& name,
    const QString& suffix, const std::function<void(const QPixmap&, const QString&)>& save)
{
    QueryWindowController* window = newWindow();
    QueryWindowContentController* content = window->contentController();
    typeKeys(window, query);
    QTest::keyClick(field(window), Qt::Key_Return);
    waitUntil([&] { return finished(content); });
    ResultsCollectionView* cards = content->parts().resultsCollectionVC->resultsCollectionView;
    if (!waitUntil([&] { return cards->numberOfItems() == count; }))
        std::fprintf(stderr, "window-shots: %s gave %d cards, not %d\n", qPrintable(query),
            cards->numberOfItems(), count);
    wait(300);
    save(window->window()->grab(), name + QStringLiteral("-") + suffix);
    if (QWidget* card = cards->findChild<QWidget*>(QStringLiteral("card")))
        QTest::mouseClick(card, Qt::LeftButton);
    wait(300);
    save(window->window()->grab(), name + QStringLiteral("-selected-") + suffix);
    const QSize size = window->window()->size();
    window->window()->resize(size + QSize(160, 100));
    wait(300);
    save(window->window()->grab(), name + QStringLiteral("-selected-resized-") + suffix);
    window->window()->resize(size);
    wait(300);
    save(window->window()->grab(), name + QStringLiteral("-selected-resized-back-") + suffix);
    close(window);
}

} // namespace

void freshWindowShots(
    const QString& suffix, const std::function<void(const QPixmap&, const QString&)>& save)
{
    firstSearchWithCards(
        QStringLiteral("beach"), 1, QStringLiteral("30-first-search-one"), suffix, save);
    firstSearchWithCards(
        QStringLiteral("invoice"), 2, QStringLiteral("31-first-search-two"), suffix, save);

    {
        // One row selected, the focus moved two rows further with Ctrl+Down (the selection
        // stays), and the context menu opened from the keyboard: it acts on the selection.
        QueryWindowController* window = newWindow();
        QueryWindowContentController* content = window->contentController();
        typeKeys(window, QStringLiteral("report"));
        QTest::keyClick(field(window), Qt::Key_Return);
        waitUntil([&] { return finished(content); });
        QTreeView* list = content->parts().resultsOutlineViewVC->resultsOutlineView;
        waitUntil([&] { return list->model()->rowCount() > 3; });
        wait(800);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        wait(200);
        // The menu may run its own event loop: the picture is taken from inside it.
        QTimer::singleShot(400, [&] {
            save(withPopup(window->window()), QStringLiteral("32-keyboard-menu-") + suffix);
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        const QRect row = list->visualRect(list->currentIndex());
        QContextMenuEvent menuKey(
            QContextMenuEvent::Keyboard, row.center(), list->viewport()->mapToGlobal(row.center()));
        QCoreApplication::sendEvent(list->viewport(), &menuKey);
        wait(600);
        close(window);
    }

    {
        // Return pressed as soon as the last key is typed: the rows must not vanish and come
        // back when the typing pause runs out.
        QueryWindowController* window = newWindow();
        QueryWindowContentController* content = window->contentController();
        typeKeys(window, QStringLiteral("report"));
        QTest::keyClick(field(window), Qt::Key_Return);
        waitUntil([&] { return finished(content); });
        wait(200);
        save(window->window()->grab(), QStringLiteral("33-return-after-typing-") + suffix);
        wait(static_cast<int>(QueryTextFieldsVC::searchDelay * 1000) + 400);
        save(window->window()->grab(), QStringLiteral("33-return-after-typing-later-") + suffix);
        close(window);
    }

    {
        // Escape while the search runs.
        QueryWindowController* window = newWindow();
        QueryWindowContentController* content = window->contentController();
        typeKeys(window, QStringLiteral("e"));
        QTest::keyClick(field(window), Qt::Key_Return);
        QCoreApplication::processEvents();
        QTest::keyClick(field(window), Qt::Key_Escape);
        wait(static_cast<int>(QueryTextFieldsVC::searchDelay * 1000) + 400);
        save(window->window()->grab(), QStringLiteral("34-stopped-search-") + suffix);
        std::printf("  progress line: %s\n", qPrintable(progress(content)));
        close(window);
    }

    {
        // Only words no command knows behind the colon.
        QueryWindowController* window = newWindow();
        typeKeys(window, QStringLiteral("report : blorp zzz"));
        QTest::keyClick(field(window), Qt::Key_Return);
        wait(static_cast<int>(QueryTextFieldsVC::errorHiliteDelay * 1000) + 400);
        save(window->window()->grab(), QStringLiteral("35-unknown-words-") + suffix);
        std::printf("  progress line: %s\n", qPrintable(progress(window->contentController())));
        close(window);
    }

    {
        // Recognised command words beside an unknown one, on the field's own background.
        QueryWindowController* window = newWindow();
        typeKeys(window, QStringLiteral("invoice : larger than 50 kb modified this year zebra"));
        wait(static_cast<int>(QueryTextFieldsVC::errorHiliteDelay * 1000) + 400);
        save(window->window()->grab(), QStringLiteral("36-command-words-") + suffix);
        close(window);
    }
}
