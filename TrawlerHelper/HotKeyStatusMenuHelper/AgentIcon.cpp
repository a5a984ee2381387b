/*
 * Paints the magnifying glass once per pixel size and gathers the pixmaps in one icon, from which
 * Qt picks by the size needed.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/AgentIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace helper {

namespace {
    QPixmap drawn(int pixels)
    {
        QPixmap pixmap(pixels, pixels);
        // A new pixmap has undefined contents, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The coordinates below are on a 16-unit grid; at 32 pixels each unit covers 2.
        painter.scale(pixels / 16.0, pixels / 16.0);
        // A dark rim around light strokes reads on light and dark panels alike.
        const QColor rim(20, 40, 70);
        const QColor body(90, 170, 240);
        const QPointF centre(6.5, 6.5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(rim, 4.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(10.0, 10.0), QPointF(14.0, 14.0));
        painter.drawEllipse(centre, 4.5, 4.5);
        // The same shapes again, narrower: 4.0 less 2.2 leaves 0.9 units of rim on each side.
        painter.setPen(QPen(body, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(10.0, 10.0), QPointF(14.0, 14.0));
        painter.drawEllipse(centre, 4.5, 4.5);
        return pixmap;
    }
} // namespace

QIcon agentIcon()
{
    QIcon icon;
    icon.addPixmap(drawn(16));
    icon.addPixmap(drawn(32));
    return icon;
}

} // namespace helper
