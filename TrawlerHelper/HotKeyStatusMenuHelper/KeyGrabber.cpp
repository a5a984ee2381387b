/*
 * Chooses how global hot keys are obtained from the name of the Qt platform plugin in use, and
 * supplies the fallback that only logs. The factory hands back an object on every path, so callers
 * need no null check.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/KeyGrabber.h"

#include "TrawlerHelper/HotKeyStatusMenuHelper/PortalKeyGrabber.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/X11KeyGrabber.h"

#include <QGuiApplication>
#include <QKeySequence>

namespace helper {

std::unique_ptr<KeyGrabber> KeyGrabber::forCurrentDisplay()
{
    // The name is known only once the QGuiApplication exists, so the application must be created
    // first.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        if (auto grabber = X11KeyGrabber::make())
            return grabber;
        return std::make_unique<UnavailableKeyGrabber>(
            QStringLiteral("no connection to the X server"));
    }
    // A prefix test, because Qt has variants such as "wayland-egl" beside plain "wayland".
    if (platform.startsWith(QLatin1String("wayland")))
        return std::make_unique<PortalKeyGrabber>();
    return std::make_unique<UnavailableKeyGrabber>(
        QStringLiteral("the display \"%1\" offers no global keys").arg(platform));
}

UnavailableKeyGrabber::UnavailableKeyGrabber(QString reason)
    : reason_(std::move(reason))
{
}

void UnavailableKeyGrabber::grab(const QString&, QKeyCombination combination, std::function<void()>)
{
    SystemLog::write(
        QStringLiteral("The hot key %1 is unavailable: %2. The tray icon still works.")
            .arg(QKeySequence(combination).toString(QKeySequence::PortableText), reason_));
}

} // namespace helper
