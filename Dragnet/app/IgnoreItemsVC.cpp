/*
 * Builds the pane for ignored extensions and folders and turns each action on it into a change of
 * the stored list. Changes follow one path: an IgnoreItems is altered and saved, then reload()
 * constructs a new one from the settings, keeps it in displayData and hands its rows to the table.
 * Dialogs, edits and removals start from a newly constructed IgnoreItems, while a drop starts from
 * displayData. Row numbers count through the extensions first and then the folders, so code that
 * maps a row to an entry must keep that order.
 */
#include "Dragnet/app/IgnoreItemsVC.h"

#include "Dragnet/app/PreferencesListTable.h"
#include "Dragnet/core/FSUtilities.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace trawler {

namespace {
    QString extensionOf(const QString& path)
    {
        // The view may point into these bytes, so they stay in a named local until the result has
        // been copied into a QString.
        const std::string bytes = path.toStdString();
        const std::string_view extension = pathExtension(bytes);
        return QString::fromUtf8(extension.data(), qsizetype(extension.size()));
    }

    // The parent owns the button. A theme without the icon yields a null one, which leaves the
    // title alone.
    QPushButton* button(
        QWidget* parent, const char* icon, const QString& title, const QString& objectName)
    {
        auto* made = new QPushButton(QIcon::fromTheme(QLatin1String(icon)), title, parent);
        made->setObjectName(objectName);
        return made;
    }
} // namespace

