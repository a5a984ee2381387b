#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

// A logout, a shutdown or a `kill` ends a desktop program with SIGTERM (a terminal's Ctrl+C and
// hang-up with SIGINT and SIGHUP). Left to the default action, the process would vanish without
// its orderly end. While an instance lives, these signals are turned into one call of `request`
// on the thread that made it (which needs an event loop); a second signal while the first is
// being handled calls it again. One instance at a time; the previous actions come back when it
// goes.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> request, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be made).
    bool isInstalled() const { return installed; }

private:
    void readSignals();

    std::function<void()> request;
    int pipeEnds[2] = { -1, -1 };
    QSocketNotifier* notifier = nullptr;
    bool installed = false;
};

} // namespace platform
