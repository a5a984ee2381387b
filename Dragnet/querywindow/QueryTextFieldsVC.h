#pragma once

#include "Dragnet/querywindow/QueryWindowContentControllerInterface.h"
#include "Dragnet/store/SearchDataSource.h"

#include <QString>
#include <QWidget>

class QLineEdit;

namespace trawler {

// The query field at the top of a query window. Every change keeps the text to one line, parses
// it again and asks the window to search 0.66 s after the last change; Return searches at once.
// The delay is this window's own: typing in one window never cancels another window's search.
class QueryTextFieldsVC : public QWidget {
    Q_OBJECT
public:
    static constexpr double searchDelay = 0.66;

    explicit QueryTextFieldsVC(QWidget* parent = nullptr);
    ~QueryTextFieldsVC() override;

    void viewDidLoad();
    // The typing steps: one line, the delayed search, the parse, the suggestion, the colours.
    void controlTextDidChange();
    // `currentQuery` from the field's text, without a location.
    void updateQueryContainer();
    void setAutoCompleteString();
    void hiliteCommands();

    // The text up to its first line break.
    static QString trimAtNewLine(const QString& text);
    // The key under which this field's delayed search waits.
    const std::string& searchDelayKey() const { return searchKey; }

    QLineEdit* searchInput = nullptr;
    WeakContentController delegate;
    QueryContainerPtr currentQuery;

private:
    std::string searchKey;
};

} // namespace trawler
