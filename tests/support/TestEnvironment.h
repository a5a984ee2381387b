#pragma once

#include "Platform/dispatch/WorkerThreads.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace testsupport {

// Points HOME and the XDG folders at a temporary folder, so that no test touches the real user's
// settings, caches or data. Call before the Qt application object is made.
inline bool prepareTestEnvironment(const QTemporaryDir& home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!home.isValid())
        return false;
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    return true;
}

// Ends the run as the application ends: the search threads that tests started and left to end
// on their own are waited for and joined, while the application object still exists.
inline int finishTestRun(int result)
{
    platform::WorkerThreads::joinAll(10.0);
    return result;
}

} // namespace testsupport
