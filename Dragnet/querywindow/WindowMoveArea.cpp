/*
 * Filters the events of one widget and turns a left press inside the area into a call of
 * `startMove`. The press is swallowed only if the move began; otherwise the widget handles it as
 * usual.
 */
#include "Dragnet/querywindow/WindowMoveArea.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace trawler {

WindowMoveArea::WindowMoveArea(QWidget* widget, Area area)
    : QObject(widget)
    , startMove([](QWindow* window) { return window->startSystemMove(); })
    , widget(widget)
    , area(std::move(area))
{
    widget->installEventFilter(this);
}

bool WindowMoveArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget || event->type() != QEvent::MouseButtonPress)
        return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton || !area(press->position().toPoint()))
        return false;
    // The handle is null while the window has no native window.
    QWindow* window = widget->window()->windowHandle();
    return window && startMove(window);
}

} // namespace trawler
