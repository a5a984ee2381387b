#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <optional>

class QMimeData;

namespace trawler {

// The one-column list of the list panes of the preference window. It shows rows of text that
// the pane hands it whole after every change; the pane decides what a drop, an edit or the
// Delete key does. A row may show one text and be edited as another (the stored form of an
// entry that is shown shortened).
class PreferencesListTable : public QTableView {
    Q_OBJECT
public:
    explicit PreferencesListTable(QWidget* parent = nullptr);

    // Shows these rows; `editTexts` and `toolTips`, when not empty, give each row the text the
    // editor starts from and its tooltip (else the row's text). The selected entry stays
    // selected while it is listed.
    void reloadData(const QStringList& rows, const QStringList& editTexts = {},
        const QStringList& toolTips = {});
    QStringList rows() const;
    // The first selected row, or -1.
    int selectedRow() const;
    // Every selected row, in row order (several rows can be selected, and removed at once).
    QList<int> selectedRows() const;
    void selectRow(int row);
    // Keeps the control (the pane's remove button) enabled only while a row is selected.
    void enableWhileARowIsSelected(QWidget* control);

    // The drag action offered for a drag over the list (Qt::IgnoreAction: refused), and whether
    // a drop was taken. Refused drags while unset.
    std::function<Qt::DropAction(const QMimeData*)> validateDrop;
    std::function<bool(const QMimeData*)> acceptDrop;
    // Set: rows can be edited, and this receives the row and the text when editing ends. It may
    // reload the list: the reload waits until the editor has closed.
    std::function<void(int row, const QString& text)> editingEnded;
    // Delete or Backspace on the list (not while a row is edited).
    std::function<void()> deleteRequested;

    // The local path a drag carries (its first URL); none for a drag without URLs or with a
    // remote one, which names no file here.
    static std::optional<QString> draggedLocalPath(const QMimeData* drag);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Model;
    Model* model_;
};

} // namespace trawler
