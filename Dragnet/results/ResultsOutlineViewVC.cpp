#include "Dragnet/results/ResultsOutlineViewVC.h"

#include "Dragnet/results/UINode.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/dispatch/WorkerThreads.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace trawler {

class ResultsOutlineModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    std::vector<std::shared_ptr<UINode>> rows;

    std::vector<std::shared_ptr<UINode>> setRows(std::vector<std::shared_ptr<UINode>> newRows)
    {
        beginResetModel();
        std::swap(rows, newRows);
        endResetModel();
        return newRows;
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 5;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* titles[] = { "Name", "Date Modified", "Size", "Kind", "Inside" };
        return QString::fromLatin1(titles[section]);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const UINode& node = *rows[static_cast<std::size_t>(index.row())];
        if (role == Qt::DecorationRole && index.column() == 0)
            return node.displayImage.isNull() ? QVariant() : QPixmap::fromImage(node.displayImage);
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole && index.column() == 0)
            return QString::fromStdString(node.path());
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return node.displayName();
        case 1:
            return QLocale().toString(
                QDateTime::fromSecsSinceEpoch(node.modificationDate()), QLocale::ShortFormat);
        case 2:
            return node.displayTotalSize().value_or(QStringLiteral("--"));
        case 3:
            return node.displayKind();
        default:
            return node.displayInside();
        }
    }
};

ResultsOutlineViewVC::ResultsOutlineViewVC(QWidget* parent)
    : QWidget(parent)
    , resultsMergeQueue(std::make_unique<platform::SerialQueue>("resultsMergeQueue"))
{
    setObjectName(QStringLiteral("ResultsOutlineViewVC"));
    model = new ResultsOutlineModel(this);
    resultsOutlineView = new QTreeView(this);
    resultsOutlineView->setObjectName(QStringLiteral("resultsOutlineView"));
    resultsOutlineView->setModel(model);
    resultsOutlineView->setRootIsDecorated(false);
    resultsOutlineView->setUniformRowHeights(true);
    resultsOutlineView->setAlternatingRowColors(true);
    resultsOutlineView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    resultsOutlineView->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultsOutlineView->setContextMenuPolicy(Qt::CustomContextMenu);
    resultsOutlineView->installEventFilter(this);
    QHeaderView* header = resultsOutlineView->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1, 150);
    header->resizeSection(2, 80);
    header->resizeSection(3, 130);
    header->resizeSection(4, 130);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(resultsOutlineView);

    connect(
        resultsOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            if (delegate)
                delegate->selectionDidChange();
        });
    connect(resultsOutlineView->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this] { loadVisibleIcons(); });
    connect(resultsOutlineView, &QTreeView::doubleClicked, this, [this] {
        if (delegate)
            delegate->resultsDoubleClick();
    });
    connect(
        resultsOutlineView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            if (!contextMenu)
                return;
            clicked = nodeAt(resultsOutlineView->indexAt(at).row());
            contextMenu->exec(resultsOutlineView->viewport()->mapToGlobal(at));
            clicked.reset();
        });
}

ResultsOutlineViewVC::~ResultsOutlineViewVC()
{
    resultsMergeQueue->cancelPending();
    resultsMergeQueue.reset();
}

void ResultsOutlineViewVC::addResults(
    std::vector<std::shared_ptr<UINode>> nodes, const QueryContainerPtr&)
{
    if (nodes.empty())
        return;
    const unsigned long generation = displayGeneration.load();
    resultsMergeQueue->async([this, nodes = std::move(nodes), generation]() mutable {
        mergeNode(std::move(nodes), generation);
    });
}

void ResultsOutlineViewVC::mergeNode(
    std::vector<std::shared_ptr<UINode>> nodes, unsigned long generation)
{
    std::vector<std::shared_ptr<UINode>> merged = resultsContent;
    merged.insert(merged.end(), nodes.begin(), nodes.end());
    resultsContent = UINode::sortNodes(merged, Column::name, false);
    QMetaObject::invokeMethod(
        this,
        [this, shown = resultsContent, generation]() mutable {
            displayNodes(std::move(shown), generation);
        },
        Qt::QueuedConnection);
}

