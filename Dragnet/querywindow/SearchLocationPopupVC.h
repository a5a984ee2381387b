#pragma once

#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/results/QueryWindowContentControllerInterface.h"
#include "Platform/foundation/NotificationCenter.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace platform {
class SerialQueue;
}

namespace trawler {

enum class SystemItems;

// Where a query window searches: the startup disk, the Linux disks (the default), the local,
// network or backup disks, one mounted volume, or the folder of the file manager's front window;
// and, as a switch in the same menu, whether results inside system folders, invisible items and
// packages are shown. The menu is rebuilt when volumes come and go and when the file manager's
// front window changes (a folder chosen from it stays in the menu, chosen, until the user chooses
// another location); the choice and the menu's volume titles are remembered from one run to
// the next, so the window shows the remembered choice at once. Choosing another location
// searches again 0.1 s later. Everything here runs on the GUI thread.
class SearchLocationPopupVC : public QWidget {
    Q_OBJECT
public:
    // Item data: the represented object (a folder's QUrl) under Qt::UserRole, the tag below.
    static constexpr int tagRole = Qt::UserRole + 1;
    // Items shown from the remembered contents until the first rebuild; they do nothing.
    static constexpr int placeholderRole = Qt::UserRole + 2;
    static constexpr int switchTag = 1;
    static constexpr int finderTag = 2;
    // A folder chosen as the file manager's window, kept after the file manager moved on.
    static constexpr int chosenFolderTag = 3;
    // The fixed items come first: startup disk, Linux disks, local, network and backup disks.
    static constexpr int fixedItemCount = 5;
    static constexpr double searchDelay = 0.1;
    static const QString defaultItemTitle;
    static const QString switchTitle;

    explicit SearchLocationPopupVC(QWidget* parent = nullptr);
    ~SearchLocationPopupVC() override;

    // The menu from the remembered contents with the remembered choice, then a rebuild.
    void viewDidLoad();
    // The location of the chosen item; nothing when that item stands for none (a placeholder
    // before the first rebuild, a separator, nothing chosen).
    std::optional<SearchLocation> locationFromPopupIndex() const;
    // The user chose the current item.
    void searchLocationSelectedAction();
    // Rebuilds the menu from the mounted volumes and the file manager's front window, keeping
    // the remembered choice; never searches.
    void rebuildSearchLocationPopup();
    // Whether a rebuild has been asked for whose menu is not in place yet.
    bool rebuildIsPending() const { return pendingRebuilds > 0; }
    // Whether the search shows what lies in system folders, invisible items and packages: the
    // state of the switch.
    SystemItems systemItems() const;
    // Shows the switch's state; every item is enabled.
    void validateMenuItems();

    WeakContentController delegate;
    QComboBox* searchLocationPopup = nullptr;
    // Whether results inside system folders, invisible items and packages are shown.
    bool searchInsideSystemAndApps = false;
    // Where a rebuild brings the shared volume list into being, off the GUI thread.
    std::unique_ptr<platform::SerialQueue> rebuildQueue;

Q_SIGNALS:
    // The menu closed, whether an item was chosen or not: the window gives the keyboard back to
    // the query field.
    void menuClosed();

private:
    void rebuildOnMainQueue();
    void cleanAndPrepSearchLocationPopup();
    void addSeparator();
    void addFinderOpenWindowToSearchLocationPopup();
    void addExtraItemsToSearchLocationPopup();
    // Whether an item was selected from the settings.
    bool restoreSearchLocationPopupSelectionFromPreferences();
    bool restoreSearchLocationPopupSelection(const QString& named);
    bool selectItemWithTag(int tag);
    void saveContentsOfSearchLocationPopup();
    int tagOf(int index) const;

    int lastSearchPopupItem = 0;
    int pendingRebuilds = 0;
    std::vector<platform::NotificationCenter::Token> observers;
};

} // namespace trawler
