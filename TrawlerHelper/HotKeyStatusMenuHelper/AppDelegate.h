#pragma once

#include "TrawlerHelper/HotKeyStatusMenuHelper/DistributedNotifications.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/HelperDefaults.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/HotKeyBinder.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QMenu;
class QSystemTrayIcon;

namespace helper {

// The agent TrawlerHelper. It lives in Trawler's application folder, at
// Trawler.app/Contents/Resources/TrawlerHelper.app, and finds Trawler only through that place:
// the application folder is three path components above its own folder, Trawler's information
// file (Contents/Info.json) two above it. It shows a tray icon and binds a hot key as Trawler's
// settings say; either brings Trawler forward, or launches it. It follows changes of the
// settings, and it quits when Trawler is moved away from under it.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1String ShowInMenuBar { "showInMenuBar" };
    static constexpr QLatin1String BringToFrontHotKey { "bringToFrontHotKey" };
    static constexpr QLatin1String HotKeyShortcut { "hotKeyShortcut" };
    static constexpr QLatin1String PreferencesChangedNotification {
        "com.bluepine.TrawlerPreferencesChanged"
    };
    static constexpr QLatin1String EnsureQueryWindowIsOpenNotification {
        "com.bluepine.Trawler.EnsureQueryWindowIsOpen"
    };
    // The hot key while Trawler has stored none; known to the agent only.
    static constexpr QLatin1String DefaultHotKeyShortcut { "Ctrl+F1" };
    // How long changes around Trawler's folder are gathered before the agent looks.
    static constexpr int eventLatencyMs = 2000;

    // `bundlePath`: the agent's own folder (the one its program is in).
    AppDelegate(QString bundlePath, std::unique_ptr<KeyGrabber> grabber, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // The tray icon's menu is about to open: a click on the icon acts like the hot key.
    void menuWillOpen();
    void preferencesChanged();

    void setupHotKey();
    void setupStatusItem();
    void hotKeyPressed();
    void addParentAppPrefs();
    void quitIfPathToParentAppChanged();

    std::optional<QString> parentAppBundleID() const;
    QString pathToParentApp() const;
    QString pathToParentAppLocation() const;
    // Watches `path` and each folder below it down to the agent's own folder.
    void initMonitor(const QString& path);

    // Path arithmetic on the text alone: "/a/b" less one component is "/a", "/a" gives "/",
    // "/" stays "/", and "a" gives "".
    static QString deletingLastPathComponents(const QString& path, int count);

    const QString& bundlePath() const { return bundlePath_; }
    QSystemTrayIcon* statusBarItem() const { return statusBarItem_.get(); }
    const HelperDefaults& defaults() const { return defaults_; }
    HotKeyBinder& binder() { return binder_; }
    const QStringList& watchedFolders() const { return watchedFolders_; }
    bool isMoveCheckPending() const { return moveCheck_.isActive(); }
    void setEventLatency(int milliseconds) { moveCheck_.setInterval(milliseconds); }

Q_SIGNALS:
    // The agent should end (its application is gone).
    void terminateRequested();

private:
    std::optional<QJsonObject> parentAppInfo() const;
    static std::optional<QString> bundleIdentifier(const std::optional<QJsonObject>& info);
    QString parentExecutablePath(const std::optional<QJsonObject>& info) const;
    void launchParentApp(const std::optional<QJsonObject>& info);

    QString bundlePath_;
    QString bundlePathAtStartup_;
    HelperDefaults defaults_;
    HotKeyBinder binder_;
    DistributedNotifications notifications_;
    std::unique_ptr<QMenu> statusMenu_;
    std::unique_ptr<QSystemTrayIcon> statusBarItem_;
    QFileSystemWatcher* fsWatcher_ = nullptr;
    QStringList watchedFolders_;
    QTimer moveCheck_;
    bool reportedMissingTray_ = false;
};

} // namespace helper
