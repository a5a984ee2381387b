// Trawler: the desktop file finder. The composition root: the application object, one instance
// per session, the application delegate's launch, the first activation (which opens the query
// window) and the orderly end.
#include "Dragnet/app/AppDelegate.h"
#include "Dragnet/app/ApplicationStartup.h"
#include "Dragnet/app/PreferencesWindowController.h"
#include "Dragnet/app/WindowProbe.h"
#include "Platform/desktop/TerminationSignals.h"
#include "Platform/dispatch/QueuedCall.h"

#include <QApplication>
#include <QIcon>
#include <QMetaObject>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trawler"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trawler"));
    QApplication::setDesktopFileName(QStringLiteral("com.bluepine.Trawler"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/AppIcon/com.bluepine.Trawler.svg")));
    // The application stays when its last window closes; the agent or a new launch brings a
    // window back.
    QApplication::setQuitOnLastWindowClosed(false);

    trawler::AppDelegate delegate;
    delegate.setShowPreferences([] { trawler::PreferencesWindowController::show(); });
    if (!delegate.claimSingleInstance())
        return 0;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // Only for the tests that drive the program on an X server (TRAWLER_WINDOW_PROBE set).
    trawler::WindowProbe::installIfRequested();
    // Launching brings the application forward, which opens the first query window.
    platform::queueCall(
        &delegate, [&delegate] { delegate.applicationStateChanged(Qt::ApplicationActive); });
    // A logout or a kill ends the run like Quit does: the agent settled, the searches stopped.
    platform::TerminationSignals termination([] { QCoreApplication::quit(); });
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    if (trawler::ApplicationStartup::workOutlivedTheStop()) {
        // Work blocked past the quit's deadline (on a hung volume) still uses objects that the
        // end of `main` and static destruction would destroy under it.
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
