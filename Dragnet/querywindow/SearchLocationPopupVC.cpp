#include "Dragnet/querywindow/SearchLocationPopupVC.h"

#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/core/FinderWindows.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/core/SearchLocationCache.h"
#include "Platform/desktop/FileIcons.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/foundation/UserDefaults.h"
#include "Toolbelt/URLExtensions.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWheelEvent>

#include <functional>

namespace trawler {

const QString SearchLocationPopupVC::defaultItemTitle = QStringLiteral("on Linux disks");
const QString SearchLocationPopupVC::switchTitle
    = QStringLiteral("Search System Folders and Invisible Items");

namespace {
    bool isSeparator(const QModelIndex& index)
    {
        return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    }

    // The pop-up's list drawn as the style draws a menu, so that the switch shows its check box
    // and every title lines up after the icon column.
    class MenuItemDelegate final : public QStyledItemDelegate {
    public:
        explicit MenuItemDelegate(QComboBox* combo)
            : QStyledItemDelegate(combo)
            , combo(combo)
        {
        }

        void paint(QPainter* painter, const QStyleOptionViewItem& option,
            const QModelIndex& index) const override
        {
            const QStyleOptionMenuItem item = menuItem(option, index);
            // No widget: some styles leave out the check marks of a combo box's own items.
            combo->style()->drawControl(QStyle::CE_MenuItem, &item, painter, nullptr);
        }

        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            const QStyleOptionMenuItem item = menuItem(option, index);
            // The title's own size: the style adds the room of the check and icon columns.
            const QSize title(item.fontMetrics.horizontalAdvance(index.data().toString()),
                std::max(item.fontMetrics.height(), combo->iconSize().height()));
            return combo->style()->sizeFromContents(QStyle::CT_MenuItem, &item, title, nullptr);
        }

    private:
        QStyleOptionMenuItem menuItem(
            const QStyleOptionViewItem& option, const QModelIndex& index) const
        {
            QStyleOptionMenuItem item;
            item.initFrom(combo);
            item.rect = option.rect;
            item.palette = option.palette;
            item.state = QStyle::State_None;
            if (option.state & QStyle::State_Enabled)
                item.state |= QStyle::State_Enabled;
            if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
                item.state |= QStyle::State_Selected;
            item.font = combo->font();
            item.fontMetrics = combo->fontMetrics();
            item.menuItemType = isSeparator(index) ? QStyleOptionMenuItem::Separator
                                                   : QStyleOptionMenuItem::Normal;
            // A menu reads "&" as the mark of a shortcut letter; a title shows it as it is.
            item.text = index.data(Qt::DisplayRole)
                            .toString()
                            .replace(QLatin1Char('&'), QStringLiteral("&&"));
            item.icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
            item.maxIconWidth = combo->iconSize().width() + 4;
            const QVariant check = index.data(Qt::CheckStateRole);
            item.menuHasCheckableItems = true;
            item.checkType = check.isValid() ? QStyleOptionMenuItem::NonExclusive
                                             : QStyleOptionMenuItem::NotCheckable;
            item.checked = check.toInt() == Qt::Checked;
            item.reservedShortcutWidth = 0;
            return item;
        }

        QComboBox* combo;
    };

    // The pop-up button: as wide as its locations need (the switch's long title only shows in
    // the open menu), at most a little wider than a typical volume's title; a longer title is
    // shortened in the middle.
    //
    // It keeps its hands off the keyboard: a click does not take the focus from the query
    // field, typing never chooses an item (a combo box's type-to-select would choose, and so
    // toggle the switch), the arrows and the wheel change nothing but open the menu or pass.
    class LocationPopupButton final : public QComboBox {
    public:
        LocationPopupButton(QWidget* parent, std::function<void()> closed)
            : QComboBox(parent)
            , closed(std::move(closed))
        {
            setFocusPolicy(Qt::TabFocus);
        }

        QSize sizeHint() const override
        {
            const QFontMetrics metrics = fontMetrics();
            int textWidth = metrics.horizontalAdvance(SearchLocationPopupVC::defaultItemTitle);
            for (int i = 0; i < count(); ++i) {
                if (itemData(i, SearchLocationPopupVC::tagRole).toInt()
                    != SearchLocationPopupVC::switchTag)
                    textWidth = std::max(textWidth, metrics.horizontalAdvance(itemText(i)));
            }
            textWidth = std::min(textWidth, metrics.averageCharWidth() * 26);
            QStyleOptionComboBox option;
            initStyleOption(&option);
            const QSize contents(textWidth + iconSize().width() + 4,
                std::max(metrics.height(), iconSize().height()));
            return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
        }
        QSize minimumSizeHint() const override { return sizeHint(); }

