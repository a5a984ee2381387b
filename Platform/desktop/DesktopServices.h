#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace platform {

// What the program asks of the desktop about files: open them as a double click in the file
// manager would. Called on the GUI thread.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Opens the item with its default application; an application's desktop entry starts the
    // application. False when nothing could be started.
    virtual bool openUrl(const QUrl& url) = 0;
    // Opens the local files with the application of the desktop entry at `application`. False,
    // with `error` saying why, when the application could not be started.
    virtual bool openUrlsWithApplication(
        const QList<QUrl>& urls, const QString& application, QString& error)
        = 0;
};

// Opens through the desktop's URL handler (QDesktopServices). An application's desktop entry is
// launched from its Exec line as an argument vector, never through a shell, and only when it
// lies in an applications folder or is marked executable (the file managers' test for a trusted
// entry); any other entry is opened like a document.
class SystemDesktopServices final : public DesktopServices {
public:
    bool openUrl(const QUrl& url) override;
    bool openUrlsWithApplication(
        const QList<QUrl>& urls, const QString& application, QString& error) override;

    // Whether the entry at `path` may be started: it lies in one of the applications folders or
    // the user may execute it.
    static bool isTrustedDesktopEntry(const QString& path);
    // Starts the application of the desktop entry; false when it is no application entry, has
    // no usable Exec line or cannot be started.
    static bool launchDesktopEntry(const QString& path, const QStringList& files = {});
};

// The current implementation, from the service registry (the system one when none is set).
std::shared_ptr<DesktopServices> desktopServices();

} // namespace platform
