#include "Dragnet/results/ResultsCollectionVC.h"

#include "Dragnet/results/UINode.h"
#include "Dragnet/store/ResultsSQLCache.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace trawler {

namespace {
    QIcon largeIcon(const UINode& node)
    {
        if (!node.isLeaf())
            return QIcon::fromTheme(QStringLiteral("folder"));
        const QMimeType type = QMimeDatabase().mimeTypeForFile(
            QString::fromStdString(node.path()), QMimeDatabase::MatchExtension);
        return QIcon::fromTheme(type.iconName(),
            QIcon::fromTheme(
                type.genericIconName(), QIcon::fromTheme(QStringLiteral("text-x-generic"))));
    }

    QLabel* label(const QString& text, QWidget* parent, bool secondary)
    {
        auto* made = new QLabel(text, parent);
        made->setTextFormat(Qt::PlainText);
        made->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        made->setWordWrap(true);
        if (secondary) {
            made->setProperty("secondary", true);
            made->setForegroundRole(QPalette::PlaceholderText);
        }
        return made;
    }
} // namespace

ResultsCollectionVC::ResultsCollectionVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultsCollectionVC"));
    setFocusPolicy(Qt::StrongFocus);
    resultsCollectionView = new QWidget(this);
    resultsCollectionView->setObjectName(QStringLiteral("resultsCollectionView"));
    line = new QHBoxLayout(resultsCollectionView);
    line->setSpacing(24);
    line->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(resultsCollectionView);
    layout->addStretch();
}

void ResultsCollectionVC::addResults(std::vector<std::shared_ptr<UINode>> nodes)
{
    QMetaObject::invokeMethod(
        this,
        [this, nodes = std::move(nodes)]() mutable {
            auto sorted = UINode::sortNodes(nodes, Column::name, false);
            contents.insert(contents.end(), sorted.begin(), sorted.end());
            reloadData();
        },
        Qt::QueuedConnection);
}

void ResultsCollectionVC::clear()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            contents.clear();
            reloadData();
        },
        Qt::QueuedConnection);
}

void ResultsCollectionVC::reloadData()
{
    const bool hadSelection = selected >= 0;
    selected = -1;
    for (QWidget* card : cards)
        delete card;
    cards.clear();
    for (const auto& node : contents) {
        auto* card = new QFrame(resultsCollectionView);
        card->setObjectName(QStringLiteral("card"));
        card->setFixedWidth(300);
        card->setAutoFillBackground(true);
        card->setBackgroundRole(QPalette::Base);
        card->setFrameShape(QFrame::StyledPanel);
        card->installEventFilter(this);
        auto* column = new QVBoxLayout(card);
        auto* image = new QLabel(card);
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(largeIcon(*node).pixmap(128, 128));
        column->addWidget(image);
        auto* name = label(node->displayName(), card, false);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        column->addWidget(name);
        const QString kind = node->displayKind();
        column->addWidget(
            label(node->displayTotalSize() ? *node->displayTotalSize() + QStringLiteral(", ") + kind
                                           : kind,
                card, true));
        column->addWidget(label(QStringLiteral("Modified: ")
                + QLocale().toString(
                    QDateTime::fromSecsSinceEpoch(node->modificationDate()), QLocale::ShortFormat),
            card, true));
        column->addWidget(label(QStringLiteral("Inside: ") + node->displayInside(), card, true));
        column->addStretch();
        line->insertWidget(line->count() - 1, card);
        cards.push_back(card);
    }
    if (hadSelection && delegate)
        delegate->selectionDidChange();
}

void ResultsCollectionVC::select(int index)
{
    if (index == selected)
        return;
    selected = index;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const bool chosen = static_cast<int>(i) == selected;
        cards[i]->setBackgroundRole(chosen ? QPalette::Highlight : QPalette::Base);
        for (QLabel* text : cards[i]->findChildren<QLabel*>())
            if (text->property("secondary").toBool())
                text->setForegroundRole(
                    chosen ? QPalette::HighlightedText : QPalette::PlaceholderText);
    }
    if (delegate)
        delegate->selectionDidChange();
}

std::shared_ptr<UINode> ResultsCollectionVC::currentSelection() const
{
    if (!isVisibleTo(window()) || selected < 0)
        return nullptr;
    return contents[static_cast<std::size_t>(selected)];
}

std::vector<std::shared_ptr<UINode>> ResultsCollectionVC::selectedItems() const
{
    if (selected < 0)
        return {};
    return { contents[static_cast<std::size_t>(selected)] };
}

void ResultsCollectionVC::removeItemsFromResultsWithPaths(const std::vector<std::string>& paths)
{
    const std::unordered_set<std::string> removed(paths.begin(), paths.end());
    std::erase_if(contents, [&](const auto& node) { return removed.contains(node->path()); });
    reloadData();
    ResultsSQLCache::shared()->removeMissingFiles(paths);
}

void ResultsCollectionVC::setContextMenu(QMenu* menu) { contextMenu = menu; }

bool ResultsCollectionVC::eventFilter(QObject* watched, QEvent* event)
{
    const auto found = std::find(cards.begin(), cards.end(), watched);
    if (found == cards.end())
        return QWidget::eventFilter(watched, event);
    const int index = static_cast<int>(found - cards.begin());
    if (event->type() == QEvent::MouseButtonPress) {
        setFocus(Qt::MouseFocusReason);
        select(index);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && contextMenu)
            contextMenu->exec(mouse->globalPosition().toPoint());
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (delegate)
            delegate->resultsDoubleClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResultsCollectionVC::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && delegate) {
        delegate->showQuickLookPanel();
        return;
    }
    if (event->key() == Qt::Key_Return && delegate) {
        delegate->resultsDoubleClick();
        return;
    }
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && !cards.empty()) {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        select(std::clamp(selected + step, 0, static_cast<int>(cards.size()) - 1));
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace trawler