IgnoreItemsVC::IgnoreItemsVC(QWidget* parent)
    : QWidget(parent)
    , beep(QApplication::beep)
{
    setObjectName(QStringLiteral("ignored"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(
        QStringLiteral("Searches leave out files with these extensions and every item whose path "
                       "contains one of these folders. Double-click an entry to change it."),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    ignoreTable = new PreferencesListTable(this);
    ignoreTable->setObjectName(QStringLiteral("ignoreTable"));
    // The callbacks hold a plain `this`, which works because the table is a child of this pane and
    // is not kept beyond it.
    ignoreTable->validateDrop = [this](const QMimeData* drag) { return validateDrop(drag); };
    ignoreTable->acceptDrop = [this](const QMimeData* drag) { return acceptDrop(drag); };
    // Setting this callback is also what makes the rows editable, since the table's model tests
    // for it.
    ignoreTable->editingEnded
        = [this](int row, const QString& text) { onEnterInTextField(row, text); };
    ignoreTable->deleteRequested = [this] { deleteAction(); };
    layout->addWidget(ignoreTable, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* addFolder = button(
        this, "folder-new", QStringLiteral("Add Folder…"), QStringLiteral("addFolderButton"));
    connect(addFolder, &QPushButton::clicked, this, &IgnoreItemsVC::addFolderAction);
    QPushButton* addExtension = button(this, "document-new", QStringLiteral("Add Extension…"),
        QStringLiteral("addExtensionButton"));
    connect(addExtension, &QPushButton::clicked, this, &IgnoreItemsVC::addExtensionAction);
    QPushButton* remove
        = button(this, "list-remove", QStringLiteral("Remove"), QStringLiteral("removeButton"));
    connect(remove, &QPushButton::clicked, this, &IgnoreItemsVC::deleteAction);
    buttons->addWidget(addFolder);
    buttons->addWidget(addExtension);
    buttons->addWidget(remove);
    // This also sets the initial state: the table is still empty here, so Remove starts disabled.
    ignoreTable->enableWhileARowIsSelected(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Comes last because it fills the table; run before the table exists, it would refresh
    // displayData alone.
    reload();
}

void IgnoreItemsVC::reload()
{
    displayData = IgnoreItems();
    if (!ignoreTable)
        return;
    // Shown shortened, edited and hovered in full: an edit starts from the stored entry.
    const QStringList stored = displayData.rawItemsForDisplay();
    ignoreTable->reloadData(displayData.itemsForDisplay(), stored, stored);
}

void IgnoreItemsVC::saveAndReload(const IgnoreItems& items)
{
    // The save must come first, as reload() reads the settings again. It also matters because
    // `items` can be displayData itself, which reload() overwrites.
    items.save();
    reload();
}

void IgnoreItemsVC::addFolderAction()
{
    const QList<QUrl> chosen = openPanel(this,
        { QStringLiteral("Ignore Folders"), /*canChooseDirectories*/ true,
            /*allowsMultipleSelection*/ true });
    if (chosen.isEmpty())
        return;
    // Each addFolder() returns a new list that feeds the next call, so choosing three folders
    // leads to three additions but one save.
    IgnoreItems items;
    for (const QUrl& url : chosen) {
        if (url.isLocalFile())
            items = items.addFolder(url.toLocalFile());
    }
    saveAndReload(items);
}

void IgnoreItemsVC::addExtensionAction()
{
    const QList<QUrl> chosen = openPanel(this,
        { QStringLiteral("Ignore the Extension of a File"), /*canChooseDirectories*/ false,
            /*allowsMultipleSelection*/ false });
    if (chosen.isEmpty())
        return;
    // Starts from the stored list instead of displayData, so entries saved since the last reload
    // are kept.
    IgnoreItems items;
    for (const QUrl& url : chosen) {
        if (url.isLocalFile())
            items = items.addFileExtension(extensionOf(url.toLocalFile()));
    }
    saveAndReload(items);
}

void IgnoreItemsVC::onEnterInTextField(int row, const QString& text)
{
    // The table queues this call until its editor has closed, so reloading the rows from here is
    // possible.
    if (!ignoreTable || row < 0)
        return;
    // The editor starts from the stored entry: handing that back must not rewrite it.
    if (text == displayData.rawItemsForDisplay().value(row)) {
        // Refreshes the rows from the settings without a save.
        reload();
        return;
    }
    // The row was counted in the shown list but is applied to a list read just now, so both must
    // have the same order. An empty result means the text was refused, and nothing is saved.
    if (const auto changed = IgnoreItems().changeDisplayItemValue(row, text))
        changed->save();
    else if (beep)
        beep();
    // Runs after a refusal too, so the table ends up showing what is stored either way.
    reload();
}

void IgnoreItemsVC::deleteAction()
{
    if (!ignoreTable)
        return;
    // Joined in row order: with 2 extensions and 3 folders, row 1 is the last extension and row 3
    // the second folder.
    const QStringList entries = displayData.fileExtensions + displayData.folders;
    QStringList selected;
    // The texts are collected before anything is removed, so no removal can shift the rows still
    // to be looked up.
    for (const int row : ignoreTable->selectedRows()) {
        if (row >= 0 && row < entries.size())
            selected.append(entries[row]);
    }
    if (selected.isEmpty())
        return;
    IgnoreItems stored;
    // Removal goes by text and tries both lists, because the collected text no longer tells which
    // list it came from.
    for (const QString& entry : selected) {
        stored.folders.removeAll(entry);
        stored.fileExtensions.removeAll(entry);
    }
    // The constructor takes the folders first, the reverse of the row order.
    saveAndReload(IgnoreItems(stored.folders, stored.fileExtensions));
}

Qt::DropAction IgnoreItemsVC::validateDrop(const QMimeData* drag) const
{
    const std::optional<QString> path = PreferencesListTable::draggedLocalPath(drag);
    if (!path)
        return Qt::IgnoreAction;
    // Paths and extensions are compared as exact strings with the entries last loaded. The table
    // asks on each drag move and once more at the drop.
    if (QFileInfo(*path).isDir())
        return displayData.folders.contains(*path) ? Qt::IgnoreAction : Qt::LinkAction;
    const QString extension = extensionOf(*path);
    if (extension.isEmpty() || displayData.fileExtensions.contains(extension))
        return Qt::IgnoreAction;
    return Qt::LinkAction;
}

// The table calls this after validateDrop() has agreed, so whether the entry is already listed is
// not tested again. Returning true lets the table accept the drop event.
bool IgnoreItemsVC::acceptDrop(const QMimeData* drag)
{
    const std::optional<QString> path = PreferencesListTable::draggedLocalPath(drag);
    if (!path)
        return false;
    if (QFileInfo(*path).isDir())
        displayData = displayData.addFolder(*path);
    else
        displayData = displayData.addFileExtension(extensionOf(*path));
    saveAndReload(displayData);
    return true;
}

} // namespace trawler
