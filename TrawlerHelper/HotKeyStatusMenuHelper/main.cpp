// TrawlerHelper: Trawler's tray icon and hot key, as a program of its own that keeps running
// while Trawler is closed.
#include "TrawlerHelper/HotKeyStatusMenuHelper/AgentIcon.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/AgentService.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/AppDelegate.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/KeyGrabber.h"

#include <QApplication>
#include <QMetaObject>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TrawlerHelper"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trawler"));
    QApplication::setDesktopFileName(QStringLiteral(TRAWLER_HELPER_BUNDLE_ID));
    QApplication::setWindowIcon(helper::agentIcon());
    // No windows: the icon's menu closing must not end the agent.
    QApplication::setQuitOnLastWindowClosed(false);

    helper::AgentService service;
    if (!service.registerOnBus())
        return 0;
    QObject::connect(
        &service, &helper::AgentService::quitRequested, &application, &QApplication::quit);

    helper::AppDelegate delegate(
        QApplication::applicationDirPath(), helper::KeyGrabber::forCurrentDisplay());
    QObject::connect(
        &delegate, &helper::AppDelegate::terminateRequested, &application, &QApplication::quit);
    QMetaObject::invokeMethod(
        &delegate, &helper::AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
    return application.exec();
}
