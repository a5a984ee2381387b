#pragma once

#include "Dragnet/app/OpenPanel.h"
#include "Dragnet/core/IgnoreItems.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QMimeData;

namespace trawler {

class PreferencesListTable;

// The Ignore List pane: the file-name extensions, then the folders, whose items searches leave
// out. Entries are added through dialogs or by dropping folders (their paths) and files (their
// extensions) onto the list, edited in place, and removed with the Remove button or the Delete
// key. Every change is stored at once and the list read back from the settings; the next search
// reads it.
class IgnoreItemsVC : public QWidget {
    Q_OBJECT
public:
    explicit IgnoreItemsVC(QWidget* parent = nullptr);

    QPointer<PreferencesListTable> ignoreTable;
    // The stored list as the table shows it.
    IgnoreItems displayData;
    OpenPanel openPanel = runOpenPanel;
    // Tells the user an edit was refused.
    std::function<void()> beep;

    void addFolderAction();
    // Adds the extension of a chosen file.
    void addExtensionAction();
    // Editing a row ended with this text: stores the changed entry, or beeps and keeps the old
    // one when the text makes no valid entry. An unchanged row stores nothing.
    void onEnterInTextField(int row, const QString& text);
    // Removes the entries of the selected rows (and entries equal to them).
    void deleteAction();
    // Qt::LinkAction for a local folder not listed by its path or a file whose extension is not
    // listed; none otherwise (a file without extension included: it would add nothing).
    Qt::DropAction validateDrop(const QMimeData* drag) const;
    bool acceptDrop(const QMimeData* drag);
    void reload();

private:
    void saveAndReload(const IgnoreItems& items);
};

} // namespace trawler
