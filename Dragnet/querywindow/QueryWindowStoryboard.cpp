/*
 * Assembles a complete query window and returns its controller. The order matters: the menu bar
 * and content controller come first because later steps take menus and parts from them, then the
 * child controllers are made and handed to the content, then the menu commands are connected, and
 * windowDidLoad() ends the sequence. The controller owns the window through window_, while the
 * caller receives the controller as a plain pointer.
 */
#include "Dragnet/querywindow/QueryWindowStoryboard.h"

#include "Dragnet/querywindow/ExamplesView.h"
#include "Dragnet/querywindow/HelpWindow.h"
#include "Dragnet/querywindow/PathVC.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/querywindow/SearchArgumentsPopupVC.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/querywindow/SelectionCommands.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace trawler {

namespace {
    // The edit commands go to whichever widget has the keyboard focus, when it takes them.
    void sendToFocus(QAction* action, const char* slot)
    {
        // The slot is found by name at run time, so a focused widget that lacks it is left
        // unchanged, as is everything when no widget has the focus. The lambda keeps only the
        // pointer to the name, which must therefore outlive the action; string literals do.
        QObject::connect(action, &QAction::triggered, action, [slot] {
            if (QWidget* focus = QApplication::focusWidget())
                QMetaObject::invokeMethod(focus, slot);
        });
    }
} // namespace

QueryWindowController* QueryWindowStoryboard::instantiateController()
{
    auto* controller = new QueryWindowController;
    controller->window_ = std::make_unique<QueryWindow>(controller);
    QueryWindow* window = controller->window_.get();
    window->resize(900, 600);
    window->setMinimumSize(560, 320);

    auto* menus = new QueryWindowMenuBar(window);
    window->setMenuBar(menus);
    auto* content = new QueryWindowContentController(window);
    window->setCentralWidget(content);

    // The share menu handed over here is the same object the controller keeps as sharingMenu, so
    // entries put in it by one are seen by the other.
    content->selectionCommands().setMenus(menus->selectionMenu, menus->shareMenu);
    controller->sharingMenu = menus->shareMenu;
    controller->scriptingMenu = menus->scriptsMenu;
    // The menu made together with the button in the layout, so the content controller must exist
    // by now.
    controller->actionMenu = content->parts().actionButton->menu();
    controller->quickLookMenu = new QMenu(window);
    controller->quickLookMenu->addAction(
        QStringLiteral("Preview"), content, [content] { content->quickLookAction(); });

    // The list is built in full, left to right, before the loop starts: all the children exist
    // when the first one is prepared. The content is their parent.
    for (QObject* child :
        std::initializer_list<QObject*> { new SearchLocationPopupVC(content), new PathVC(content),
            new QueryTextFieldsVC(content), new SearchArgumentsPopupVC(content),
            new ResultsCollectionVC(content), new ProgressVC(content),
            new ResultsOutlineViewVC(content), new ExamplesView(content) })
        content->prepare(child);

    // New Window and Quit belong to the application, which connects them.
    QObject::connect(menus->closeWindowAction, &QAction::triggered, window, &QWidget::close);
    // These names must match slots exactly and carry no parentheses; a misspelt one still compiles
    // and fails only when the command is used.
    sendToFocus(menus->undoAction, "undo");
    sendToFocus(menus->redoAction, "redo");
    sendToFocus(menus->cutAction, "cut");
    sendToFocus(menus->copyAction, "copy");
    sendToFocus(menus->pasteAction, "paste");
    sendToFocus(menus->selectAllAction, "selectAll");
    QObject::connect(
        menus->findAction, &QAction::triggered, content, [content] { content->selectQueryText(); });
    content->selectionCommands().connectSelectionCommands(*menus,
        { content->parts().resultsOutlineViewContainer,
            content->parts().resultsCollectionContainer });
    // The controller is the context object, so the connection ends with it.
    QObject::connect(
        menus->helpAction, &QAction::triggered, controller, [] { HelpWindow::show(); });

    // Last, so that the controller finds its menus set and the children already prepared.
    controller->windowDidLoad();
    return controller;
}

} // namespace trawler
