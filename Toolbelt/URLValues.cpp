/*
 * Reads file attributes by key in two steps. resourceValues checks the item with one lstat, then
 * fills just the fields whose keys were asked for; get later picks one field and hands it out as a
 * std::any. A field that was not requested or could not be read stays unset and comes out as an
 * empty any, so one failed attribute does not spoil the others.
 */
#include "Toolbelt/URLValues.h"

#include "Platform/fs/FileSystemInfo.h"

#include <QMimeDatabase>
#include <QString>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace toolbelt {

namespace {

    std::string lastComponent(const std::string& path)
    {
        std::string_view trimmed(path);
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.remove_suffix(1);
        const auto slash = trimmed.rfind('/');
        return std::string(slash == std::string_view::npos || trimmed.size() == 1
                ? trimmed
                : trimmed.substr(slash + 1));
    }

    // Works on the text alone: "/a/b/" gives "/a" and "/a" gives "/". The root, an empty path and
    // a bare name have no parent here.
    std::optional<std::string> parentOf(const std::string& path)
    {
        std::string_view trimmed(path);
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.remove_suffix(1);
        if (trimmed == "/" || trimmed.empty())
            return std::nullopt;
        const auto slash = trimmed.rfind('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        return std::string(slash == 0 ? "/" : trimmed.substr(0, slash));
    }

    // Expects info to come from lstat on the same path. The parent is read with stat, which
    // follows links, so a parent reached through a link is compared by its target folder's device.
    bool isMountPoint(const std::string& path, const struct stat& info)
    {
        const auto parent = parentOf(path);
        if (!parent)
            return true; // "/"
        struct stat above { };
        if (::stat(parent->c_str(), &above) != 0)
            return false;
        // A device change between parent and item marks a mount, such as 40 above and 41 here. On
        // one device, equal inodes mean that both are the same directory, as at the root.
        return above.st_dev != info.st_dev || above.st_ino == info.st_ino;
    }

} // namespace

std::optional<URLResourceValues> resourceValues(
    const std::string& path, std::initializer_list<URLValues> keys)
{
    // lstat describes a link itself, so a link to a folder is neither a directory, a package nor a
    // volume below. A missing item makes the whole result absent, not just single fields.
    struct stat info { };
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    URLResourceValues values;
    const auto fs = platform::fileSystemInfo();
    for (const URLValues key : keys) {
        switch (key) {
        case URLValues::customIconKey:
            break; // Linux folders carry no icon of their own
        case URLValues::effectiveIconKey:
            values.effectiveIcon = QMimeDatabase()
                                       .mimeTypeForFile(QString::fromStdString(path))
                                       .iconName()
                                       .toStdString();
            break;
        case URLValues::isDirectoryKey:
            values.isDirectory = S_ISDIR(info.st_mode);
            break;
        case URLValues::isHiddenKey:
            // Trailing slashes are trimmed first, so ".config/" counts as hidden too.
            values.isHidden = lastComponent(path).starts_with('.');
            break;
        case URLValues::isPackageKey:
            // Only directories are put to the platform layer, and an unknown answer becomes false,
            // so this field is set whenever it is requested.
            values.isPackage = S_ISDIR(info.st_mode) ? fs->isPackage(path).value_or(false) : false;
            break;
        case URLValues::isVolumeKey:
            values.isVolume = S_ISDIR(info.st_mode) && isMountPoint(path, info);
            break;
        case URLValues::isWritableKey:
            // Unlike lstat above, access follows links: for a link this tells about its target.
            values.isWritable = ::access(path.c_str(), W_OK) == 0;
            break;
        case URLValues::localizedNameKey:
            // The root has no component to serve as a name, so its volume name is used, or "/"
            // without one.
            values.localizedName
                = path == "/" ? fs->volumeName(path).value_or("/") : lastComponent(path);
            break;
        case URLValues::parentDirectoryURLKey:
            values.parentDirectoryURL = parentOf(path);
            break;
        case URLValues::volumeIsLocalKey:
            values.volumeIsLocal = fs->volumeIsLocal(path);
            break;
        // The braces confine the local variable; without them the later case labels would jump
        // past its initialization, which does not compile. If statvfs fails, the field stays
        // unset.
        case URLValues::volumeIsReadOnlyKey: {
            struct statvfs volume { };
            if (::statvfs(path.c_str(), &volume) == 0)
                values.volumeIsReadOnly = (volume.f_flag & ST_RDONLY) != 0;
            break;
        }
        case URLValues::volumeLocalizedFormatDescriptionKey:
            values.volumeLocalizedFormatDescription = fs->fileSystemTypeName(path);
            break;
        case URLValues::volumeURLKey:
            values.volumeURL = fs->volumeRootPath(path);
            break;
        }
    }
    return values;
}

// The any holds the field's exact value type, and any_cast does not convert, so callers must ask
// for that very type.
std::any get(URLValues key, const URLResourceValues& values)
{
    // Tests whether a value is present, not what it is: a field set to false yields an any holding
    // false.
    auto wrap = [](const auto& member) -> std::any {
        if (member)
            return *member;
        return {};
    };
    switch (key) {
    case URLValues::customIconKey:
        return wrap(values.customIcon);
    case URLValues::effectiveIconKey:
        return wrap(values.effectiveIcon);
    case URLValues::isDirectoryKey:
        return wrap(values.isDirectory);
    case URLValues::isHiddenKey:
        return wrap(values.isHidden);
    case URLValues::isPackageKey:
        return wrap(values.isPackage);
    case URLValues::isVolumeKey:
        return wrap(values.isVolume);
    case URLValues::isWritableKey:
        return wrap(values.isWritable);
    case URLValues::localizedNameKey:
        return wrap(values.localizedName);
    case URLValues::parentDirectoryURLKey:
        return wrap(values.parentDirectoryURL);
    case URLValues::volumeIsLocalKey:
        return wrap(values.volumeIsLocal);
    case URLValues::volumeIsReadOnlyKey:
        return wrap(values.volumeIsReadOnly);
    case URLValues::volumeLocalizedFormatDescriptionKey:
        return wrap(values.volumeLocalizedFormatDescription);
    case URLValues::volumeURLKey:
        return wrap(values.volumeURL);
    }
    return {};
}

} // namespace toolbelt
