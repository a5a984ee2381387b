#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// Runs a program in a terminal window of its own, so that the user sees what it prints.
class TerminalLauncher {
public:
    virtual ~TerminalLauncher() = default;

    // Starts `program` with `arguments`, each passed on as one argument with its bytes unchanged
    // (a path need not be UTF-8), in a new terminal window. False, with `error` saying why, when
    // no terminal could be started.
    virtual bool runInTerminal(
        const QByteArray& program, const QList<QByteArray>& arguments, QString& error)
        = 0;
};

// The desktop's terminal: the first of x-terminal-emulator, $TERMINAL and xterm that can be
// found. The terminal gets an argument vector ("-e", then a fixed shell line that runs its own
// arguments and waits for Return, so that the output stays readable); no path is ever put into
// shell text.
class SystemTerminalLauncher final : public TerminalLauncher {
public:
    // Each candidate is a program name or path, possibly with arguments of its own ($TERMINAL).
    explicit SystemTerminalLauncher(QStringList candidates = defaultCandidates());

    static QStringList defaultCandidates();
    // The terminal's command line that runs `program` with `arguments` and then waits.
    static QList<QByteArray> commandLine(
        const QStringList& terminal, const QByteArray& program, const QList<QByteArray>& arguments);

    bool runInTerminal(
        const QByteArray& program, const QList<QByteArray>& arguments, QString& error) override;

private:
    QStringList candidates_;
};

// The current implementation, from the service registry (the system one when none is set).
std::shared_ptr<TerminalLauncher> terminalLauncher();

} // namespace platform
