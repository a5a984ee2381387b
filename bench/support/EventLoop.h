// Waiting on the event loop the way an application's main thread does: asleep between events.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace benchloop {

// Runs the event loop until `done` holds (looked at every few milliseconds) or `seconds` have
// passed; returns whether `done` held. A loop of timed processEvents calls would not do: they
// never wait for an event, so the thread spins at full use of a CPU, and on a busy machine the
// scheduler then makes it wait for one, which shows as delays of the thread the benchmark is
// meant to measure.
inline bool runEventsUntil(const std::function<bool()>& done, double seconds)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start();
    limit.start(static_cast<int>(seconds * 1000));
    loop.exec();
    return done();
}

// Runs the event loop, asleep between events, for `seconds`.
inline void runEventsFor(double seconds)
{
    runEventsUntil([] { return false; }, seconds);
}

} // namespace benchloop
