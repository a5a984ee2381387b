// Trawler: the desktop file finder. The composition root: the application object, the start-up
// that every part relies on, one query window, and the orderly end.
#include "Dragnet/app/ApplicationStartup.h"
#include "Dragnet/querywindow/QueryWindowController.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trawler"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trawler"));
    QApplication::setDesktopFileName(QStringLiteral("com.bluepine.Trawler"));
    QApplication::setQuitOnLastWindowClosed(true);

    trawler::ApplicationStartup::applicationDidFinishLaunching();
    trawler::QueryWindowController::newQueryWindow();
    const int status = QApplication::exec();
    trawler::ApplicationStartup::applicationWillTerminate();
    return status;
}
