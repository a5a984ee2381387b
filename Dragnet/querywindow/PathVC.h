#pragma once

#include "Dragnet/querywindow/QueryWindowContentControllerInterface.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace trawler {

// The line under the search bar that shows where the selected result lies. It keeps its height
// when nothing is selected, so the results do not jump.
class PathVC : public QWidget {
    Q_OBJECT
public:
    explicit PathVC(QWidget* parent = nullptr);

    // Shows the folders of the node's path.
    void update(const std::shared_ptr<UINode>& node, bool inWindowResize);
    void resizeTextAreaToFitContent();

    WeakContentController delegate;
    QPointer<QWidget> aboveContentContainer;
    QLabel* textView = nullptr;
    QString lastPath;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showElided();

    QString shownPath;
};

} // namespace trawler
