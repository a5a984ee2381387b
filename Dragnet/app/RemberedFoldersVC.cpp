/*
 * Builds the pane's widgets and turns button clicks, the Delete key and drops into changes of the
 * stored folder list. Additions go through RememberedFolders::add, removals through a freshly read
 * RememberedFolders that is then saved. After either, reload() replaces displayItems and refills
 * the table, so the rows and displayItems come from the same read. deleteAction() and
 * validateDrop() rely on that: they look folders up in displayItems, not in the settings.
 */
#include "Dragnet/app/RemberedFoldersVC.h"

#include "Dragnet/app/PreferencesListTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace trawler {

RemberedFoldersVC::RemberedFoldersVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rememberedFolders"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation
        = new QLabel(QStringLiteral("A query searches a remembered folder by its name, as in "
                                    "\u201Creport : in downloads\u201D."),
            this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    // tableView must exist before Remove is tied to its selection further down, and before the
    // reload() that ends the constructor, which shows nothing without it.
    tableView = new PreferencesListTable(this);
    tableView->setObjectName(QStringLiteral("rememberedFoldersTable"));
    tableView->validateDrop = [this](const QMimeData* drag) { return validateDrop(drag); };
    tableView->acceptDrop = [this](const QMimeData* drag) { return acceptDrop(drag); };
    tableView->deleteRequested = [this] { deleteAction(); };
    layout->addWidget(tableView, 1);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(
        QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Add Folder…"), this);
    add->setObjectName(QStringLiteral("addFolderButton"));
    connect(add, &QPushButton::clicked, this, &RemberedFoldersVC::addFolderAction);
    auto* remove = new QPushButton(
        QIcon::fromTheme(QStringLiteral("list-remove")), QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("removeButton"));
    connect(remove, &QPushButton::clicked, this, &RemberedFoldersVC::deleteAction);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    tableView->enableWhileARowIsSelected(remove);
    buttons->addStretch(1);
    buttons->addWidget(new QLabel(QStringLiteral("Drop folders onto the list to add them."), this));
    layout->addLayout(buttons);

    reload();
}

void RemberedFoldersVC::reload()
{
    displayItems = RememberedFolders();
    if (!tableView)
        return;
    // Row order is the order of folderNames(); paths is built by walking the same list, so entry i
    // of both describes row i.
    const QStringList names = displayItems.folderNames();
    QStringList paths;
    for (const QString& name : names)
        paths.append(displayItems.folderItems.value(name));
    tableView->reloadData(names, {}, paths);
}

void RemberedFoldersVC::addFolderAction()
{
    const QList<QUrl> chosen = openPanel(this,
        { QStringLiteral("Remember Folders"), /*canChooseDirectories*/ true,
            /*allowsMultipleSelection*/ true });
    QStringList paths;
    for (const QUrl& url : chosen) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    RememberedFolders::add(paths);
    reload();
}

void RemberedFoldersVC::deleteAction()
{
    if (!tableView)
        return;
    // Row numbers count in folderNames() order, the order in which reload() filled the table; a
    // row outside that range is skipped.
    const QStringList names = displayItems.folderNames();
    QStringList selectedFolders;
    for (const int row : tableView->selectedRows()) {
        if (row >= 0 && row < names.size())
            selectedFolders.append(displayItems.folderItems.value(names[row]));
    }
    if (selectedFolders.isEmpty())
        return;
    // Works on the stored folders as they are now, not on displayItems, so an entry added
    // elsewhere since the last reload() survives. Entries are matched by path: two names for one
    // selected path both go.
    RememberedFolders folders;
    folders.folderItems.removeIf(
        [&](const auto& entry) { return selectedFolders.contains(entry.value()); });
    folders.save();
    reload();
}

Qt::DropAction RemberedFoldersVC::validateDrop(const QMimeData* drag) const
{
    const std::optional<QString> path = PreferencesListTable::draggedLocalPath(drag);
    if (!path)
        return Qt::IgnoreAction;
    // storedPath() is applied first because the comparison is exact: a path that differs by one
    // character counts as another folder.
    const QString stored = RememberedFolders::storedPath(*path);
    for (const QString& remembered : displayItems.folderItems) {
        if (remembered == stored)
            return Qt::IgnoreAction;
    }
    return Qt::LinkAction;
}

bool RemberedFoldersVC::acceptDrop(const QMimeData* drag)
{
    const std::optional<QString> path = PreferencesListTable::draggedLocalPath(drag);
    if (!path)
        return false;
    RememberedFolders::add(*path);
    reload();
    return true;
}

} // namespace trawler
