/*
 * Opens, numbers, titles and closes query windows, and keeps the list of those that are open.
 * `newQueryWindow` lists the new controller, runs the registered handlers on it and only then
 * shows it, so a handler finds it in the list but not yet on screen. Closing runs from the
 * window's `closeEvent` to `windowWillClose`, which takes the controller off the list and leaves
 * its deletion to the event loop. The list, the window counter and the handlers are shared statics
 * without a lock, so all of this has to stay on one thread.
 */
#include "Dragnet/querywindow/QueryWindowController.h"

#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/querywindow/QueryWindowStoryboard.h"

#include <QCloseEvent>

#include <algorithm>

namespace trawler {

namespace {
    // Made on the first call, as are the two statics below, so their use doesn't depend on the
    // order in which source files are initialised.
    std::vector<QueryWindowController*>& openWindows()
    {
        static std::vector<QueryWindowController*> windows;
        return windows;
    }

    int& displayNumber()
    {
        static int number = 0;
        return number;
    }

    std::vector<QueryWindowController::WindowDidLoadHandler>& windowDidLoadHandlers()
    {
        static std::vector<QueryWindowController::WindowDidLoadHandler> handlers;
        return handlers;
    }
} // namespace

QueryWindow::QueryWindow(QueryWindowController* controller)
    : windowController(controller)
{
    setObjectName(QStringLiteral("QueryWindow"));
}

// The base class decides first: a close that was refused leaves the window open, and the
// controller must not hear of it.
void QueryWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && windowController)
        windowController->windowWillClose();
}

QueryWindowController::QueryWindowController()
{
    setObjectName(QStringLiteral("queryWindowController"));
}

// Erasing finds nothing if `windowWillClose` has already taken the controller off; a controller
// deleted in another way is removed here.
QueryWindowController::~QueryWindowController()
{
    auto& windows = openWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

QueryWindowController* QueryWindowController::newQueryWindow()
{
    QueryWindowController* controller = QueryWindowStoryboard::instantiateController();
    openWindows().push_back(controller);
    for (const auto& handler : windowDidLoadHandlers())
        handler(*controller);
    controller->showWindow();
    return controller;
}

const std::vector<QueryWindowController*>& QueryWindowController::allQueryWindows()
{
    return openWindows();
}

int QueryWindowController::nextWindowDisplayNumber() { return displayNumber(); }

// Looks only at the widget's own top-level window, so a widget inside a separate dialog gives
// null.
QueryWindowController* QueryWindowController::controllerOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    auto* window = qobject_cast<QueryWindow*>(widget->window());
    return window ? window->windowController.data() : nullptr;
}

void QueryWindowController::addWindowDidLoadHandler(WindowDidLoadHandler handler)
{
    windowDidLoadHandlers().push_back(std::move(handler));
}

QueryWindowContentController* QueryWindowController::contentController() const
{
    return qobject_cast<QueryWindowContentController*>(window_->centralWidget());
}

QueryWindowMenuBar* QueryWindowController::menus() const
{
    return qobject_cast<QueryWindowMenuBar*>(window_->menuBar());
}

// The counter goes up before the title is made: the first window is "Find", the second "Find #2".
// Closing that one and opening another gives "Find #3".
void QueryWindowController::windowDidLoad()
{
    Logger::LogFunc();
    ++displayNumber();
    window_->setWindowTitle(displayNumber() < 2
            ? QStringLiteral("Find")
            : QStringLiteral("Find #") + QString::number(displayNumber()));
}

void QueryWindowController::showWindow()
{
    // The content is connected once, before the first show; later calls only bring the window
    // forward.
    if (!shown) {
        shown = true;
        if (auto* content = contentController())
            content->viewWillAppear();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QueryWindowController::windowWillClose()
{
    // The cast goes across from the interface to the object behind it, and gives null if the
    // content has already gone.
    if (auto* content = dynamic_cast<QObject*>(windowContentController.get()))
        LeakDetector::check(content);
    auto& windows = openWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    // Not now: the window is still inside its own close handling.
    deleteLater();
}

void LeakDetector::check(QObject* object)
{
    QPointer<QObject> held(object);
    // The description is put together now, because the object should no longer exist when the
    // delayed check runs. The guarded pointer is null by then unless something kept the object
    // alive.
    const QString description = QString::fromLatin1(object->metaObject()->className())
        + QLatin1Char(' ') + object->objectName();
    GCDAdditions::perform(QueryWindowController::leakCheckDelay, [held, description] {
        if (held)
            Logger::LogFunc(
                QStringLiteral("\u2022\u2022\u2022\u2022\u00A0Memory Leak! ") + description);
    });
}

} // namespace trawler
