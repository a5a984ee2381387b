#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

// What the file manager tells about its open windows. Asked from a background thread; an answer
// may take a while and never starts a file manager that is not running.
class FileManagerWindows {
public:
    virtual ~FileManagerWindows() = default;

    // The folder of the window the user works in; none when it cannot be told.
    virtual std::optional<QString> frontmostWindowLocation() = 0;
    // The local folders shown in all open windows, in the file manager's order; none when no
    // file manager answers (an empty list is an answer: no windows).
    virtual std::optional<QStringList> openWindowLocations() = 0;
};

// The freedesktop file-manager interface on the session bus: the property
// OpenWindowsWithLocations (window → shown locations) where the running file manager publishes
// it. No file manager says which window is in front, so that answer is always none.
class DBusFileManagerWindows final : public FileManagerWindows {
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
    static constexpr int callTimeoutMs = 1000;

    std::optional<QString> frontmostWindowLocation() override { return std::nullopt; }
    std::optional<QStringList> openWindowLocations() override;

    // The local folders of the property's value (a map of window to location URIs), each once,
    // in the order met; other schemes are left out.
    static QStringList localFolders(const QMap<QString, QStringList>& windows);
};

// The current implementation, from the service registry (the D-Bus one when none is set).
std::shared_ptr<FileManagerWindows> fileManagerWindows();

} // namespace platform
