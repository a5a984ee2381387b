#pragma once

#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace trawler {

class QueryWindowController;
class QueryWindowContentController;
class QueryWindowMenuBar;

// The top-level window of a query window; it tells its controller when it closes.
class QueryWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit QueryWindow(QueryWindowController* controller);
    QPointer<QueryWindowController> windowController;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The controller of one query window: it keeps the list of open query windows (which owns
// them), numbers and titles each new window, offers the window's menus to its content controller
// and lets the window go when it closes. GUI thread only.
class QueryWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr double leakCheckDelay = 2.5;

    ~QueryWindowController() override;

    // Opens one more query window and gives its controller; `allQueryWindows()` holds it already.
    static QueryWindowController* newQueryWindow();
    // Every open query window, in the order of opening.
    static const std::vector<QueryWindowController*>& allQueryWindows();
    // The number of query windows loaded in this run; it never goes down.
    static int nextWindowDisplayNumber();
    // The controller of the query window that holds `widget`, if any.
    static QueryWindowController* controllerOf(const QWidget* widget);

    // Called with every new window before it is shown, so that other parts of the application
    // can add their menu controllers and commands to it.
    using WindowDidLoadHandler = std::function<void(QueryWindowController&)>;
    static void addWindowDidLoadHandler(WindowDidLoadHandler handler);

    void windowDidLoad();
    void windowWillClose();
    void showWindow();

    QueryWindow* window() const { return window_.get(); }
    QueryWindowContentController* contentController() const;
    QueryWindowMenuBar* menus() const;

    QPointer<QMenu> sharingMenu;
    QPointer<QMenu> actionMenu;
    QPointer<QMenu> scriptingMenu;
    QPointer<QMenu> quickLookMenu;
    WeakContentController windowContentController;

private:
    QueryWindowController();
    friend class QueryWindowStoryboard;

    std::unique_ptr<QueryWindow> window_;
    bool shown = false;
};

// Logs an object that is still alive some time after it should have gone with its window.
struct LeakDetector {
    static void check(QObject* object);
};

} // namespace trawler