void ResultsOutlineViewVC::displayNodes(
    std::vector<std::shared_ptr<UINode>> nodes, unsigned long generation)
{
    if (generation != displayGeneration.load())
        return;
    const auto selected = selections();
    model->setRows(std::move(nodes));
    loadVisibleIcons();
    if (selected.empty())
        return;
    QItemSelection reselect;
    for (int row = 0; row < model->rowCount(); ++row)
        if (std::find(selected.begin(), selected.end(), model->rows[static_cast<std::size_t>(row)])
            != selected.end())
            reselect.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    resultsOutlineView->selectionModel()->select(reselect, QItemSelectionModel::ClearAndSelect);
}

void ResultsOutlineViewVC::clear()
{
    ++displayGeneration;
    resultsMergeQueue->cancelPending();
    resultsMergeQueue->waitUntilIdle();
    auto shown = model->setRows({});
    platform::WorkerThreads::start(
        [shown = std::move(shown), content = std::move(resultsContent)]() mutable {
            shown.clear();
            content.clear();
        });
    resultsContent.clear();
}

void ResultsOutlineViewVC::loadVisibleIcons()
{
    if (iconsPending)
        return;
    iconsPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            iconsPending = false;
            const int first = std::max(0, resultsOutlineView->indexAt(QPoint(0, 0)).row());
            const int height = resultsOutlineView->viewport()->height();
            const int rowHeight = std::max(1, resultsOutlineView->sizeHintForRow(0));
            const int last = std::min(model->rowCount(), first + height / rowHeight + 2);
            bool loaded = false;
            for (int row = first; row < last; ++row) {
                UINode& node = *model->rows[static_cast<std::size_t>(row)];
                if (node.displayImage.isNull()) {
                    node.loadIcon();
                    loaded = true;
                }
            }
            if (loaded)
                resultsOutlineView->viewport()->update();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<UINode> ResultsOutlineViewVC::nodeAt(int row) const
{
    if (row < 0 || row >= model->rowCount())
        return nullptr;
    return model->rows[static_cast<std::size_t>(row)];
}

std::vector<std::shared_ptr<UINode>> ResultsOutlineViewVC::selections() const
{
    QModelIndexList rows = resultsOutlineView->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::shared_ptr<UINode>> nodes;
    for (const QModelIndex& index : rows)
        if (auto node = nodeAt(index.row()))
            nodes.push_back(std::move(node));
    return nodes;
}

std::vector<std::shared_ptr<UINode>> ResultsOutlineViewVC::allResultsOutlineViewSelections() const
{
    return selections();
}

std::shared_ptr<UINode> ResultsOutlineViewVC::clickedItem() const { return clicked; }

void ResultsOutlineViewVC::removeItemsFromResultsWithPaths(const std::vector<std::string>& paths)
{
    const std::unordered_set<std::string> removed(paths.begin(), paths.end());
    auto kept = model->rows;
    std::erase_if(kept, [&](const auto& node) { return removed.contains(node->path()); });
    model->setRows(std::move(kept));
    resultsMergeQueue->async([this, removed] {
        std::erase_if(
            resultsContent, [&](const auto& node) { return removed.contains(node->path()); });
    });
    ResultsSQLCache::shared()->removeMissingFiles(paths);
}

void ResultsOutlineViewVC::setContextMenu(QMenu* menu) { contextMenu = menu; }

const std::vector<std::shared_ptr<UINode>>& ResultsOutlineViewVC::displayContent() const
{
    return model->rows;
}

void ResultsOutlineViewVC::copy()
{
    auto rows = selections();
    if (clicked && std::find(rows.begin(), rows.end(), clicked) == rows.end())
        rows = { clicked };
    QStringList paths;
    for (const auto& node : rows)
        paths.append(QString::fromStdString(node->path()));
    QApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

bool ResultsOutlineViewVC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == resultsOutlineView && event->type() == QEvent::KeyPress && delegate) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Return) {
            delegate->resultsDoubleClick();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Space) {
            delegate->showQuickLookPanel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace trawler
