#pragma once

#include "Dragnet/querywindow/QueryTextFieldsInterface.h"
#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

namespace trawler {

// The button beside the query field whose menu adds a condition to the query. Choosing a kind of
// condition writes that command's example into the query (in place of a condition of the same
// kind, else behind the colon), selects the example's placeholder for typing over, and searches.
//
// Each entry of the menu finds its template, a query text that makes one command of its kind,
// either in its own data (an explicit pair of label and template) or in the title of the hidden
// entry that follows it, of which the first of its comma-separated texts counts.
class SearchArgumentsPopupVC : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        QString templateText;
    };
    // The kinds of condition offered, in menu order; an empty entry stands for a separator.
    static const std::vector<Entry>& standardEntries();

    explicit SearchArgumentsPopupVC(QWidget* parent = nullptr);

    // Adds the entry with its template in a hidden entry after it (only when the template makes a
    // command in the language as loaded now); gives the entry the user chooses, or null.
    QAction* addTemplateEntry(const Entry& entry);

    // The action of every entry; `sender` is the chosen entry.
    void commandSelectedUserAction(QObject* sender);

    // The template an entry stands for, or nothing.
    static std::optional<QString> templateOf(const QAction* item);
    // The query text after choosing the command whose example is `example` and whose kind the
    // query `text` may already hold, and the range to select in it (UTF-16 units), if any.
    struct Insertion {
        QString text;
        std::optional<TextRange> selection;
    };
    static std::optional<Insertion> insertCommand(const QString& text, const QString& templateText);

    // Set by the window's content controller; the query field belongs to the same window.
    QueryTextFieldsInterface* queryTextFields = nullptr;
    WeakContentController delegate;
    QToolButton* searchArgumentsPopup = nullptr;
    QMenu* commandsMenu = nullptr;
};

} // namespace trawler
