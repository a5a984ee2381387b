/*
 * Rebuilds a menu's sharing items each time it opens and hands the chosen service the file.
 * becomeDelegateOf() ties a menu's opening to menuNeedsUpdate(), which asks the platform for
 * services that suit the first relevant file and packs each service into its item's data.
 * selectSharingServiceAction() unpacks it and looks the file up again, so nothing about the file
 * is kept between the two. Without a delegate or a relevant item, no service is listed or used.
 */
#include "Dragnet/app/SharingMenuController.h"

#include "Dragnet/results/UINode.h"
#include "Platform/desktop/SharingServices.h"
#include "Toolbelt/widgets/AppKitExtensions.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>

namespace trawler {

namespace {
    constexpr const char* serviceProperty = "sharingService";
}

SharingMenuController::SharingMenuController(QObject* parent)
    : QObject(parent)
    , showAlert([](const QString& message) {
        auto alert = toolbelt::alert(message, QStringLiteral("OK"));
        alert->setIcon(QMessageBox::Warning);
        alert->exec();
    })
{
    setObjectName(QStringLiteral("SharingMenuController"));
}

void SharingMenuController::becomeDelegateOf(QMenu* menu)
{
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
}

std::optional<QUrl> SharingMenuController::firstRelevantFile() const
{
    if (!delegate)
        return std::nullopt;
    const auto items = delegate->relevantItems();
    if (items.empty())
        return std::nullopt;
    return items.front()->fileURL();
}

void SharingMenuController::menuNeedsUpdate(QMenu* menu)
{
    // A submenu hangs from an item of another menu; a top-level menu keeps its first item.
    const bool isSubmenu = menu->menuAction() && !menu->menuAction()->associatedObjects().isEmpty()
        && qobject_cast<QMenu*>(menu->menuAction()->associatedObjects().constFirst());
    const qsizetype keep = isSubmenu ? 0 : 1;
    // Removes from the end, so a kept item is the first one. removeAction() does not delete, hence
    // the explicit delete for actions the menu itself owns.
    while (menu->actions().size() > keep) {
        QAction* last = menu->actions().constLast();
        menu->removeAction(last);
        if (last->parent() == menu)
            delete last;
    }
    // The clearing comes before this test, so with nothing to share the menu does not go on
    // showing services for an earlier file.
    const auto file = firstRelevantFile();
    if (!file)
        return;
    const auto sharing = platform::sharingServices();
    const std::vector<platform::SharingService> services
        = sharing->sharingServicesForItems({ *file });
    if (services.empty()) {
        // A menu that opens empty looks broken: it says why nothing is offered.
        const QString reason = sharing->whyNoService({ *file });
        if (!reason.isEmpty())
            menu->addAction(reason)->setEnabled(false);
        return;
    }
    for (const platform::SharingService& service : services) {
        QAction* item = menu->addAction(QIcon::fromTheme(service.iconName), service.title);
        item->setProperty(serviceProperty, service.identifier);
        // The order identifier, title, icon name is the one selectSharingServiceAction() reads
        // back by index; change both together.
        item->setData(QVariant::fromValue(
            QStringList { service.identifier, service.title, service.iconName }));
        connect(
            item, &QAction::triggered, this, [this, item] { selectSharingServiceAction(item); });
    }
}

void SharingMenuController::selectSharingServiceAction(QAction* sender)
{
    if (!sender)
        return;
    const QStringList fields = sender->data().toStringList();
    // Data that is not a list of three strings describes no service, and the indexing below needs
    // all three.
    if (fields.size() != 3)
        return;
    const auto file = firstRelevantFile();
    if (!file)
        return;
    const platform::SharingService service { fields[0], fields[1], fields[2] };
    QString error;
    if (!platform::sharingServices()->perform(service, { *file }, error))
        showAlert(error);
}

} // namespace trawler
