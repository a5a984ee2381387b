#pragma once

#include <QWidget>

namespace trawler {

// What an empty query window shows until its first search: a few queries to try.
class ExamplesView : public QWidget {
    Q_OBJECT
public:
    explicit ExamplesView(QWidget* parent = nullptr);
};

} // namespace trawler
