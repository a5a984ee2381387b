#include "Dragnet/querywindow/SearchArgumentsPopupVC.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

namespace trawler {

SearchArgumentsPopupVC::SearchArgumentsPopupVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchArgumentsPopupVC"));
    commandsMenu = new QMenu(this);
    searchArgumentsPopup = new QToolButton(this);
    searchArgumentsPopup->setObjectName(QStringLiteral("searchArgumentsPopup"));
    searchArgumentsPopup->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    searchArgumentsPopup->setText(QStringLiteral("+"));
    searchArgumentsPopup->setToolTip(QStringLiteral("Add a condition"));
    searchArgumentsPopup->setPopupMode(QToolButton::InstantPopup);
    searchArgumentsPopup->setMenu(commandsMenu);
    // Nothing to choose from yet: the conditions come with the query language's templates.
    searchArgumentsPopup->setEnabled(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(searchArgumentsPopup);
}

} // namespace trawler
