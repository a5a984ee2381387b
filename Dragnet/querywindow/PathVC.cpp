#include "Dragnet/querywindow/PathVC.h"

#include "Dragnet/results/UINode.h"
#include "Platform/fs/VolumeLayout.h"

#include <QHBoxLayout>
#include <QLabel>

namespace trawler {

PathVC::PathVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PathVC"));
    textView = new QLabel(this);
    textView->setObjectName(QStringLiteral("textView"));
    textView->setTextFormat(Qt::PlainText);
    textView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(textView);
    resizeTextAreaToFitContent();
}

void PathVC::update(const std::shared_ptr<UINode>& node, bool)
{
    if (!node)
        return;
    const QString path = QString::fromStdString(node->path());
    if (path == lastPath)
        return;
    lastPath = path;
    shownPath = QString::fromStdString(platform::volumeLayout()->displayPath(node->path()));
    showElided();
}

void PathVC::showElided()
{
    // A deep path keeps both ends, the volume and the item, in view.
    const int room = textView->contentsRect().width();
    textView->setText(room > 0
            ? textView->fontMetrics().elidedText(shownPath, Qt::ElideMiddle, room)
            : shownPath);
    textView->setToolTip(shownPath);
}

void PathVC::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!lastPath.isEmpty())
        showElided();
}

void PathVC::resizeTextAreaToFitContent() { setFixedHeight(textView->fontMetrics().height() + 6); }

} // namespace trawler
