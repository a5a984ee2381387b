#include "Dragnet/results/ResultsCollectionViewItem.h"

#include "Dragnet/results/ImageExtensions.h"
#include "Dragnet/results/ResultsCollectionContainerView.h"
#include "Dragnet/results/ResultsCollectionLineLayout.h"
#include "Dragnet/results/UINode.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace trawler {

namespace {

    // Pictures and texts fill the card's left 256 points, under which the line layout centres.
    constexpr int contentWidth = 256;

    QFont detailFont(const QFont& base)
    {
        QFont font = base;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
        return font;
    }

    // The height of line four: one row of tag dots (16-point dots).
    int tagLineHeight()
    {
        QFont font(QStringLiteral("Helvetica"));
        font.setPointSize(16);
        return QFontMetrics(font).height();
    }

} // namespace

CardImageView::CardImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardImageView::setImage(const QImage& image)
{
    shown = image;
    update();
}

void CardImageView::paintEvent(QPaintEvent*)
{
    if (shown.isNull())
        return;
    const QSizeF own = shown.deviceIndependentSize();
    QSizeF fitted = own.scaled(size(), Qt::KeepAspectRatio);
    // Large icons fill the view; a smaller picture is not blown up beyond 256 points.
    if (fitted.width() > contentWidth)
        fitted.scale(contentWidth, contentWidth, Qt::KeepAspectRatio);
    // Centred above the name, so a wide preview does not float away from its texts.
    const QRectF target(
        QPointF((width() - fitted.width()) / 2, height() - fitted.height()), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shown);
}

CardLabel::CardLabel(Qt::TextElideMode elideMode, QWidget* parent)
    : QLabel(parent)
    , elideMode(elideMode)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardLabel::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), elideMode, area.width() - 8);
    QPainter painter(this);
    painter.setFont(font());
    if (backgroundRole() == QPalette::Highlight) {
        // The selection colour behind the text only, as file managers mark a selected name.
        const QRect textBox = fontMetrics().boundingRect(area, int(alignment()), shown);
        QPainterPath box;
        box.addRoundedRect(QRectF(textBox.adjusted(-4, 0, 4, 0)), 3, 3);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(box, palette().brush(QPalette::Highlight));
    }
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, int(alignment()), shown);
}

ResultsCollectionViewItem::ResultsCollectionViewItem(QObject* parent)
    : QObject(parent)
{
    auto* root = new ResultsCollectionContainerView;
    root->setFixedSize(ResultsCollectionLineLayout::cellSize.toSize());
    rootView = root;

    imageView = new CardImageView(root);
    textField = new CardLabel(Qt::ElideMiddle, root);
    QFont nameFont = textField->font();
    nameFont.setBold(true);
    textField->setFont(nameFont);
    textField->setBackgroundRole(QPalette::Base);
    textField->setForegroundRole(QPalette::Text);
    lineOneLabel = new CardLabel(Qt::ElideRight, root);
    lineTwoLabel = new CardLabel(Qt::ElideRight, root);
    lineThreeLabel = new CardLabel(Qt::ElideRight, root);
    for (CardLabel* detail : { lineOneLabel.data(), lineTwoLabel.data(), lineThreeLabel.data() }) {
        detail->setFont(detailFont(detail->font()));
        detail->setForegroundRole(QPalette::PlaceholderText);
    }
    lineFourLabel = new QLabel(root);
    lineFourLabel->setTextFormat(Qt::RichText);
    lineFourLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lineFourLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, root->width() - contentWidth, 0);
    column->setSpacing(0);
    column->addWidget(imageView, 1);
    for (QLabel* line :
        { static_cast<QLabel*>(textField.data()), static_cast<QLabel*>(lineOneLabel),
            static_cast<QLabel*>(lineTwoLabel), static_cast<QLabel*>(lineThreeLabel) }) {
        line->setFixedHeight(line->fontMetrics().height() + 2);
        column->addWidget(line);
    }
    lineFourLabel->setFixedHeight(tagLineHeight());
    column->addWidget(lineFourLabel);
}

ResultsCollectionViewItem::~ResultsCollectionViewItem()
{
    // Items go when the card view reloads, possibly from inside an event of their own card; the
    // card leaves the card view's children at once.
    if (rootView) {
        rootView->hide();
        rootView->setParent(nullptr);
        rootView->deleteLater();
    }
}

bool ResultsCollectionViewItem::isSelected() const { return rootView && rootView->isSelected; }

void ResultsCollectionViewItem::setSelected(bool selected)
{
    if (rootView)
        rootView->isSelected = selected;
    if (textField) {
        textField->setBackgroundRole(selected ? QPalette::Highlight : QPalette::Base);
        textField->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::Text);
        textField->update();
    }
    showRawImage();
}

void ResultsCollectionViewItem::showRawImage()
{
    if (!imageView)
        return;
    // The vignette is made anew each time: the picture may have changed since.
    imageView->setImage(isSelected() ? applyVignette(rawImage) : rawImage);
}

} // namespace trawler
