#pragma once

#include "Dragnet/app/OpenPanel.h"
#include "Dragnet/core/RememberedFolders.h"

#include <QPointer>
#include <QWidget>

class QMimeData;

namespace trawler {

class PreferencesListTable;

// The Remembered Folders pane: the folders a query can name by their name. One row per folder,
// by name; folders are added through a folder dialog or by dropping them onto the list, and the
// selected one is forgotten with the Remove button or the Delete key. Every change is stored at
// once and the list read back from the settings.
class RemberedFoldersVC : public QWidget {
    Q_OBJECT
public:
    explicit RemberedFoldersVC(QWidget* parent = nullptr);

    QPointer<PreferencesListTable> tableView;
    // The stored folders as the list shows them.
    RememberedFolders displayItems;
    OpenPanel openPanel = runOpenPanel;

    void addFolderAction();
    // Forgets the folders of the selected rows.
    void deleteAction();
    // Qt::LinkAction for a local file or folder that is not remembered by that path, else none.
    Qt::DropAction validateDrop(const QMimeData* drag) const;
    bool acceptDrop(const QMimeData* drag);
    // Reads the folders again and shows them.
    void reload();
};

} // namespace trawler
