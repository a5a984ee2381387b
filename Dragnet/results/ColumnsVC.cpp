#include "Dragnet/results/ColumnsVC.h"

#include "Dragnet/results/PreferenceCheckBox.h"
#include "Dragnet/results/ResultsColumnState.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trawler {

const std::vector<Column>& ColumnsVC::optionalColumns()
{
    // The order in which the results list shows them.
    static const std::vector<Column> columns {
        Column::modDate,
        Column::created,
        Column::size,
        Column::kind,
        Column::inside,
    };
    return columns;
}

ColumnsVC::ColumnsVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("columns"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Show these columns in the results list:"), this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    for (Column column : optionalColumns()) {
        const auto key = ResultsColumnState::visibilityKey(column);
        if (!key)
            continue;
        auto* box = new PreferenceCheckBox(ResultsOutlineDataSource::title(column), *key, this);
        box->changed = [this] {
            if (changedPreference)
                changedPreference();
        };
        layout->addWidget(box);
    }
    auto* note = new QLabel(QStringLiteral("The Name column is always shown."), this);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addSpacing(6);
    layout->addWidget(note);
    layout->addStretch(1);
}

PreferenceCheckBox* ColumnsVC::checkBox(Column column) const
{
    const auto key = ResultsColumnState::visibilityKey(column);
    if (!key)
        return nullptr;
    return findChild<PreferenceCheckBox*>(QString(*key), Qt::FindDirectChildrenOnly);
}

} // namespace trawler
