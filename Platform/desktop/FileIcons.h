#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <string>

namespace platform {

// Icons of files, file types and folders from the desktop's icon theme, as images of the asked
// size or smaller. Theme icons are drawn through QIcon, so every call belongs on the GUI thread.
// An empty size asks for the icon at its own (largest) size.
class FileIcons {
public:
    virtual ~FileIcons() = default;

    // The icon of the type that files with this extension (without the dot; may be empty) have:
    // the MIME type's icon, else its generic icon, else the theme's "unknown" icon.
    virtual QImage iconForFileType(const QString& extension, QSize size) = 0;
    // The icon of the item itself, a link followed: an application's desktop entry shows the
    // icon it names, a folder the folder icon, anything else the icon of its type.
    virtual QImage iconForFile(const std::string& path, QSize size) = 0;
    // The theme's folder icon.
    virtual QImage folderIcon(QSize size) = 0;
};

// Icons of the current icon theme through the MIME database.
class ThemeFileIcons final : public FileIcons {
public:
    QImage iconForFileType(const QString& extension, QSize size) override;
    QImage iconForFile(const std::string& path, QSize size) override;
    QImage folderIcon(QSize size) override;
};

// The current implementation, from the service registry (the theme one when none is set).
std::shared_ptr<FileIcons> fileIcons();

} // namespace platform
