#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// Starts a program that outlives the caller and is never waited for: `argv[0]` is the program's
// path, and every element reaches it as one argument with its bytes unchanged (a file name that
// is not UTF-8 keeps its bytes, which a QString-based start would replace). It runs in
// `workingDirectory`, in a session of its own. False, with `error` saying why, when the program
// could not be started.
bool launchDetached(
    const QList<QByteArray>& argv, const QByteArray& workingDirectory, QString& error);

} // namespace platform
