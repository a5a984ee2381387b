/*
 * Hands each message to a replaceable sink kept in a function-local static, or, while that sink is
 * empty, to syslog and stderr as UTF-8.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"

#include <cstdio>
#include <syslog.h>

namespace helper {

namespace {
    SystemLog::Sink& currentSink()
    {
        static SystemLog::Sink sink;
        return sink;
    }
} // namespace

void SystemLog::write(const QString& message)
{
    if (const Sink& sink = currentSink()) {
        sink(message);
        return;
    }
    const QByteArray text = message.toUtf8();
    syslog(LOG_USER | LOG_NOTICE, "%s", text.constData());
    std::fprintf(stderr, "TrawlerHelper: %s\n", text.constData());
}

SystemLog::Sink SystemLog::setSink(Sink sink)
{
    // Moving leaves the slot's content unspecified, so it must be assigned anew at once.
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace helper
