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
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QSocketNotifier>
#include <vector>

namespace trawler {

namespace {
    // The agent answers at once; a hung one must not hold up the application's quitting.
    constexpr int quitCallTimeoutMs = 2000;

    // The unique bus name of the agent that owns the agent's name; empty when none does.
    QString agentOwner()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return {};
        const auto reply
            = bus.interface()->serviceOwner(AgentLink::HotKeyStatusMenuSupportAppBundleID);
        return reply.isValid() ? reply.value() : QString();
    }

    uint processIdOf(const QString& busName)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return 0;
        const auto reply = bus.interface()->servicePid(busName);
        return reply.isValid() ? reply.value() : 0;
    }

    // Deletes a watcher that may be the one calling: silenced now, deleted on a later turn.
    struct DeleteLater {
        void operator()(QObject* object) const
        {
            if (!object)
                return;
            if (auto* notifier = qobject_cast<QSocketNotifier*>(object))
                notifier->setEnabled(false);
            object->deleteLater();
        }
    };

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

// Agents on their way out, and what tells when they are gone.
struct AgentLink::Departures {
    // The receiver of the watchers' signals: it goes with the link, and their calls with it.
    QObject receiver;
    struct Ending {
        std::unique_ptr<platform::DetachedProcess> process;
        // Fires when the process ends; deleted later, as it may be the one calling.
        std::unique_ptr<QSocketNotifier, DeleteLater> ended;
    };
    // Processes of this link's that were asked to end and have not ended yet.
    std::vector<Ending> ending;
    // Their process ids once they ended: the bus may list a connection a moment after its
    // process is gone.
    QSet<uint> endedProcessIds;
    // The unique bus names of the agents sent Quit.
    QSet<QString> quitOwners;
    std::vector<QDBusPendingCall> quitCalls;
    // Reports each change of the name's owner; made when the first agent is quit.
    std::unique_ptr<QDBusServiceWatcher, DeleteLater> ownerWatcher;
    // A launch was asked for while an agent was departing: it follows once that one is gone.
    bool launchWhenGone = false;
};

AgentLink::AgentLink(Environment environment)
    : environment_(std::move(environment))
    , departures_(std::make_unique<Departures>())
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
    departures_->launchWhenGone = false;
    // Not while the one started last is still on its way to its name.
    if (launched_ && launched_->isRunning())
        return;
    // An agent on its way out still holds the name, and a new one would find it taken and leave:
    // the launch waits until the name is free.
    if (agentIsDeparting()) {
        departures_->launchWhenGone = true;
        return;
    }
    // A second copy would only find the name taken and leave, but need not be started at all.
    if (isHotKeyStatusMenuSupportAppRunning())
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
    Departures& departures = *departures_;
    departures.launchWhenGone = false;
    // Watching before looking, so that no change of owner after the look goes unseen.
    watchDepartures();
    const QString owner = agentOwner();
    if (!owner.isEmpty()) {
        departures.quitOwners.insert(owner);
        // Sent to the very connection that owns the name; the answer is not waited for.
        const QString name = HotKeyStatusMenuSupportAppBundleID;
        QDBusMessage quit = QDBusMessage::createMethodCall(
            owner, QStringLiteral("/"), name, QStringLiteral("Quit"));
        departures.quitCalls.push_back(
            QDBusConnection::sessionBus().asyncCall(quit, quitCallTimeoutMs));
    }
    std::erase_if(
        departures.quitCalls, [](const QDBusPendingCall& call) { return call.isFinished(); });
    // An agent started moments ago may not own its name yet, and would claim it after the
    // look above and stay: the process itself is ended. The agent keeps nothing to save.
    if (launched_) {
        launched_->terminate();
        Departures::Ending ending { std::move(launched_), {} };
        if (ending.process->endDescriptor() >= 0) {
            ending.ended.reset(
                new QSocketNotifier(ending.process->endDescriptor(), QSocketNotifier::Read));
            QObject::connect(ending.ended.get(), &QSocketNotifier::activated, &departures.receiver,
                [this] { departureProgressed(); });
        }
        departures.ending.push_back(std::move(ending));
    }
}

void AgentLink::waitForQuitRequests()
{
    // Each call ends by its own time-out at the latest.
    for (QDBusPendingCall& call : departures_->quitCalls)
        call.waitForFinished();
    departures_->quitCalls.clear();
}

void AgentLink::watchDepartures()
{
    Departures& departures = *departures_;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (departures.ownerWatcher || !bus.isConnected())
        return;
    departures.ownerWatcher.reset(
        new QDBusServiceWatcher(QString(HotKeyStatusMenuSupportAppBundleID), bus,
            QDBusServiceWatcher::WatchForOwnerChange));
    QObject::connect(departures.ownerWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged,
        &departures.receiver, [this] { departureProgressed(); });
}

bool AgentLink::agentIsDeparting()
{
    Departures& departures = *departures_;
    std::erase_if(departures.ending, [&](Departures::Ending& ending) {
        if (ending.process->isRunning())
            return false;
        departures.endedProcessIds.insert(static_cast<uint>(ending.process->processId()));
        return true;
    });
    if (!departures.ending.empty())
        return true;
    const QString owner = agentOwner();
    if (owner.isEmpty()) {
        departures.quitOwners.clear();
        departures.endedProcessIds.clear();
        return false;
    }
    if (departures.quitOwners.contains(owner))
        return true;
    // A process of this link's took the name just before it was ended.
    if (!departures.endedProcessIds.isEmpty()
        && departures.endedProcessIds.contains(processIdOf(owner))) {
        departures.quitOwners.insert(owner);
        return true;
    }
    return false;
}

void AgentLink::departureProgressed()
{
    for (auto& ending : departures_->ending)
        if (ending.ended && !ending.process->isRunning())
            ending.ended->setEnabled(false);
    if (departures_->launchWhenGone)
        launchHotKeyStatusMenuSupportAppIfNeeded();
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