        void showPopup() override
        {
            // The open menu as wide as its longest title, drawn as a menu item draws it.
            QAbstractItemView* list = view();
            list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
            QComboBox::showPopup();
            // Escape and a click elsewhere close the menu's window without `hidePopup`.
            if (QWidget* menu = list->window(); menu && menu != watchedMenu) {
                menu->installEventFilter(this);
                watchedMenu = menu;
            }
        }

        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == watchedMenu && event->type() == QEvent::Hide && closed)
                closed();
            return QComboBox::eventFilter(watched, event);
        }

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            switch (event->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                // The choice is made in the open menu, by a click or Return on an item.
                showPopup();
                event->accept();
                return;
            default:
                break;
            }
            if (!event->text().isEmpty() && event->text() != QStringLiteral(" ")) {
                event->ignore();
                return;
            }
            QComboBox::keyPressEvent(event);
        }
        void wheelEvent(QWheelEvent* event) override { event->ignore(); }

        void paintEvent(QPaintEvent*) override
        {
            QStylePainter painter(this);
            QStyleOptionComboBox option;
            initStyleOption(&option);
            painter.drawComplexControl(QStyle::CC_ComboBox, option);
            const QRect field = style()->subControlRect(
                QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
            const int iconRoom = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
            option.currentText = fontMetrics().elidedText(
                option.currentText, Qt::ElideMiddle, std::max(0, field.width() - iconRoom - 2));
            painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        }

    private:
        std::function<void()> closed;
        QPointer<QWidget> watchedMenu;
    };
} // namespace

