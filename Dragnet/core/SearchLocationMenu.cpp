// The location pop-up's volume items. Qt Gui only: the query window puts the actions into its
// own menu.
#include "Dragnet/core/SearchLocation.h"

#include "Platform/fs/FileSystemInfo.h"

#include <QAction>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QUrl>

namespace trawler {

namespace {
    bool canMakeIcons() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

    // The volume's icon, fitted into the menu's icon size.
    QIcon iconForFile(const std::string& path)
    {
        const QIcon icon = SearchLocation::volumeIcon(path);
        if (icon.isNull())
            return icon;
        // Never enlarged.
        const QSize available = icon.actualSize(SearchLocation::menuIconSize);
        return QIcon(icon.pixmap(available));
    }
} // namespace

QIcon SearchLocation::volumeIcon(const std::string& url)
{
    const QString name
        = url == "/" ? QStringLiteral("drive-harddisk-system") : QStringLiteral("drive-harddisk");
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(url));
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(QStringLiteral("folder")));
    }
    return icon;
}

MenuItemAttributedTitle SearchLocation::menuItemAttrStringWithIcon(
    const QString& before, const QString& after, const QIcon& icon)
{
    MenuItemAttributedTitle title;
    title.before = before;
    title.after = after;
    title.icon = icon;
    title.iconBounds = QRect(QPoint(0, -2), menuIconSize);
    title.font.setPointSize(12);
    return title;
}

void SearchLocation::buildSearchLocationPopup(
    const Popup& popup, QObject* target, std::function<void(QAction*)> action)
{
    // Actions belong to a GUI application; a process without one has no menus to fill.
    if (!canMakeIcons())
        return;
    const auto info = platform::fileSystemInfo();
    for (const std::string& url : SearchLocation(SearchLocationType::everywhere()).locationURLs) {
        const auto name = info->volumeName(url);
        if (!name || name->empty())
            continue;
        if (!popup.appendItem)
            continue; // a pop-up without a menu takes no items
        const QString volumeName = QString::fromStdString(*name);
        auto* item = new QAction(QStringLiteral("on ") + volumeName, popup.owner);
        item->setData(QUrl::fromLocalFile(QString::fromStdString(url)));
        item->setShortcut({});
        const MenuItemAttributedTitle title = menuItemAttrStringWithIcon(
            QStringLiteral("on "), QStringLiteral(" ") + volumeName, iconForFile(url));
        item->setIcon(title.icon);
        item->setProperty(attributedTitleProperty, QVariant::fromValue(title));
        if (action) {
            QObject::connect(item, &QAction::triggered, target ? target : item,
                [item, action] { action(item); });
        }
        popup.appendItem(item);
    }
}

} // namespace trawler
