/*
 * Finds theme icons for files, extensions and folders and draws them into images. A file or an
 * extension is first mapped to a MIME type and a desktop entry to the icon it names; these lookups
 * fall back to a more general icon when the theme lacks the wanted one. Results pass through
 * `render`, which settles the size and gives a null image for a null icon.
 */
#include "Platform/desktop/FileIcons.h"

#include "Platform/Services.h"
#include "Platform/desktop/DesktopEntry.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>
#include <algorithm>

namespace platform {

namespace {

    QImage render(const QIcon& icon, QSize size)
    {
        if (icon.isNull())
            return {};
        // An empty size takes the widest one the icon lists: of 16, 48 and 32 it is 48. An icon
        // that lists none is drawn at 128 by 128.
        if (size.isEmpty()) {
            const QList<QSize> sizes = icon.availableSizes();
            size = sizes.isEmpty() ? QSize(128, 128)
                                   : *std::max_element(sizes.begin(), sizes.end(),
                                       [](QSize a, QSize b) { return a.width() < b.width(); });
        }
        return icon.pixmap(size).toImage();
    }

    QIcon iconForMimeType(const QMimeType& type)
    {
        if (type.isValid()) {
            QIcon icon = QIcon::fromTheme(type.iconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(type.genericIconName());
            if (!icon.isNull())
                return icon;
        }
        QIcon unknown = QIcon::fromTheme(QStringLiteral("unknown"));
        // Themes without an "unknown" icon (Adwaita) still have the generic file.
        return unknown.isNull() ? QIcon::fromTheme(QStringLiteral("application-x-generic"))
                                : unknown;
    }

    // The icon a desktop entry names: a theme name, or the path of an image file.
    QIcon iconOfDesktopEntry(const QString& path)
    {
        const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
        if (!entry || entry->icon.isEmpty())
            return QIcon::fromTheme(QStringLiteral("application-x-executable"));
        // "/opt/x/logo.png" is loaded from that file, while "logo" is looked up in the theme.
        if (QFileInfo(entry->icon).isAbsolute())
            return QIcon(entry->icon);
        QIcon icon = QIcon::fromTheme(entry->icon);
        return icon.isNull() ? QIcon::fromTheme(QStringLiteral("application-x-executable")) : icon;
    }

} // namespace

// Only the name counts: "png" is looked up as "x.png", and no file is read.
QImage ThemeFileIcons::iconForFileType(const QString& extension, QSize size)
{
    static const QMimeDatabase database;
    // A name no pattern knows gives the default type (any bytes), as does no extension at all.
    const QMimeType type = extension.isEmpty()
        ? database.mimeTypeForName(QStringLiteral("application/octet-stream"))
        : database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    return render(iconForMimeType(type), size);
}

QImage ThemeFileIcons::iconForFile(const std::string& path, QSize size)
{
    const QString name = QString::fromUtf8(path);
    const QFileInfo info(name);
    // Tested before the suffix, so that a folder named "x.desktop" still gets the folder icon.
    if (info.isDir())
        return folderIcon(size);
    if (name.endsWith(QLatin1String(".desktop")))
        return render(iconOfDesktopEntry(name), size);
    static const QMimeDatabase database;
    // Here the type may come from the file's content as well as its name.
    return render(iconForMimeType(database.mimeTypeForFile(info)), size);
}

QImage ThemeFileIcons::folderIcon(QSize size)
{
    return render(QIcon::fromTheme(QStringLiteral("folder")), size);
}

std::shared_ptr<FileIcons> fileIcons()
{
    if (auto icons = services().fileIcons)
        return icons;
    static const auto fallback = std::make_shared<ThemeFileIcons>();
    return fallback;
}

} // namespace platform
