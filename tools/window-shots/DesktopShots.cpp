/*
 * Takes pictures of the query window in three states that depend on the desktop around it. Each
 * state has a function that opens its own window, drives it with keys, clicks or direct calls,
 * hands a picture and a name ending in `suffix` to `save`, and closes the window. They run one
 * after another and share the stored preferences, so the one that changes the search location puts
 * the old values back.
 */
#include "DesktopShots.h"

#include "ShotSupport.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionView.h"
#include "Platform/Services.h"
#include "Platform/desktop/SharingServices.h"
#include "Platform/foundation/UserDefaults.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstdio>

using namespace trawler;
using namespace shots;

namespace {

using Save = std::function<void(const QPixmap&, const QString&)>;

void locationPopup(const QString& suffix, const Save& save)
{
    QueryWindowController* window = newWindow();
    QComboBox* locations
        = window->contentController()->parts().searchLocationVC->searchLocationPopup;
    std::printf("  chosen location: %s\n", qPrintable(locations->currentText()));
    locations->showPopup();
    wait(300);
    // The open list is a top-level window of its own, so a plain grab of the query window would
    // not contain it.
    save(withPopups(window->window(), { locations->view()->window() }),
        QStringLiteral("40-location-popup-file-manager-") + suffix);
    locations->hidePopup();
    close(window);
}

// Finds an item by its tag, so callers need not rely on its position. Returns -1, a combo box's
// index for no item, when none matches. An item without a tag reads as 0.
int indexWithTag(QComboBox* locations, int tag)
{
    for (int i = 0; i < locations->count(); ++i)
        if (locations->itemData(i, SearchLocationPopupVC::tagRole).toInt() == tag)
            return i;
    return -1;
}

// The Linux disks chosen and the switch turned off in the pop-up, as a user does: the tree lies
// in the temporary folder, so its picture is found and left out as an item of a system folder.
void notShownInSystemFolders(const QString& suffix, const Save& save)
{
    // The preferences are read before the window opens, because the choices made in it below can
    // change them.
    const auto defaults = platform::UserDefaults::standard();
    const QVariant chosen
        = defaults->objectForKey(PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    const QVariant previous
        = defaults->objectForKey(PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);
    const bool wasFileManager = defaults->boolForKey(
        PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection);
    const bool inside = defaults->boolForKey(PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);

    QueryWindowController* window = newWindow();
    QueryWindowContentController* content = window->contentController();
    SearchLocationPopupVC* popup = content->parts().searchLocationVC;
    QComboBox* locations = popup->searchLocationPopup;
    // Setting the index from code does not emit the combo box's activated signal, so the action is
    // called directly afterwards.
    locations->setCurrentIndex(1);
    popup->searchLocationSelectedAction();
    // The setting may be off already from an earlier run, so the switch is chosen only when it is
    // on.
    if (popup->searchInsideSystemAndApps) {
        locations->setCurrentIndex(indexWithTag(locations, SearchLocationPopupVC::switchTag));
        popup->searchLocationSelectedAction();
    }
    typeKeys(window, QStringLiteral("holiday beach"));
    pressReturn(window);
    // The whole machine is walked: it takes a few seconds.
    if (!waitUntil([&] { return finished(content); }, 60000))
        std::fprintf(stderr, "window-shots: the search of the Linux disks did not finish\n");
    // A search that runs out of time is only reported above; the picture is still taken.
    wait(300);
    save(window->window()->grab(), QStringLiteral("41-not-shown-system-folders-") + suffix);
    std::printf("  progress line: %s\n", qPrintable(progress(content)));
    // Closed before the preferences go back, so that the restored values are the last ones written
    // here.
    close(window);

    // The states after this one start from the tree's folder again.
    defaults->setObject(chosen, PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    defaults->setObject(previous, PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);
    defaults->setBool(
        wasFileManager, PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection);
    defaults->setBool(inside, PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);
}

// A card selected and Selection > Share opened where no mail program is installed.
void shareWithoutService(const QString& suffix, const Save& save)
{
    // Only the sharing service is set in the replacement. The scoped object is declared before the
    // window is opened and lasts to the end of the function, so it covers the whole life of the
    // menu.
    platform::Services replacement;
    replacement.sharingServices = std::make_shared<platform::SystemSharingServices>(
        QStringLiteral("trawler-shots-no-such-mail-program"));
    platform::ScopedServices services(std::move(replacement));

    QueryWindowController* window = newWindow();
    QueryWindowContentController* content = window->contentController();
    typeKeys(window, QStringLiteral("invoice"));
    pressReturn(window);
    waitUntil([&] { return finished(content); });
    ResultsCollectionView* cards = content->parts().resultsCollectionVC->resultsCollectionView;
    // A finished search does not have to mean that the cards are there yet, so their count is
    // awaited separately.
    waitUntil([&] { return cards->numberOfItems() > 0; });
    wait(300);
    if (QWidget* card = cards->findChild<QWidget*>(QStringLiteral("card")))
        QTest::mouseClick(card, Qt::LeftButton);
    wait(200);

    QueryWindowMenuBar* menus = window->menus();
    QMenuBar* bar = window->window()->menuBar();
    QMenu* selection = menus->selectionMenu;
    // popup() returns at once, unlike exec(), so the code below can go on to drive the open menu.
    // It is placed under its title in the menu bar.
    selection->popup(bar->mapToGlobal(bar->actionGeometry(selection->menuAction()).bottomLeft()));
    wait(300);
    // Highlights the Share entry first, since the Right key opens the submenu of the active entry.
    selection->setActiveAction(menus->shareMenu->menuAction());
    QTest::keyClick(selection, Qt::Key_Right);
    waitUntil([&] { return menus->shareMenu->isVisible(); }, 3000);
    wait(300);
    save(withPopups(window->window(), { selection, menus->shareMenu }),
        QStringLiteral("42-share-no-service-") + suffix);
    // Printed as well, so that the items and their disabled state can be checked without looking
    // at the picture.
    for (QAction* item : menus->shareMenu->actions())
        std::printf("  share item: %s%s\n", qPrintable(item->text()),
            item->isEnabled() ? "" : " (disabled)");
    // The submenu is hidden before the menu it hangs from, and both before their window closes.
    menus->shareMenu->hide();
    selection->hide();
    wait(150);
    close(window);
}

} // namespace

void desktopShots(const QString& suffix, const Save& save)
{
    locationPopup(suffix, save);
    notShownInSystemFolders(suffix, save);
    shareWithoutService(suffix, save);
}
