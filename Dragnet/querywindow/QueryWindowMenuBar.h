#pragma once

#include <QMenuBar>

class QAction;
class QMenu;

namespace trawler {

// The menu bar of one query window: File, Edit, Selection, History, Scripts and Help. Items whose
// command is not in the window yet are present and disabled; whoever brings the command connects
// the item and enables it.
class QueryWindowMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit QueryWindowMenuBar(QWidget* parent = nullptr);

    QMenu* fileMenu = nullptr;
    QAction* newWindowAction = nullptr;
    QAction* closeWindowAction = nullptr;
    QAction* quitAction = nullptr;

    QMenu* editMenu = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* cutAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;
    QAction* selectAllAction = nullptr;
    QAction* findAction = nullptr;
    QAction* preferencesAction = nullptr;

    // The selection commands; also the context menu of both result views.
    QMenu* selectionMenu = nullptr;
    QAction* openAction = nullptr;
    QAction* showInFileManagerAction = nullptr;
    QAction* propertiesAction = nullptr;
    QAction* moveToTrashAction = nullptr;
    QAction* copyPathAction = nullptr;
    QAction* previewAction = nullptr;
    QMenu* shareMenu = nullptr;

    QMenu* historyMenu = nullptr;
    QAction* clearHistoryAction = nullptr;

    QMenu* scriptsMenu = nullptr;
    QAction* openScriptsFolderAction = nullptr;

    QMenu* helpMenu = nullptr;
    QAction* helpAction = nullptr;
    QAction* websiteAction = nullptr;
    QAction* checkForUpdatesAutomaticallyAction = nullptr;
    QMenu* debugMenu = nullptr;
    QAction* showLogAction = nullptr;
};

} // namespace trawler
