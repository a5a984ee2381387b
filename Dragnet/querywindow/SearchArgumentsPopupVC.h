#pragma once

#include "Dragnet/querywindow/QueryWindowContentControllerInterface.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace trawler {

// The button beside the query field whose menu adds a condition to the query.
class SearchArgumentsPopupVC : public QWidget {
    Q_OBJECT
public:
    explicit SearchArgumentsPopupVC(QWidget* parent = nullptr);

    WeakContentController delegate;
    QToolButton* searchArgumentsPopup = nullptr;
    QMenu* commandsMenu = nullptr;
};

} // namespace trawler
