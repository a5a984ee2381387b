#include "Platform/dispatch/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace platform {

void QtMainQueue::async(std::function<void()> block)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return; // no event loop: nothing would ever run it
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void QtMainQueue::asyncAfter(double seconds, std::function<void()> block)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    const int ms = seconds <= 0 ? 0 : int(std::ceil(seconds * 1000.0));
    // The timer must be started on the main thread, so hop there first.
    QMetaObject::invokeMethod(
        app,
        [app, ms, block = std::move(block)]() mutable {
            QTimer::singleShot(ms, app, std::move(block));
        },
        Qt::QueuedConnection);
}

bool QtMainQueue::isMainThread() const
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace platform
