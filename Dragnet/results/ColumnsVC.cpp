/*
 * Builds the pane from the switchable columns that `ResultsColumnState` lists, one check box each,
 * and passes their changes on to a single callback. `checkBox` finds a box again by its column's
 * visibility key.
 */
#include "Dragnet/results/ColumnsVC.h"

#include "Dragnet/results/PreferenceCheckBox.h"
#include "Dragnet/results/ResultsColumnState.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace trawler {

ColumnsVC::ColumnsVC(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("columns"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Columns of the Results List"), this);
    auto* boxes = new QVBoxLayout(group);
    for (const auto& switchable : ResultsColumnState::switchableColumns()) {
        auto* box = new PreferenceCheckBox(switchable.title, switchable.visibilityKey, group);
        // Looks up `changedPreference` at the time of the change, because it is set only after the
        // constructor has run; until then a change is announced to nobody.
        box->changed = [this] {
            if (changedPreference)
                changedPreference();
        };
        boxes->addWidget(box);
    }
    auto* note = new QLabel(QStringLiteral("The Name column is always shown."), group);
    note->setForegroundRole(QPalette::PlaceholderText);
    boxes->addSpacing(4);
    boxes->addWidget(note);
    layout->addWidget(group);
    layout->addStretch(1);
}

PreferenceCheckBox* ColumnsVC::checkBox(Column column) const
{
    const auto key = ResultsColumnState::visibilityKey(column);
    if (!key)
        return nullptr;
    // Goes by object name, so a box is found only while its object name equals the key.
    return findChild<PreferenceCheckBox*>(QString(*key));
}

} // namespace trawler
