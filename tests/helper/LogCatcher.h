/*
 * Keeps the agent's log lines in a list while it lives and restores the previous sink afterwards,
 * so nested catchers must end in reverse order.
 */
#pragma once

#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"

#include <QStringList>

namespace testsupport {

// Catches the agent's log lines for its lifetime.
class LogCatcher {
public:
    LogCatcher()
        : previous_(helper::SystemLog::setSink([this](const QString& line) { lines.append(line); }))
    {
    }
    ~LogCatcher() { helper::SystemLog::setSink(std::move(previous_)); }
    // The sink holds this object's address, and a copy would restore the previous sink too.
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;

    bool contains(const QString& part) const
    {
        for (const QString& line : lines) {
            if (line.contains(part))
                return true;
        }
        return false;
    }

    QStringList lines;

private:
    helper::SystemLog::Sink previous_;
};

} // namespace testsupport
