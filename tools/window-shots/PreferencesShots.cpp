/*
 * Fills the stored folder and ignore lists, opens the preference window and hands the caller's
 * save function a picture of each tab, then one of an ignore entry being edited. The lists are
 * written before the window opens, so that its tables have entries to show. After each change the
 * event loop runs for a while before the grab, so that queued events are handled first.
 */
#include "PreferencesShots.h"

#include "Dragnet/app/IgnoreItemsVC.h"
#include "Dragnet/app/PreferencesListTable.h"
#include "Dragnet/app/PreferencesTabController.h"
#include "Dragnet/app/PreferencesWindowController.h"
#include "Dragnet/core/IgnoreItems.h"
#include "Dragnet/core/RememberedFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

using namespace trawler;

namespace {

// Runs for the whole time even when no event is queued, so that timers due within it fire too.
void settle(int milliseconds = 200)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void seedLists()
{
    const QString home = QDir::homePath();
    RememberedFolders::add(QStringList {
        home + QStringLiteral("/Projects/Trawler"),
        home + QStringLiteral("/Documents/Reports"),
        QStringLiteral("/media/anna/Backup Disk/Photos from a long summer holiday"),
    });
    IgnoreItems()
        .addFolder(QStringLiteral("/mnt/Backup/Cache"))
        .addFolder(home + QStringLiteral("/.cache"))
        .addFolder(QStringLiteral("/ModuleCache/"))
        .addFileExtension(QStringLiteral("tmp"))
        .addFileExtension(QStringLiteral("log"))
        .save();
}

} // namespace

void preferencesShots(
    const QString& suffix, const std::function<void(const QPixmap&, const QString&)>& save)
{
    seedLists();
    PreferencesWindowController* controller = PreferencesWindowController::show();
    PreferencesTabController* tabs = controller->tabController();
    // Counts up once per tab, and the editing picture takes the next number: with four tabs they
    // get 20 to 23 and the edit 24. Each call starts at 20 again, so the suffix must keep the
    // names of two palettes apart.
    int number = 20;
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        settle();
        save(controller->window()->grab(),
            QStringLiteral("%1-preferences-%2-%3")
                .arg(number++)
                .arg(tabs->identifier(index), suffix));
    }

    // An entry edited in place starts from its stored form.
    tabs->selectTab(QStringLiteral("ignored"));
    PreferencesListTable* table = controller->ignoreItemsVC()->ignoreTable;
    // Looks for the folder that seedLists adds as /mnt/Backup/Cache by the text the table lists.
    // If no row has exactly this text, indexOf gives -1 and the index is invalid.
    const int row = int(table->rows().indexOf(QStringLiteral("Backup/Cache")));
    const QModelIndex index = table->model()->index(row, 0);
    table->setCurrentIndex(index);
    table->edit(index);
    settle();
    save(controller->window()->grab(),
        QStringLiteral("%1-preferences-ignored-editing-%2").arg(number).arg(suffix));
    // Takes the focus from the open editor before the window closes; without a line edit on this
    // row the cast gives null and nothing happens.
    if (auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(index)))
        editor->clearFocus();
    controller->window()->close();
    settle();
}
