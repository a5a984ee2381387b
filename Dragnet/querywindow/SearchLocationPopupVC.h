#pragma once

#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/querywindow/QueryWindowContentControllerInterface.h"

#include <QWidget>

#include <optional>

class QComboBox;

namespace trawler {

// Where a query window searches: the startup disk, the Linux disks (the default), the local,
// network or backup disks. The choice is remembered from one run to the next; choosing another
// location searches again 0.1 s later.
class SearchLocationPopupVC : public QWidget {
    Q_OBJECT
public:
    explicit SearchLocationPopupVC(QWidget* parent = nullptr);

    void viewDidLoad();
    // The location of the chosen item; nothing when that item stands for none (its disk is not
    // available, or it is no location at all).
    std::optional<SearchLocation> locationFromPopupIndex() const;
    void searchLocationSelectedAction();

    static constexpr double searchDelay = 0.1;

    WeakContentController delegate;
    QComboBox* searchLocationPopup = nullptr;
    // Whether results inside system folders, invisible items and packages are shown.
    bool searchInsideSystemAndApps = false;

private:
    bool restoreSearchLocationPopupSelection(const QString& named);

    int lastSearchPopupItem = 0;
};

} // namespace trawler
