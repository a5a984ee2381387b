/*
 * Manages a single preference window and announces its changes. show() creates the window and its
 * controller or brings the existing one forward, and the constructor fills the tabs with the four
 * panes. PreferencesDidChangeNotification is posted when the window is built, when the General or
 * Columns pane reports a change, and when the window closes. The shared pointer is cleared at
 * closing, before the window is deleted, so the next show() builds a new one.
 */
#include "Dragnet/app/PreferencesWindowController.h"

#include "Dragnet/app/GeneralVC.h"
#include "Dragnet/app/IgnoreItemsVC.h"
#include "Dragnet/app/PreferencesTabController.h"
#include "Dragnet/app/RemberedFoldersVC.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/results/ColumnsVC.h"
#include "Dragnet/results/DesktopKeys.h"
#include "Platform/foundation/NotificationCenter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace trawler {

namespace {
    // A QPointer, so it also turns null if the controller is destroyed without a close event.
    QPointer<PreferencesWindowController>& sharedController()
    {
        static QPointer<PreferencesWindowController> controller;
        return controller;
    }

    void postPreferencesDidChange()
    {
        platform::NotificationCenter::defaultCenter().post(
            PreferencesKeys::PreferencesDidChangeNotification);
    }
} // namespace

// Null while no preference window is open.
PreferencesWindowController* PreferencesWindowController::shared() { return sharedController(); }

PreferencesWindowController* PreferencesWindowController::show()
{
    if (!sharedController()) {
        // The window owns its controller; closing it deletes both.
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        sharedController() = new PreferencesWindowController(window);
        // Called after the shared pointer is set, so code that reacts to the notification can
        // already reach the controller through shared().
        sharedController()->windowDidLoad();
    }
    QWidget* window = sharedController()->window();
    window->show();
    window->raise();
    window->activateWindow();
    return sharedController();
}

PreferencesWindowController* PreferencesWindowController::show(const QString& tabIdentifier)
{
    PreferencesWindowController* controller = show();
    // An identifier that no tab has is ignored, and the window stays on its current tab.
    controller->tabController()->selectTab(tabIdentifier);
    return controller;
}

PreferencesWindowController::PreferencesWindowController(QWidget* window)
    : QObject(window)
    , window_(window)
{
    setObjectName(QStringLiteral("PreferencesWindowController"));
    window_->setObjectName(QStringLiteral("PreferencesWindow"));
    window_->setWindowTitle(QStringLiteral("Preferences"));
    window_->resize(defaultWidth, defaultHeight);
    // The filter is how the controller learns of the window closing and of keys pressed in it.
    window_->installEventFilter(this);

    tabController_ = new PreferencesTabController(window_);
    auto* general = new GeneralVC(tabController_);
    // The General and Columns panes report changes through this callback; the other two panes are
    // given none here.
    general->changedPreference = [this] { changedPreference(); };
    tabController_->addPane(
        general, QStringLiteral("General"), QStringLiteral("preferences-system"));
    tabController_->addPane(new RemberedFoldersVC(tabController_),
        QStringLiteral("Remembered Folders"), QStringLiteral("user-bookmarks"));
    tabController_->addPane(
        new IgnoreItemsVC(tabController_), QStringLiteral("Ignore List"), QStringLiteral("folder"));
    auto* columns = new ColumnsVC(tabController_);
    columns->changedPreference = [this] { changedPreference(); };
    tabController_->addPane(
        columns, QStringLiteral("Columns"), QStringLiteral("x-office-spreadsheet"));
    // Must follow the last addPane(), since it looks for the ignored tab among those present.
    tabController_->viewDidLoad();

    auto* layout = new QVBoxLayout(window_);
    layout->addWidget(tabController_);
}

GeneralVC* PreferencesWindowController::generalVC() const
{
    // Found by type and through all levels, because the tab widget places its pages inside an
    // inner container. The other pane getters work the same way.
    return tabController_->findChild<GeneralVC*>();
}

RemberedFoldersVC* PreferencesWindowController::rememberedFoldersVC() const
{
    return tabController_->findChild<RemberedFoldersVC*>();
}

IgnoreItemsVC* PreferencesWindowController::ignoreItemsVC() const
{
    return tabController_->findChild<IgnoreItemsVC*>();
}

ColumnsVC* PreferencesWindowController::columnsVC() const
{
    return tabController_->findChild<ColumnsVC*>();
}

void PreferencesWindowController::windowDidLoad() { postPreferencesDidChange(); }

void PreferencesWindowController::changedPreference() { postPreferencesDidChange(); }

void PreferencesWindowController::windowWillClose()
{
    // WA_DeleteOnClose deletes the window later, from the event loop. Clearing the pointer now
    // keeps a show() in between from reviving a window about to vanish. The comparison leaves the
    // pointer alone if it already refers to a newer controller.
    if (sharedController() == this)
        sharedController() = nullptr;
    // Posted after the pointer is cleared, so shared() no longer returns this controller to anyone
    // who reacts.
    postPreferencesDidChange();
}

bool PreferencesWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed here: it passes on to the window, which then really closes.
    if (watched == window_ && event->type() == QEvent::Close)
        windowWillClose();
    // Escape and Ctrl+W close the window as they close a dialog. Only keys no pane took reach
    // the window: Escape in a row being edited ends the edit, a recorder records its key.
    if (watched == window_ && event->type() == QEvent::KeyPress
        && isCloseWindowKey(*static_cast<QKeyEvent*>(event))) {
        // close() sends a close event through this same filter, so windowWillClose() runs for the
        // keys as well. Returning true then consumes the key.
        window_->close();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace trawler
