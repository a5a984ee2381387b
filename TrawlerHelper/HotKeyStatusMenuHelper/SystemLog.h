#pragma once

#include <QString>
#include <functional>

namespace helper {

// The agent's log: each message goes to the system log (as a value, never as a format) and to
// the standard error. Tests catch the lines through a sink of their own.
struct SystemLog {
    SystemLog() = delete;

    using Sink = std::function<void(const QString& message)>;

    static void write(const QString& message);
    // Sends the lines to `sink` (an empty one restores the system log); returns the sink it
    // replaced. Main thread only.
    static Sink setSink(Sink sink);
};

} // namespace helper
