#include "Dragnet/querywindow/QueryTextFieldsVC.h"

#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/language/QueryContainer.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>

#include <atomic>

namespace trawler {

namespace {
    std::string nextSearchKey()
    {
        static std::atomic<unsigned long> fields { 0 };
        return GCDAdditions::callSiteKey() + ":field" + std::to_string(++fields);
    }
} // namespace

QueryTextFieldsVC::QueryTextFieldsVC(QWidget* parent)
    : QWidget(parent)
    , searchKey(nextSearchKey())
{
    setObjectName(QStringLiteral("QueryTextFieldsVC"));
    searchInput = new QLineEdit(this);
    searchInput->setObjectName(QStringLiteral("searchInput"));
    searchInput->setPlaceholderText(QStringLiteral("Search"));
    searchInput->setClearButtonEnabled(true);
    // Larger than body text: the query is what the window is for.
    QFont font = searchInput->font();
    font.setPointSizeF(font.pointSizeF() * 19.0 / 13.0);
    searchInput->setFont(font);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(searchInput);
    setFocusProxy(searchInput);
    viewDidLoad();
}

QueryTextFieldsVC::~QueryTextFieldsVC() { GCDAdditions::cancelOperation(searchKey); }

void QueryTextFieldsVC::viewDidLoad()
{
    connect(searchInput, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(searchInput, &QLineEdit::returnPressed, this, [this] {
        if (delegate)
            delegate->performSearch();
    });
    updateQueryContainer();
}

QString QueryTextFieldsVC::trimAtNewLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n'))
            return text.left(i);
    return text;
}

void QueryTextFieldsVC::controlTextDidChange()
{
    const QString text = searchInput->text();
    const QString oneLine = trimAtNewLine(text);
    if (oneLine != text)
        searchInput->setText(oneLine);

    QPointer<QueryTextFieldsVC> self(this);
    GCDAdditions::cancelPreviousThenPerform(searchKey, searchDelay, [self] {
        if (self && self->delegate)
            self->delegate->performSearch();
    });
    updateQueryContainer();
    setAutoCompleteString();
    hiliteCommands();
}

void QueryTextFieldsVC::updateQueryContainer()
{
    currentQuery = std::make_shared<const QueryContainer>(searchInput->text(), std::nullopt);
}

void QueryTextFieldsVC::setAutoCompleteString() { }

void QueryTextFieldsVC::hiliteCommands() { }

} // namespace trawler
