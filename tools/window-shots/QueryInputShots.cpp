#include "QueryInputShots.h"

#include "Dragnet/language/SearchAutoComplete.h"
#include "Dragnet/querywindow/ExamplesView.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchArgumentsPopupVC.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolButton>

using namespace trawler;

namespace {

void wait(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Empties the field and types the text key by key, without Return.
void typeOnly(QueryWindowContentController* content, const QString& text)
{
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The window with a pop-up menu drawn where it shows (a menu is a window of its own).
QPixmap withPopup(QWidget* window, QWidget* popup)
{
    QPixmap picture = window->grab();
    if (popup && popup->isVisible()) {
        QPainter painter(&picture);
        painter.drawPixmap(
            popup->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), popup->grab());
    }
    return picture;
}

class ShotApplications : public ApplicationNamesSource {
public:
    QStringList namesOfAllApps() override
    {
        // As the desktop names them: the names of their desktop entries.
        return { QStringLiteral("Calculator"), QStringLiteral("Quick Notes"),
            QStringLiteral("Vim") };
    }
};

} // namespace

void queryInputShots(QueryWindowController* window, const QString& suffix,
    const std::function<void(const QPixmap&, const QString&)>& save)
{
    QueryWindowContentController* content = window->contentController();
    QWidget* shown = window->window();

    typeOnly(content, QStringLiteral("report : modified la"));
    wait(200);
    save(shown->grab(), QStringLiteral("10-typing-completion-") + suffix);

    // An application name that holds the typed word elsewhere than at its start comes as a hint.
    // The harness's own list: a machine without a desktop may have no applications at all.
    SearchAutoComplete::shared().setApplicationNamesSource(std::make_shared<ShotApplications>());
    typeOnly(content, QStringLiteral("notes"));
    wait(200);
    save(shown->grab(), QStringLiteral("10-typing-hint-") + suffix);

    typeOnly(content, QStringLiteral("report : zebra"));
    wait(static_cast<int>(QueryTextFieldsVC::errorHiliteDelay * 1000) + 300);
    save(shown->grab(), QStringLiteral("11-unknown-word-red-") + suffix);

    typeOnly(content, QStringLiteral("report"));
    QTest::keyClick(content->parts().queryTextFieldsVC->searchInput, Qt::Key_Return);
    wait(300);
    SearchArgumentsPopupVC* conditions = content->parts().searchArgumentsPopupVC;
    QToolButton* button = conditions->searchArgumentsPopup;
    // Opened leftwards from the button's right edge, so that the picture of the window holds it.
    QMenu* menu = conditions->commandsMenu;
    menu->popup(
        button->mapToGlobal(QPoint(button->width() - menu->sizeHint().width(), button->height())));
    wait(300);
    save(withPopup(shown, conditions->commandsMenu), QStringLiteral("12-condition-menu-") + suffix);
    conditions->commandsMenu->hide();

    for (QAction* item : conditions->commandsMenu->actions()) {
        if (item->text() == QLatin1String("Kind")) {
            item->trigger();
            break;
        }
    }
    wait(300);
    save(shown->grab(), QStringLiteral("13-condition-added-") + suffix);

    // The examples show until the first search: a fresh window, its timer's ticks given by hand.
    QueryWindowController* fresh = QueryWindowController::newQueryWindow();
    wait(300);
    ExamplesView* examples = fresh->contentController()->parts().examplesViewVC;
    examples->timerFired();
    wait(static_cast<int>(ExamplesView::fadeDuration * 1000) + 300);
    save(fresh->window()->grab(), QStringLiteral("14-examples-") + suffix);
    examples->timerFired();
    wait(static_cast<int>(ExamplesView::fadeDuration * 500));
    save(fresh->window()->grab(), QStringLiteral("15-examples-fading-") + suffix);
    examples->timerFired();
    wait(static_cast<int>(ExamplesView::fadeDuration * 1000) + 300);
    save(fresh->window()->grab(), QStringLiteral("16-examples-next-") + suffix);
    fresh->window()->close();
    wait(100);
}
