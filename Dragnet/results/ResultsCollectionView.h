#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QScrollArea;

namespace trawler {

class ResultsCollectionContainerView;
class ResultsCollectionLineLayout;
class ResultsCollectionVC;
class ResultsCollectionViewItem;

// The card view: one card per item of its controller, placed by its line layout, in a
// QScrollArea whose size the layout measures. It keeps its own selection, turns Space and Return
// into preview and open requests of the query window, and draws a thin line along its top.
// GUI thread only.
class ResultsCollectionView : public QWidget {
    Q_OBJECT

public:
    explicit ResultsCollectionView(QWidget* parent = nullptr);
    ~ResultsCollectionView() override;

    // Data source and delegate: the number of cards, each configured card, selection notices.
    QPointer<ResultsCollectionVC> delegate;
    // Shown on a right click.
    QPointer<QMenu> menu;
    // Edit > Copy while the cards have the focus (the window sends `copy` to the focused widget).
    Q_INVOKABLE void copy();
    bool allowsMultipleSelection = true;

    using ItemFactory = std::function<std::unique_ptr<ResultsCollectionViewItem>()>;
    // Cards made for this identifier come from the factory.
    void registerItem(const QString& identifier, ItemFactory factory);
    // For the data source while it configures the card at the index: a card left from before
    // the reload when there is one, else a new one. None for an unknown identifier.
    ResultsCollectionViewItem* makeItem(const QString& identifier, int index);

    void setCollectionViewLayout(std::unique_ptr<ResultsCollectionLineLayout> layout);
    ResultsCollectionLineLayout* collectionViewLayout() const { return lineLayout.get(); }
    // The scroll area the view sits in; none before it is put into one.
    QScrollArea* enclosingScrollView() const;

    // Asks the delegate for every card again and lays them out; the selection is emptied without
    // a notice.
    void reloadData();
    // Places the cards for the scroll area's present size.
    void layoutItems();

    int numberOfItems() const { return static_cast<int>(items.size()); }
    ResultsCollectionViewItem* itemAtIndex(int index) const;
    // The selected cards, lowest index first.
    const std::vector<int>& selectionIndexes() const { return selection; }
    // Selects exactly these cards (indexes out of range are left out) without notices.
    void setSelectionIndexes(std::vector<int> indexes);
    // Selects exactly these cards as the user does: the delegate hears of the cards that lost
    // the selection, then of those that gained it.
    void changeSelection(std::vector<int> indexes);

    // A press on a card: selects it as a click does (Control toggles, Shift adds).
    void mouseDownInItemView(
        ResultsCollectionContainerView* itemView, Qt::MouseButton button, Qt::KeyboardModifiers);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void watchEnclosingScrollView();
    void moveSelection(int step);

    std::map<QString, ItemFactory> factories;
    std::unique_ptr<ResultsCollectionLineLayout> lineLayout;
    std::vector<std::unique_ptr<ResultsCollectionViewItem>> items;
    // Cards left from before a reload, waiting to be used again.
    std::vector<std::unique_ptr<ResultsCollectionViewItem>> reusable;
    std::vector<int> selection;
    QPointer<QScrollArea> watchedScrollView;
};

} // namespace trawler
