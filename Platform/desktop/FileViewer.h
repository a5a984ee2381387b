#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The desktop's file manager, asked to show items. Called on the GUI thread; the file manager
// answers later, and a failure is not reported (there is nothing the caller could do).
class FileViewer {
public:
    virtual ~FileViewer() = default;

    // Opens a file-manager window with the items selected. Without a file manager that takes the
    // request, the folders that hold the items are opened instead.
    virtual void showItems(const std::vector<std::string>& paths) = 0;
    // Opens the file manager's properties window of the items.
    virtual void showItemProperties(const std::vector<std::string>& paths) = 0;
};

// The freedesktop file-manager interface on the session bus (org.freedesktop.FileManager1, which
// Nautilus, Dolphin, Nemo, Caja, Thunar and others offer). The items go as file URIs made from
// their bytes, so no name is changed on the way, and no command line is built.
class FreedesktopFileViewer final : public FileViewer {
public:
    // `service`: the bus name to ask (tests put a name of their own).
    explicit FreedesktopFileViewer(
        QString service = QStringLiteral("org.freedesktop.FileManager1"));

    void showItems(const std::vector<std::string>& paths) override;
    void showItemProperties(const std::vector<std::string>& paths) override;

    // The file URIs of the paths, in order.
    static QStringList uris(const std::vector<std::string>& paths);

private:
    void call(const QString& method, const std::vector<std::string>& paths,
        bool openFoldersWithoutFileManager);

    QString service;
};

// The current implementation, from the service registry (the freedesktop one when none is set).
std::shared_ptr<FileViewer> fileViewer();

} // namespace platform
