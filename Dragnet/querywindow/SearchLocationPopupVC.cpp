#include "Dragnet/querywindow/SearchLocationPopupVC.h"

#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Platform/foundation/UserDefaults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>

namespace trawler {

SearchLocationPopupVC::SearchLocationPopupVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchLocationPopupVC"));
    searchLocationPopup = new QComboBox(this);
    searchLocationPopup->setObjectName(QStringLiteral("searchLocationPopup"));
    searchLocationPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const char* title :
        { "on Startup disk", "on Linux disks", "on Local disks", "on Network disks", "on Backups" })
        searchLocationPopup->addItem(QString::fromLatin1(title));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(searchLocationPopup);
    viewDidLoad();
}

void SearchLocationPopupVC::viewDidLoad()
{
    if (const auto defaults = platform::UserDefaults::standard()) {
        searchInsideSystemAndApps
            = defaults->boolForKey(PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);
        const auto last
            = defaults->stringForKey(PreferencesKeys::LastSearchlocationPopupSelectedItemName);
        if (!last || !restoreSearchLocationPopupSelection(*last)) {
            const auto previous = defaults->stringForKey(
                PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);
            if (previous)
                restoreSearchLocationPopupSelection(*previous);
        }
    }
    lastSearchPopupItem = searchLocationPopup->currentIndex();
    connect(searchLocationPopup, &QComboBox::activated, this,
        [this] { searchLocationSelectedAction(); });
}

bool SearchLocationPopupVC::restoreSearchLocationPopupSelection(const QString& named)
{
    const int index = searchLocationPopup->findText(named, Qt::MatchExactly);
    if (index < 0)
        return false;
    searchLocationPopup->setCurrentIndex(index);
    lastSearchPopupItem = index;
    return true;
}

std::optional<SearchLocation> SearchLocationPopupVC::locationFromPopupIndex() const
{
    const int index = searchLocationPopup->currentIndex();
    return SearchLocation::locationFromPopupIndex(
        index, index >= 0 ? searchLocationPopup->itemData(index) : QVariant());
}

void SearchLocationPopupVC::searchLocationSelectedAction()
{
    const int selected = searchLocationPopup->currentIndex();
    if (selected < 0)
        return;
    const bool changed = selected != lastSearchPopupItem;
    lastSearchPopupItem = selected;
    if (const auto defaults = platform::UserDefaults::standard()) {
        const auto last
            = defaults->stringForKey(PreferencesKeys::LastSearchlocationPopupSelectedItemName);
        if (last && !last->isEmpty())
            defaults->setString(
                *last, PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);
        defaults->setString(searchLocationPopup->itemText(selected),
            PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    }
    if (!changed)
        return;
    QPointer<SearchLocationPopupVC> self(this);
    GCDAdditions::perform(searchDelay, [self] {
        if (self && self->delegate)
            self->delegate->performSearch();
    });
}

} // namespace trawler
