#pragma once

#include <QPointer>
#include <QWidget>

namespace trawler {

class ResultsCollectionVC;

// The root widget of one card. It holds the card's selection flag, hands presses to the card
// view so that a click selects the card, and turns a double click into an open request of the
// query window. It draws nothing of its own.
class ResultsCollectionContainerView : public QWidget {
    Q_OBJECT

public:
    explicit ResultsCollectionContainerView(QWidget* parent = nullptr);

    // The card view controller that configured the card.
    QPointer<ResultsCollectionVC> delegate;
    bool isSelected = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void mouseDown(QMouseEvent* event, int clickCount);
};

} // namespace trawler
