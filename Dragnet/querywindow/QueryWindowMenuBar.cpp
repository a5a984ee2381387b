#include "Dragnet/querywindow/QueryWindowMenuBar.h"

#include <QIcon>
#include <QKeySequence>
#include <QMenu>

namespace trawler {

namespace {
    // A fixed sequence, the same whatever the desktop theme binds to the standard keys (a theme
    // may bind Close to Ctrl+F4 and Quit to nothing); the standard keys only where the text
    // editing conventions of the desktop should win.
    QKeySequence fixed(const char* sequence)
    {
        return QKeySequence(QString::fromLatin1(sequence), QKeySequence::PortableText);
    }

    QAction* item(QMenu* menu, const QString& title, const QKeySequence& shortcut = {},
        const char* icon = nullptr)
    {
        QAction* action = menu->addAction(title);
        action->setShortcut(shortcut);
        if (icon)
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        return action;
    }

    QAction* placeholder(QMenu* menu, const QString& title, const QKeySequence& shortcut = {},
        const char* icon = nullptr)
    {
        QAction* action = item(menu, title, shortcut, icon);
        action->setEnabled(false);
        return action;
    }
} // namespace

QueryWindowMenuBar::QueryWindowMenuBar(QWidget* parent)
    : QMenuBar(parent)
{
    setObjectName(QStringLiteral("queryWindowMenuBar"));

    fileMenu = addMenu(QStringLiteral("&File"));
    newWindowAction = item(fileMenu, QStringLiteral("New Window"), fixed("Ctrl+N"), "window-new");
    closeWindowAction
        = item(fileMenu, QStringLiteral("Close Window"), fixed("Ctrl+W"), "window-close");
    fileMenu->addSeparator();
    quitAction = item(fileMenu, QStringLiteral("Quit"), fixed("Ctrl+Q"), "application-exit");

    editMenu = addMenu(QStringLiteral("&Edit"));
    undoAction = item(editMenu, QStringLiteral("Undo"), QKeySequence::Undo, "edit-undo");
    redoAction = item(editMenu, QStringLiteral("Redo"), QKeySequence::Redo, "edit-redo");
    editMenu->addSeparator();
    cutAction = item(editMenu, QStringLiteral("Cut"), QKeySequence::Cut, "edit-cut");
    copyAction = item(editMenu, QStringLiteral("Copy"), fixed("Ctrl+C"), "edit-copy");
    pasteAction = item(editMenu, QStringLiteral("Paste"), QKeySequence::Paste, "edit-paste");
    selectAllAction
        = item(editMenu, QStringLiteral("Select All"), QKeySequence::SelectAll, "edit-select-all");
    editMenu->addSeparator();
    findAction = item(editMenu, QStringLiteral("Find"), fixed("Ctrl+F"), "edit-find");
    editMenu->addSeparator();
    preferencesAction = placeholder(
        editMenu, QStringLiteral("Preferences…"), fixed("Ctrl+,"), "preferences-system");
    preferencesAction->setMenuRole(QAction::PreferencesRole);

    selectionMenu = addMenu(QStringLiteral("&Selection"));
    openAction = item(selectionMenu, QStringLiteral("Open"), fixed("Ctrl+O"), "document-open");
    showInFileManagerAction = item(selectionMenu, QStringLiteral("Show in File Manager"),
        fixed("Ctrl+Alt+R"), "system-file-manager");
    propertiesAction = item(
        selectionMenu, QStringLiteral("Properties"), fixed("Alt+Return"), "document-properties");
    selectionMenu->addSeparator();
    moveToTrashAction
        = item(selectionMenu, QStringLiteral("Move to Trash"), fixed("Del"), "user-trash");
    copyPathAction
        = item(selectionMenu, QStringLiteral("Copy Path"), fixed("Ctrl+Shift+C"), "edit-copy");
    previewAction
        = item(selectionMenu, QStringLiteral("Preview"), fixed("Space"), "document-preview");
    // Delete and Space edit text in the query field: the menu shows them, and only the result
    // views act on them (the window connects Delete there; the views take Space themselves).
    moveToTrashAction->setShortcutContext(Qt::WidgetShortcut);
    previewAction->setShortcutContext(Qt::WidgetShortcut);
    selectionMenu->addSeparator();
    shareMenu = selectionMenu->addMenu(QStringLiteral("Share"));
    shareMenu->setObjectName(QStringLiteral("shareMenu"));

    // Two fixed items; the recent queries follow them.
    // Each menu has a letter of its own: Alt+S opens Selection, Alt+I History.
    historyMenu = addMenu(QStringLiteral("H&istory"));
    clearHistoryAction = placeholder(historyMenu, QStringLiteral("Clear History"));
    historyMenu->addSeparator();

    // Three fixed items; the user's scripts follow them.
    scriptsMenu = addMenu(QStringLiteral("S&cripts"));
    QAction* scriptsHint
        = scriptsMenu->addAction(QStringLiteral("Scripts Run on the Selected Results"));
    scriptsHint->setEnabled(false);
    openScriptsFolderAction
        = placeholder(scriptsMenu, QStringLiteral("Open Scripts Folder"), {}, "folder-open");
    scriptsMenu->addSeparator();

    helpMenu = addMenu(QStringLiteral("&Help"));
    helpAction = item(helpMenu, QStringLiteral("Trawler Help"), fixed("F1"), "help-contents");
    websiteAction = placeholder(helpMenu, QStringLiteral("Trawler Website"));
    helpMenu->addSeparator();
    checkForUpdatesAutomaticallyAction
        = placeholder(helpMenu, QStringLiteral("Check for Updates Automatically"));
    checkForUpdatesAutomaticallyAction->setCheckable(true);
    debugMenu = helpMenu->addMenu(QStringLiteral("Debug"));
    showLogAction = placeholder(debugMenu, QStringLiteral("Show Log"));
    // Shown in pre-release builds only, by the application.
    debugMenu->menuAction()->setVisible(false);
}

} // namespace trawler
