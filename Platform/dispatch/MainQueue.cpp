#include "Platform/dispatch/MainQueue.h"

#include "Platform/dispatch/QueuedCall.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace platform {

void QtMainQueue::async(std::function<void()> block)
{
    // Without an application there is no event loop: nothing would ever run it.
    queueCall(QCoreApplication::instance(), std::move(block));
}

void QtMainQueue::asyncAfter(double seconds, std::function<void()> block)
{
    auto* app = QCoreApplication::instance();
    const int ms = seconds <= 0 ? 0 : int(std::ceil(seconds * 1000.0));
    // The timer must be started on the main thread, so hop there first.
    queueCall(app, [app, ms, block = std::move(block)]() mutable {
        QTimer::singleShot(ms, app, std::move(block));
    });
}

bool QtMainQueue::isMainThread() const
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace platform
