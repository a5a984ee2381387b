#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;
class QWindow;

namespace trawler {

// Lets the user drag a window by an empty part of one of its widgets: a left press that reaches
// the widget itself (not taken by a child) inside the area starts the window system's own move,
// as a press on a title bar would.
class WindowMoveArea : public QObject {
    Q_OBJECT
public:
    // Whether a point of the widget belongs to the area.
    using Area = std::function<bool(const QPoint& inWidget)>;

    WindowMoveArea(QWidget* widget, Area area);

    // Hands the move to the window system; false where it cannot move windows (tests record).
    std::function<bool(QWindow*)> startMove;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget;
    Area area;
};

} // namespace trawler
