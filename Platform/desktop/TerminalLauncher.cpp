/*
 * Finds a terminal emulator and starts it detached with a small shell script that runs the wanted
 * program. The candidates are tried in order until one is found on the system; commandLine() then
 * joins its words, the script and the program into one argument list. Words stay separate
 * throughout, so spaces or quotes in a path need no escaping.
 */
#include "Platform/desktop/TerminalLauncher.h"

#include "Platform/Services.h"
#include "Platform/desktop/DetachedLaunch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {
    // Runs "$@" (the program and its arguments, exactly as given) and keeps the window open
    // until the user presses Return. The text is fixed; paths arrive only as arguments.
    const QString waitingRunner = QStringLiteral(
        "\"$@\"; status=$?; printf '\\n[exit status %s; press Return to close]' \"$status\"; "
        "read -r _");
} // namespace

SystemTerminalLauncher::SystemTerminalLauncher(QStringList candidates)
    : candidates_(std::move(candidates))
{
}

QStringList SystemTerminalLauncher::defaultCandidates()
{
    QStringList candidates { QStringLiteral("x-terminal-emulator") };
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    if (!chosen.isEmpty())
        candidates.append(chosen);
    candidates.append(QStringLiteral("xterm"));
    return candidates;
}

QList<QByteArray> SystemTerminalLauncher::commandLine(
    const QStringList& terminal, const QByteArray& program, const QList<QByteArray>& arguments)
{
    QList<QByteArray> line;
    // The terminal's own options must come before "-e", as what follows it is the command to run.
    for (const QString& word : terminal)
        line << QFile::encodeName(word);
    // The word "sh" after the script becomes $0. The program is then $1, so "$@" covers it and its
    // arguments; without that word the program itself would be dropped from "$@".
    line << "-e"
         << "/bin/sh"
         << "-c" << waitingRunner.toUtf8() << "sh" << program << arguments;
    return line;
}

bool SystemTerminalLauncher::runInTerminal(
    const QByteArray& program, const QList<QByteArray>& arguments, QString& error)
{
    QStringList tried;
    for (const QString& candidate : candidates_) {
        // $TERMINAL is the user's own setting and may carry options.
        QStringList terminal = QProcess::splitCommand(candidate);
        // A blank candidate has no first word to look up.
        if (terminal.isEmpty())
            continue;
        tried.append(terminal.constFirst());
        const QString found = QStandardPaths::findExecutable(terminal.constFirst());
        if (found.isEmpty())
            continue;
        // Only the program word is replaced by its full path; options after it stay.
        terminal.first() = found;
        QString failure;
        if (launchDetached(commandLine(terminal, program, arguments),
                QFile::encodeName(QDir::homePath()), failure))
            return true;
        // Only a missing terminal moves the search on. One that is found but fails to start ends
        // it, and its failure is reported.
        error = QStringLiteral("The terminal “%1” could not be started: %2").arg(found, failure);
        return false;
    }
    error = QStringLiteral("No terminal emulator was found (tried %1).")
                .arg(tried.join(QStringLiteral(", ")));
    return false;
}

std::shared_ptr<TerminalLauncher> terminalLauncher()
{
    if (auto terminal = services().terminalLauncher)
        return terminal;
    static const auto fallback = std::make_shared<SystemTerminalLauncher>();
    return fallback;
}

} // namespace platform
