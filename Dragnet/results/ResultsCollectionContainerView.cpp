#include "Dragnet/results/ResultsCollectionContainerView.h"

#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionView.h"

#include <QMouseEvent>

namespace trawler {

ResultsCollectionContainerView::ResultsCollectionContainerView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("card"));
}

// Qt reports the second press of a double click as a double click and the third as a plain
// press again, so the third click of a triple click selects without opening a second time.
void ResultsCollectionContainerView::mousePressEvent(QMouseEvent* event) { mouseDown(event, 1); }

void ResultsCollectionContainerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mouseDown(event, 2);
}

void ResultsCollectionContainerView::mouseDown(QMouseEvent* event, int clickCount)
{
    // The card view selects the card first.
    if (auto* collectionView = qobject_cast<ResultsCollectionView*>(parentWidget()))
        collectionView->mouseDownInItemView(this, event->button(), event->modifiers());
    event->accept();
    if (clickCount != 2 || event->button() != Qt::LeftButton)
        return;
    // The controller may be gone.
    if (delegate)
        delegate->resultsDoubleClick();
}

} // namespace trawler
