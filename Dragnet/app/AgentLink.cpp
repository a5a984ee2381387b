#include "Dragnet/app/AgentLink.h"

#include "Dragnet/app/LoginItemHelper.h"
#include "Dragnet/core/AppShouldLog.h"
#include "Dragnet/core/Logger.h"
#include "Platform/foundation/DistributedNotificationCenter.h"
#include "Platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace trawler {

namespace {
    // The agent answers at once; a hung one must not hold up the application's quitting.
    constexpr int quitCallTimeoutMs = 2000;

    std::unique_ptr<platform::DetachedProcess> launchDetached(
        const QString& program, QString& error)
    {
        // Not the application's own working folder: it may be on a volume the user unmounts.
        return platform::DetachedProcess::start(program, {}, QDir::homePath(), error);
    }

    void showLaunchAlert(const QString& message, const QString& details)
    {
        QMessageBox alert(QMessageBox::Warning, QApplication::applicationDisplayName(), message);
        alert.setInformativeText(details);
        alert.exec();
    }
} // namespace

AgentLink::Environment AgentLink::systemEnvironment()
{
    return Environment { QCoreApplication::applicationDirPath(), launchDetached, showLaunchAlert };
}

AgentLink::AgentLink(Environment environment)
    : environment_(std::move(environment))
{
}

AgentLink::~AgentLink() = default;

void AgentLink::activateOrQuitHotKeyStatusMenuSupportApp()
{
    const auto defaults = platform::UserDefaults::standard();
    bool wanted = defaults && defaults->boolForKey(BringToFrontHotKey);
    if (!wanted)
        wanted = defaults && defaults->boolForKey(ShowInMenuBar);
    if (wanted) {
        launchHotKeyStatusMenuSupportAppIfNeeded();
        LoginItemHelper::addLoginItem(
            HotKeyStatusMenuSupportAppName, hotKeyStatusMenuSupportAppExecutablePath());
    } else {
        quitHotKeyStatusMenuSupportApp();
        LoginItemHelper::removeLoginItem(HotKeyStatusMenuSupportAppName);
    }
}

std::optional<QString> AgentLink::hotKeyStatusMenuSupportAppPath() const
{
    const QString path = environment_.bundlePath + QStringLiteral("/Contents/Resources/")
        + HotKeyStatusMenuSupportAppName + QStringLiteral(".app");
    if (environment_.bundlePath.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

std::optional<QString> AgentLink::hotKeyStatusMenuSupportAppExecutablePath() const
{
    const auto bundle = hotKeyStatusMenuSupportAppPath();
    if (!bundle)
        return std::nullopt;
    return *bundle + QLatin1Char('/') + HotKeyStatusMenuSupportAppName;
}

void AgentLink::launchHotKeyStatusMenuSupportAppIfNeeded()
{
    Logger::LogFunc();
    const auto program = hotKeyStatusMenuSupportAppExecutablePath();
    if (!program) {
        Logger::LogFunc(QStringLiteral("Cound't find hotKeyStatusMenuSupportAppPath."));
        return;
    }
    if (appShouldLog)
        Logger::shared().log(*program);
    // Without a session bus the agent could never be found or quit again, so it is not started.
    if (!QDBusConnection::sessionBus().isConnected()) {
        Logger::LogFunc(QStringLiteral("No session bus: the tray agent is not started."));
        return;
    }
    // A second copy would only find the name taken and leave, but need not be started at all;
    // nor while the one started last is still on its way to its name.
    if (isHotKeyStatusMenuSupportAppRunning() || (launched_ && launched_->isRunning()))
        return;
    QString error;
    if (auto started = environment_.launch(*program, error)) {
        launched_ = std::move(started);
        return;
    }
    if (appShouldLog)
        Logger::shared().log(error);
    environment_.showAlert(QStringLiteral("The application “%1” could not be launched.")
                               .arg(HotKeyStatusMenuSupportAppName),
        error);
}

void AgentLink::quitHotKeyStatusMenuSupportApp()
{
    Logger::LogFunc();
    if (isHotKeyStatusMenuSupportAppRunning()) {
        const QString name = HotKeyStatusMenuSupportAppBundleID;
        QDBusMessage quit = QDBusMessage::createMethodCall(
            name, QStringLiteral("/"), name, QStringLiteral("Quit"));
        // Blocking, so that the request is out before the application itself may end; the
        // answer is not looked at.
        QDBusConnection::sessionBus().call(quit, QDBus::Block, quitCallTimeoutMs);
    }
    // An agent started moments ago may not own its name yet, and would claim it after the
    // check above and stay: the process itself is ended. The agent keeps nothing to save.
    if (launched_) {
        launched_->terminate();
        launched_.reset();
    }
}

void AgentLink::tellHotKeyStatusMenuSupportAppPrefsChanged()
{
    Logger::LogFunc();
    platform::DistributedNotificationCenter::defaultCenter().post(PreferencesChangedNotification);
}

bool AgentLink::isHotKeyStatusMenuSupportAppRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const auto reply = bus.interface()->isServiceRegistered(HotKeyStatusMenuSupportAppBundleID);
    return reply.isValid() && reply.value();
}

} // namespace trawler
