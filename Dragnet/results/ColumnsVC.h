#pragma once

#include "Dragnet/results/Column.h"

#include <QWidget>
#include <functional>

namespace trawler {

class PreferenceCheckBox;

// The Columns pane of the preference window: one check box per optional column of the results
// lists. The name column always shows. A change is stored at once and announced through
// `changedPreference`, on which every open results list shows or hides its columns.
class ColumnsVC : public QWidget {
    Q_OBJECT
public:
    explicit ColumnsVC(QWidget* parent = nullptr);

    // The check box of an optional column; null for the image and name columns.
    PreferenceCheckBox* checkBox(Column column) const;

    // The preference window's announcement of a change; set by the window.
    std::function<void()> changedPreference;
};

} // namespace trawler
