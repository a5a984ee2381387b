/*
 * Shows one column of text rows and passes the user's actions to callbacks that the owning pane
 * sets. The pane supplies whole lists through reloadData(), which the inner Model holds as three
 * lists of equal length for display, editing and tooltips. A finished edit goes to
 * Model::setData(), which queues editingEnded; the model changes only when the pane reloads it.
 * Drags ask validateDrop for an action, and a drop asks again before acceptDrop runs.
 */
#include "Dragnet/app/PreferencesListTable.h"

#include "Platform/dispatch/QueuedCall.h"
#include "Toolbelt/widgets/AppKitExtensions.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>

namespace trawler {

// Holds the rows for the view. Only setRows() changes them; setData() just forwards the text.
class PreferencesListTable::Model : public QAbstractListModel {
public:
    explicit Model(PreferencesListTable* table)
        : QAbstractListModel(table)
        , table(table)
    {
    }

    void setRows(const QStringList& shown, const QStringList& edited, const QStringList& tips)
    {
        beginResetModel();
        rows = shown;
        // A list of another length is replaced by the shown texts. That keeps all three equally
        // long, so data() can check the row against one of them and index any.
        editTexts = edited.size() == shown.size() ? edited : shown;
        toolTips = tips.size() == shown.size() ? tips : shown;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override
    {
        // A flat list: only the invalid root index has rows beneath it.
        return parent.isValid() ? 0 : int(rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        if (role == Qt::DisplayRole)
            return rows[index.row()];
        if (role == Qt::ToolTipRole)
            return toolTips[index.row()];
        if (role == Qt::EditRole)
            return editTexts[index.row()];
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QAbstractListModel::flags(index);
        // Tested on each request, so a pane may set the callback after the table is built.
        if (index.isValid() && table->editingEnded)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    // The editor commits here; the pane's answer usually rewrites the rows, which must not
    // happen under the editor that is still closing.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || !table->editingEnded)
            return false;
        const int row = index.row();
        const QString text = value.toString();
        // Row and text are captured by value because the index may be stale by the time the call
        // runs. The callback is tested again then, as it may have been cleared meanwhile.
        platform::queueCall(table, [table = table, row, text] {
            if (table->editingEnded)
                table->editingEnded(row, text);
        });
        // Reports success although no row has changed: the old text stays until the pane reloads
        // the list.
        return true;
    }

    PreferencesListTable* table;
    QStringList rows;
    QStringList editTexts;
    QStringList toolTips;
};

PreferencesListTable::PreferencesListTable(QWidget* parent)
    : QTableView(parent)
    , model_(new Model(this))
{
    setModel(model_);
    horizontalHeader()->hide();
    // The only column is also the last one, so it fills the whole width.
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setShowGrid(false);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Keeps both ends of a long path visible.
    setTextElideMode(Qt::ElideMiddle);
    setWordWrap(false);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The drop handlers never look at the position, so an indicator between rows would promise an
    // order that is not kept.
    setDropIndicatorShown(false);
}

void PreferencesListTable::reloadData(
    const QStringList& rows, const QStringList& editTexts, const QStringList& toolTips)
{
    // Must be read before setRows(), whose model reset clears the selection. Only the topmost
    // selected row is remembered, so a multiple selection shrinks to one row.
    const int selected = selectedRow();
    const QString selectedText = selected >= 0 ? model_->rows.value(selected) : QString();
    model_->setRows(rows, editTexts, toolTips);
    // The same entry when it is still listed, else the row that took its place.
    int keep = selected >= 0 ? int(rows.indexOf(selectedText)) : -1;
    // With rows a, b, c and b selected, a reload to a, c does not find b, so min(1, 1) selects c.
    // Had c been selected and removed, min(2, 1) would select b, the new last row.
    if (keep < 0 && selected >= 0 && !rows.isEmpty())
        keep = std::min(selected, int(rows.size()) - 1);
    if (keep >= 0)
        selectRow(keep);
}

QStringList PreferencesListTable::rows() const { return model_->rows; }

int PreferencesListTable::selectedRow() const
{
    const QList<int> selected = selectedRows();
    return selected.isEmpty() ? -1 : selected.first();
}

QList<int> PreferencesListTable::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model does not promise row order, and selectedRow() relies on the first
    // element being the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PreferencesListTable::selectRow(int row)
{
    // A row out of range gives an invalid index, and the selection then stays as it is.
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid())
        return;
    // Moves the keyboard position as well; the explicit select that follows leaves exactly this
    // row selected.
    setCurrentIndex(index);
    selectionModel()->select(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void PreferencesListTable::enableWhileARowIsSelected(QWidget* control)
{
    const auto update = [this, control] { control->setEnabled(selectedRow() >= 0); };
    // A reload resets the model, which clears the selection without a change signal.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, control, update);
    // When reloadData() selects a row again after the reset, selectionChanged enables the control
    // once more.
    connect(model(), &QAbstractItemModel::modelReset, control, update);
    update();
}

namespace {
    // No drop here moves or copies anything; offering Move would let a source delete its file.
    Qt::DropAction offered(Qt::DropAction wanted, Qt::DropActions possible)
    {
        if (wanted == Qt::IgnoreAction)
            return Qt::IgnoreAction;
        // Link is preferred and Copy is second best: a source allowing Copy and Move gets Copy,
        // and one allowing only Move is refused.
        if (possible & Qt::LinkAction)
            return Qt::LinkAction;
        if (possible & Qt::CopyAction)
            return Qt::CopyAction;
        return Qt::IgnoreAction;
    }
} // namespace

std::optional<QString> PreferencesListTable::draggedLocalPath(const QMimeData* drag)
{
    const std::optional<QUrl> url = toolbelt::draggedURL(drag);
    if (!url || !url->isLocalFile() || url->toLocalFile().isEmpty())
        return std::nullopt;
    return url->toLocalFile();
}

// Entering is judged like moving. The base class handler is bypassed, so the pane's answer decides
// and not the model's own drop rules.
void PreferencesListTable::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void PreferencesListTable::dragMoveEvent(QDragMoveEvent* event)
{
    const Qt::DropAction action
        = offered(validateDrop ? validateDrop(event->mimeData()) : Qt::IgnoreAction,
            event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // Set explicitly, because accepting the proposed action could let the source's choice of Move
    // through.
    event->setDropAction(action);
    event->accept();
}

void PreferencesListTable::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void PreferencesListTable::dropEvent(QDropEvent* event)
{
    const Qt::DropAction action
        = offered(validateDrop ? validateDrop(event->mimeData()) : Qt::IgnoreAction,
            event->possibleActions());
    // The order of the tests matters: acceptDrop changes the pane's data, so it runs only once the
    // action is settled. If it returns false, the drop is reported as refused.
    if (action == Qt::IgnoreAction || !acceptDrop || !acceptDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void PreferencesListTable::keyPressEvent(QKeyEvent* event)
{
    // The direct key tests add Backspace and also catch Delete when modifiers are held.
    const bool deleteKey = event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace
        || event->key() == Qt::Key_Delete;
    // During an edit these keys belong to the text. Without a callback they go to the base class
    // like any other key.
    if (deleteKey && deleteRequested && state() != QAbstractItemView::EditingState) {
        deleteRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace trawler