SearchLocationPopupVC::SearchLocationPopupVC(QWidget* parent)
    : QWidget(parent)
    , rebuildQueue(std::make_unique<platform::SerialQueue>("SearchLocationPopupVC rebuildQueue"))
{
    setObjectName(QStringLiteral("SearchLocationPopupVC"));
    searchLocationPopup
        = new LocationPopupButton(this, [self = QPointer<SearchLocationPopupVC>(this)] {
              if (self)
                  Q_EMIT self->menuClosed();
          });
    searchLocationPopup->setObjectName(QStringLiteral("searchLocationPopup"));
    searchLocationPopup->setIconSize(SearchLocation::menuIconSize);
    searchLocationPopup->setItemDelegate(new MenuItemDelegate(searchLocationPopup));
    searchLocationPopup->setToolTip(QStringLiteral("Where to search"));
    for (const QString& title :
        { QStringLiteral("on Startup disk"), defaultItemTitle, QStringLiteral("on Local disks"),
            QStringLiteral("on Network disks"), QStringLiteral("on Backups") })
        searchLocationPopup->addItem(title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(searchLocationPopup);
    connect(searchLocationPopup, &QComboBox::activated, this,
        [this] { searchLocationSelectedAction(); });
    viewDidLoad();
}

SearchLocationPopupVC::~SearchLocationPopupVC()
{
    for (const auto token : observers)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    // A rebuild under way queues its second half for this object, which drops it as it goes.
    rebuildQueue->cancelPending();
    rebuildQueue.reset();
}

void SearchLocationPopupVC::viewDidLoad()
{
    cleanAndPrepSearchLocationPopup();
    // The titles of the last run, so that the remembered choice shows before the volumes are
    // listed. The first separator left an empty title: it comes back as a separator.
    if (const auto defaults = platform::UserDefaults::standard()) {
        if (const auto titles
            = defaults->stringArrayForKey(PreferencesKeys::ContentsOfSearchLocationPopupPrefsKey)) {
            for (const QString& title : *titles) {
                if (title.isEmpty()) {
                    addSeparator();
                    continue;
                }
                searchLocationPopup->addItem(title);
                searchLocationPopup->setItemData(
                    searchLocationPopup->count() - 1, true, placeholderRole);
            }
        }
    }
    addExtraItemsToSearchLocationPopup();
    if (!restoreSearchLocationPopupSelectionFromPreferences())
        lastSearchPopupItem = searchLocationPopup->currentIndex();
    validateMenuItems();
    rebuildSearchLocationPopup();

    QPointer<SearchLocationPopupVC> self(this);
    auto rebuild = [self](const platform::Notification&) {
        if (self)
            self->rebuildSearchLocationPopup();
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    observers.push_back(
        center.addObserver(SearchLocationCache::RebuildLocationPopupNotification, rebuild));
    observers.push_back(
        center.addObserver(FinderWindows::FrontFinderWindowChangedNotification, rebuild));
}

void SearchLocationPopupVC::cleanAndPrepSearchLocationPopup()
{
    while (searchLocationPopup->count() > fixedItemCount)
        searchLocationPopup->removeItem(fixedItemCount);
}

void SearchLocationPopupVC::addSeparator()
{
    searchLocationPopup->insertSeparator(searchLocationPopup->count());
}

void SearchLocationPopupVC::rebuildSearchLocationPopup()
{
    ++pendingRebuilds;
    rebuildQueue->async([this] {
        // The first use makes the shared volume list, which lists the mounts and may wait on a
        // slow disk: here, not on the GUI thread.
        (void)SearchLocationType::everywhere().locationURLs();
        platform::queueCall(this, [this] { rebuildOnMainQueue(); });
    });
}

void SearchLocationPopupVC::rebuildOnMainQueue()
{
    --pendingRebuilds;
    const QString shownBefore = searchLocationPopup->currentText();
    const QVariant shownBeforeUrl = searchLocationPopup->currentData();
    const int shownTag = tagOf(searchLocationPopup->currentIndex());
    // A folder chosen from the file manager's window stays chosen when the file manager shows
    // another one: the window searches where the user said until the user says otherwise.
    const bool keepFolder
        = (shownTag == finderTag || shownTag == chosenFolderTag) && shownBeforeUrl.isValid();
    const QIcon shownIcon = searchLocationPopup->itemIcon(searchLocationPopup->currentIndex());
    cleanAndPrepSearchLocationPopup();
    addSeparator();
    SearchLocation::Popup popup;
    popup.owner = this;
    popup.appendItem = [this](QAction* item) {
        searchLocationPopup->addItem(item->icon(), item->text(), item->data());
        delete item;
    };
    SearchLocation::buildSearchLocationPopup(popup, this, {});
    addFinderOpenWindowToSearchLocationPopup();
    const int finderItem = searchLocationPopup->count() - 1;
    if (keepFolder
        && (tagOf(finderItem) != finderTag
            || searchLocationPopup->itemData(finderItem) != shownBeforeUrl)) {
        searchLocationPopup->addItem(shownIcon, shownBefore, shownBeforeUrl);
        searchLocationPopup->setItemData(
            searchLocationPopup->count() - 1, chosenFolderTag, tagRole);
    }
    addSeparator();
    addExtraItemsToSearchLocationPopup();
    // Nothing remembered is there: what was shown stays shown, when it still is there, else the
    // default (not whatever item moved up into the place of the one that went).
    if (!restoreSearchLocationPopupSelectionFromPreferences()
        && !restoreSearchLocationPopupSelection(shownBefore))
        restoreSearchLocationPopupSelection(defaultItemTitle);
    // Titles cannot tell two volumes of one name apart, but the volume shown is known: a mount
    // elsewhere must not move the search onto its twin.
    if (shownBeforeUrl.isValid() && searchLocationPopup->currentText() == shownBefore
        && searchLocationPopup->currentData() != shownBeforeUrl) {
        for (int i = 0; i < searchLocationPopup->count(); ++i) {
            if (searchLocationPopup->itemText(i) == shownBefore
                && searchLocationPopup->itemData(i) == shownBeforeUrl) {
                searchLocationPopup->setCurrentIndex(i);
                lastSearchPopupItem = i;
                break;
            }
        }
    }
    validateMenuItems();
    saveContentsOfSearchLocationPopup();
}

void SearchLocationPopupVC::addFinderOpenWindowToSearchLocationPopup()
{
    const std::optional<std::string> folder = FinderWindows::shared()->frontmostWindowURL();
    if (!folder || folder->empty())
        return;
    const QString name = QString::fromStdString(toolbelt::lastPathComponent(*folder));
    const QImage icon = platform::fileIcons()->iconForFile(*folder, SearchLocation::menuIconSize);
    searchLocationPopup->addItem(QIcon(QPixmap::fromImage(icon)),
        QStringLiteral("in \u201C") + name + QStringLiteral("\u201D"),
        QUrl::fromLocalFile(QString::fromStdString(*folder)));
    searchLocationPopup->setItemData(searchLocationPopup->count() - 1, finderTag, tagRole);
}

void SearchLocationPopupVC::addExtraItemsToSearchLocationPopup()
{
    searchLocationPopup->addItem(switchTitle);
    searchLocationPopup->setItemData(searchLocationPopup->count() - 1, switchTag, tagRole);
}

bool SearchLocationPopupVC::restoreSearchLocationPopupSelectionFromPreferences()
{
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults)
        return false;
    searchInsideSystemAndApps
        = defaults->boolForKey(PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);
    const auto last
        = defaults->stringForKey(PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    if (!last)
        return false;
    bool found = restoreSearchLocationPopupSelection(*last);
    if (!found) {
        const auto previous
            = defaults->stringForKey(PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);
        if (!previous)
            return false;
        found = restoreSearchLocationPopupSelection(*previous);
    }
    // The file manager's folder was chosen, but it shows another one now: its item stands for
    // that one, else the default. (Whatever lies between the fixed items and the volumes is a
    // separator, no location: a window there would wait for a disk forever.)
    if (!found
        && defaults->boolForKey(
            PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection))
        found
            = selectItemWithTag(finderTag) || restoreSearchLocationPopupSelection(defaultItemTitle);
    if (found)
        lastSearchPopupItem = searchLocationPopup->currentIndex();
    return found;
}

bool SearchLocationPopupVC::restoreSearchLocationPopupSelection(const QString& named)
{
    // An empty title is a separator's, which stands for no location.
    if (named.isEmpty())
        return false;
    for (int i = 0; i < searchLocationPopup->count(); ++i) {
        if (searchLocationPopup->itemText(i) == named) {
            searchLocationPopup->setCurrentIndex(i);
            lastSearchPopupItem = i;
            return true;
        }
    }
    return false;
}

bool SearchLocationPopupVC::selectItemWithTag(int tag)
{
    for (int i = 0; i < searchLocationPopup->count(); ++i) {
        if (tagOf(i) == tag) {
            searchLocationPopup->setCurrentIndex(i);
            lastSearchPopupItem = i;
            return true;
        }
    }
    return false;
}

int SearchLocationPopupVC::tagOf(int index) const
{
    return searchLocationPopup->itemData(index, tagRole).toInt();
}

void SearchLocationPopupVC::saveContentsOfSearchLocationPopup()
{
    QStringList titles;
    for (int i = 0; i < searchLocationPopup->count(); ++i)
        titles.append(searchLocationPopup->itemText(i));
    // Neither the fixed items nor the last separator and the switch: they are always there.
    if (titles.size() >= fixedItemCount + 1)
        titles.remove(0, fixedItemCount);
    if (titles.size() >= 3)
        titles.remove(titles.size() - 2, 2);
    if (const auto defaults = platform::UserDefaults::standard())
        defaults->setObject(titles, PreferencesKeys::ContentsOfSearchLocationPopupPrefsKey);
}

void SearchLocationPopupVC::validateMenuItems()
{
    for (int i = 0; i < searchLocationPopup->count(); ++i) {
        if (tagOf(i) == switchTag)
            searchLocationPopup->setItemData(
                i, searchInsideSystemAndApps ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
}

void SearchLocationPopupVC::searchLocationSelectedAction()
{
    const int selected = searchLocationPopup->currentIndex();
    if (selected < 0 || searchLocationPopup->itemData(selected, placeholderRole).toBool())
        return;
    const auto defaults = platform::UserDefaults::standard();
    const int old = lastSearchPopupItem;
    if (defaults)
        defaults->setBool(
            false, PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection);
    bool changed = false;
    switch (tagOf(selected)) {
    case switchTag:
        searchInsideSystemAndApps = !searchInsideSystemAndApps;
        // The switch is no location: the location chosen before stays chosen.
        searchLocationPopup->setCurrentIndex(lastSearchPopupItem);
        changed = true;
        break;
    case finderTag:
        if (defaults)
            defaults->setBool(
                true, PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection);
        lastSearchPopupItem = selected;
        // The file manager may show another folder under the same name: always search again.
        changed = true;
        break;
    default:
        lastSearchPopupItem = selected;
        changed = selected != old;
        break;
    }
    validateMenuItems();
    if (defaults) {
        defaults->setBool(
            searchInsideSystemAndApps, PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);
        const auto last
            = defaults->stringForKey(PreferencesKeys::LastSearchlocationPopupSelectedItemName);
        if (last && !last->isEmpty())
            defaults->setString(
                *last, PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);
        defaults->setString(searchLocationPopup->currentText(),
            PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    }
    if (!changed)
        return;
    // Each choice searches; a quick second choice does not replace the first one's search.
    QPointer<SearchLocationPopupVC> self(this);
    GCDAdditions::perform(searchDelay, [self] {
        if (self && self->delegate)
            self->delegate->performSearch();
    });
}

SystemItems SearchLocationPopupVC::systemItems() const
{
    return searchInsideSystemAndApps ? SystemItems::included : SystemItems::leftOut;
}

std::optional<SearchLocation> SearchLocationPopupVC::locationFromPopupIndex() const
{
    const int index = searchLocationPopup->currentIndex();
    return SearchLocation::locationFromPopupIndex(
        index, index >= 0 ? searchLocationPopup->itemData(index) : QVariant());
}

} // namespace trawler
