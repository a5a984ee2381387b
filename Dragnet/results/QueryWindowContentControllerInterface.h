#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace trawler {

class UINode;

// How the parts of one query window (query field, pop-ups, path bar, result views, menus) call
// back into the window's content controller, its only implementer. It lives here, with the
// result views that call it, so that they never include the query window above them. Everything
// is called and answered on the GUI thread. Holders keep a `WeakContentController`, never an
// owning pointer.
class QueryWindowContentControllerInterface {
public:
    virtual ~QueryWindowContentControllerInterface() = default;

    // Runs the query as the query field holds it now, at once.
    virtual void performSearch() = 0;
    // The same when typing has paused, except that a search already running for the same text
    // at the same location goes on instead of starting again.
    virtual void performSearchAfterTyping() = 0;
    // The same for Return in the query field, except that a search for the same text at the
    // same location that has not yet ended goes on; once it has ended, Return searches again.
    virtual void performSearchOnReturn() { performSearch(); }
    // Opens the preview panel for the selected results, or closes it when it is open.
    virtual void showQuickLookPanel() = 0;
    // Opens every relevant item, in order.
    virtual void resultsDoubleClick() = 0;
    // Brings the path bar, the selection-commands menu and a visible preview up to date.
    virtual void selectionDidChange() = 0;
    // Puts the text into the query field as if typed; its search follows after the typing delay.
    virtual void changeCurrentSearchTextAndSearch(const QString& text) = 0;
    // The rows the selection commands act on: in the list, the right-clicked row alone when it
    // lies outside the selection, else the selected rows in row order; with the cards shown, the
    // one selected card or nothing.
    virtual std::vector<std::shared_ptr<UINode>> relevantItems() const = 0;
};

} // namespace trawler

#define QueryWindowContentControllerInterface_iid                                                  \
    "com.bluepine.Trawler.QueryWindowContentControllerInterface"
Q_DECLARE_INTERFACE(
    trawler::QueryWindowContentControllerInterface, QueryWindowContentControllerInterface_iid)

namespace trawler {

// A non-owning reference to a content controller: empty once the controller's QObject is gone.
// The implementer is a QObject that lists the interface in Q_INTERFACES.
class WeakContentController {
public:
    WeakContentController() = default;
    explicit WeakContentController(QObject* controller)
        : object(controller)
    {
    }

    void reset(QObject* controller = nullptr) { object = controller; }
    QueryWindowContentControllerInterface* get() const
    {
        return qobject_cast<QueryWindowContentControllerInterface*>(object.data());
    }
    explicit operator bool() const { return get() != nullptr; }
    QueryWindowContentControllerInterface* operator->() const { return get(); }

private:
    QPointer<QObject> object;
};

} // namespace trawler
