#pragma once

#include "Dragnet/querywindow/QueryWindowContentControllerInterface.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;
class QMenu;

namespace trawler {

class UINode;

// The result cards of a query window: one large card per row, for searches that find one or two
// items.
class ResultsCollectionVC : public QWidget {
    Q_OBJECT
public:
    explicit ResultsCollectionVC(QWidget* parent = nullptr);

    // Any thread: on a later turn of the GUI thread, appends the rows sorted by name.
    void addResults(std::vector<std::shared_ptr<UINode>> nodes);
    // Any thread: on a later turn of the GUI thread, removes every card.
    void clear();
    // The selected card's row; none while the cards are hidden or none is selected.
    std::shared_ptr<UINode> currentSelection() const;
    std::vector<std::shared_ptr<UINode>> selectedItems() const;
    // GUI thread: drops the cards of these paths at once, and the paths from the results cache.
    void removeItemsFromResultsWithPaths(const std::vector<std::string>& paths);
    // The menu shown on a right click.
    void setContextMenu(QMenu* menu);

    WeakContentController delegate;
    QWidget* resultsCollectionView = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reloadData();
    void select(int index);

    std::vector<std::shared_ptr<UINode>> contents;
    std::vector<QWidget*> cards;
    int selected = -1;
    QHBoxLayout* line = nullptr;
    QPointer<QMenu> contextMenu;
};

} // namespace trawler
