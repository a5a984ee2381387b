/*
 * Lets the shot functions drive a query window from a single thread: they send keys straight to
 * its query field, then run the event loop until a time has passed or a condition holds. The state
 * of a search is read from the text of the progress line, so finished depends on its exact
 * wording. Pictures are put together from separate grabs, because grabbing a window leaves out its
 * pop-ups.
 */
#include "ShotSupport.h"

#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QTest>

using namespace trawler;

namespace shots {

void wait(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The condition is tested before the deadline, so one that already holds returns at once without
// handling events, and one that comes true in the last slice still counts.
bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString progress(QueryWindowContentController* content)
{
    return content->parts().progressVC->progressText->text();
}

// An empty line counts as unfinished, so a wait begun before any progress text appears does not
// end early.
bool finished(QueryWindowContentController* content)
{
    const QString text = progress(content);
    return !text.isEmpty() && !text.endsWith(QStringLiteral("Searching..."));
}

// Both waits may time out unnoticed; the window is returned even then.
QueryWindowController* newWindow()
{
    QueryWindowController* window = QueryWindowController::newQueryWindow();
    QueryWindowContentController* content = window->contentController();
    waitUntil([&] { return window->window()->isVisible(); });
    waitUntil([&] { return !content->parts().searchLocationVC->rebuildIsPending(); });
    wait(150);
    return window;
}

void close(QueryWindowController* window)
{
    window->window()->close();
    wait(150);
}

// Clears nothing first: text already in the field stays. The search is left to pressReturn.
void typeKeys(QueryWindowController* window, const QString& text)
{
    QLineEdit* input = window->contentController()->parts().queryTextFieldsVC->searchInput;
    input->setFocus();
    QTest::keyClicks(input, text);
}

void pressReturn(QueryWindowController* window)
{
    QTest::keyClick(
        window->contentController()->parts().queryTextFieldsVC->searchInput, Qt::Key_Return);
}

QPixmap withPopups(QWidget* window, std::initializer_list<QWidget*> popups)
{
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    // Null and hidden pop-ups are skipped, and later ones cover earlier ones. A pop-up at (340,
    // 260) on the screen over a window at (300, 200) is drawn at (40, 60); what lies outside the
    // window's picture is cut off.
    for (QWidget* popup : popups) {
        if (popup && popup->isVisible())
            painter.drawPixmap(
                popup->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), popup->grab());
    }
    return picture;
}

} // namespace shots
