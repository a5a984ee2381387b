#pragma once

#include "Dragnet/results/ResultsCollectionContainerView.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace trawler {

class UINode;

// The picture of a card: the image scaled to fit, its aspect ratio kept, centred at the bottom.
class CardImageView : public QWidget {
    Q_OBJECT

public:
    explicit CardImageView(QWidget* parent = nullptr);
    const QImage& image() const { return shown; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage shown;
};

// One line of card text: the whole text is kept, and what does not fit is elided when drawn.
class CardLabel : public QLabel {
    Q_OBJECT

public:
    CardLabel(Qt::TextElideMode elideMode, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode elideMode;
};

// One card: a large picture, the name and four lines of details. It keeps the card's image
// without selection effect, so that a selected card can show a vignetted copy of it. The item
// owns its root widget (`view`), which the card view places among its children.
class ResultsCollectionViewItem : public QObject {
    Q_OBJECT

public:
    explicit ResultsCollectionViewItem(QObject* parent = nullptr);
    ~ResultsCollectionViewItem() override;

    ResultsCollectionContainerView* view() const { return rootView; }

    // The widgets of the card; an item made without one of them skips it.
    QPointer<CardImageView> imageView;
    QPointer<CardLabel> textField;
    // Size and kind; modification date; creation date; the tag colours.
    QPointer<CardLabel> lineOneLabel;
    QPointer<CardLabel> lineTwoLabel;
    QPointer<CardLabel> lineThreeLabel;
    QPointer<QLabel> lineFourLabel;

    // The card's picture without selection effect: the row's large icon, later its preview.
    QImage rawImage;
    // The row the card shows now.
    std::shared_ptr<UINode> representedObject;

    bool isSelected() const;
    // The picture shows vignetted while selected and the name takes the selection colours.
    void setSelected(bool selected);
    // Shows `rawImage` as the selection state asks.
    void showRawImage();

private:
    QPointer<ResultsCollectionContainerView> rootView;
};

} // namespace trawler
