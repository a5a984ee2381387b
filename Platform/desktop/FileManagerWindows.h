#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QPointer>

namespace platform {

// What the file manager tells about its open windows. Asked from a background thread; an answer
// may take a while and never starts a file manager that is not running.
class FileManagerWindows {
public:
    virtual ~FileManagerWindows() = default;

    // The folder of the window the user works in: none when it cannot be told, an empty text
    // when the file manager has no window in front (every window closed).
    virtual std::optional<QString> frontmostWindowLocation() = 0;
    // The local folders shown in all open windows, in the file manager's order; none when no
    // file manager answers (an empty list is an answer: no windows).
    virtual std::optional<QStringList> openWindowLocations() = 0;

    // From now on `changed` is called (on this thread, which runs an event loop) whenever the
    // file manager announces that its windows changed. Those that cannot follow never call it.
    virtual void startFollowing(std::function<void()> changed) { (void)changed; }
};

// The freedesktop file-manager interface on the session bus: the property
// OpenWindowsWithLocations (window → shown locations) where the running file manager publishes
// it. No file manager says which window is in front: once followed, the front window is the one
// whose location was added or changed most recently (at the first reading, the window listed
// last); a window whose location changed shows the location that came last.
class DBusFileManagerWindows final : public FileManagerWindows {
public:
    // Each window's object path with its locations, in the order the file manager lists them.
    using WindowLocations = QList<QPair<QString, QStringList>>;

    static inline const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString propertyName = QStringLiteral("OpenWindowsWithLocations");
    static constexpr int callTimeoutMs = 1000;

    DBusFileManagerWindows();
    ~DBusFileManagerWindows() override;

    std::optional<QString> frontmostWindowLocation() override;
    std::optional<QStringList> openWindowLocations() override;
    void startFollowing(std::function<void()> changed) override;

    // The local folders of the property's value (a map of window to location URIs), each once,
    // in the order met; other schemes are left out.
    static QStringList localFolders(const WindowLocations& windows);

    // The windows as last published and which of them changed last, kept from one reading of
    // the property to the next.
    class History {
    public:
        // Takes a new value of the property; true when the open folders or the front one changed.
        bool update(const WindowLocations& windows);
        // No file manager (any more): no windows.
        bool clear() { return update({}); }
        // The local folder of the window changed last; empty when no window shows one.
        QString frontFolder() const;
        QStringList folders() const { return localFolders(windows_); }

    private:
        struct Window {
            // When its location was last added or changed (a running count).
            std::uint64_t changedAt = 0;
            // The location that came last, while the window still shows it.
            QString current;
        };
        WindowLocations windows_;
        QMap<QString, Window> history_;
        std::uint64_t clock_ = 0;
    };

private:
    // Called on the following thread with each reading (none: the file manager went away).
    void take(const std::optional<WindowLocations>& windows);
    void fetch();

    std::mutex mutex_;
    // Set once following has read the property at least once, or knows there is no service.
    bool followed_ = false;
    History history_;
    std::function<void()> changed_;
    // Lives on the following thread: the D-Bus receiver and the name watcher. A child of the
    // application when made on its thread, so it goes before the bus connection does.
    QPointer<QObject> receiver_;
};

// The current implementation, from the service registry (the D-Bus one when none is set).
std::shared_ptr<FileManagerWindows> fileManagerWindows();

} // namespace platform
