/*
 * Moves one item into the Trash by one of two routes, chosen by whether Qt can represent its path.
 * A path that survives the trip through QString goes to QFile::moveToTrash; the others are renamed
 * by their raw bytes into the home Trash, with an info file recording where they came from. The
 * data folder is made before either route starts, and the byte route relies on that, as it creates
 * only the Trash folder and the two inside it.
 */
#include "Platform/desktop/Trash.h"
#include "Platform/fs/WriteAll.h"

#include "Platform/Services.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
    Error failure(int code, std::string description)
    {
        return Error { FreedesktopTrash::errorDomain, code, std::move(description) };
    }

    Error systemFailure(int code) { return failure(code, std::strerror(code)); }

} // namespace

std::optional<Error> FreedesktopTrash::moveToTrash(const std::string& path)
{
    // Kept to recognise the same item after the move; lstat looks at a symbolic link itself, not
    // at its target.
    struct stat before { };
    if (path.empty() || path.front() != '/')
        return failure(EINVAL, "The path is not absolute.");
    if (::lstat(path.c_str(), &before) != 0)
        return systemFailure(errno);

    const QString dataFolder
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder))
        return failure(ENOENT, "The user's data folder, which holds the Trash, cannot be made.");

    const QByteArray bytes = QByteArray::fromStdString(path);
    // Under UTF-8 a lone byte FF decodes to U+FFFD, which encodes as EF BF BD, so the comparison
    // fails and the bytes are used directly.
    if (QFile::encodeName(QFile::decodeName(bytes)) != bytes)
        return moveBytesToHomeTrash(path);

    QFile file(QFile::decodeName(bytes));
    if (!file.moveToTrash())
        return failure(EIO, file.errorString().toStdString());
    struct stat after { };
    // Device and inode must both match: another item that has since taken the name does not make
    // the move a failure.
    if (::lstat(path.c_str(), &after) == 0 && after.st_ino == before.st_ino
        && after.st_dev == before.st_dev)
        return failure(EIO, "The item is still in its place.");
    return std::nullopt;
}

// Reserves a name with an info file, then renames the item to it; a failure after the reservation
// removes the info file again.
std::optional<Error> FreedesktopTrash::moveBytesToHomeTrash(const std::string& path)
{
    const QByteArray trash
        = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Trash"));
    const QByteArray files = trash + "/files";
    const QByteArray info = trash + "/info";
    // The parent comes first because mkdir makes one level only; folders that already exist are
    // accepted.
    for (const QByteArray& folder : { trash, files, info })
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return systemFailure(errno);

    struct stat item { };
    struct stat trashFiles { };
    if (::lstat(path.c_str(), &item) != 0 || ::stat(files.constData(), &trashFiles) != 0)
        return systemFailure(errno);
    // A rename cannot leave its disk; the Trash of another disk would need the name as text.
    if (item.st_dev != trashFiles.st_dev)
        return failure(EXDEV,
            "The item's name is not valid UTF-8 and it lies on another disk than the Trash.");

    QByteArray name = QByteArray::fromStdString(path.substr(path.find_last_of('/') + 1));
    const QByteArray deletionDate
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1();
    // Percent-encoding leaves slashes alone and turns a byte FF into %FF, so the info file stays
    // ASCII and the exact path can be recovered.
    const QByteArray description
        = "[Trash Info]\nPath=" + QByteArray::fromStdString(path).toPercentEncoding("/")
        + "\nDeletionDate=" + deletionDate + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        // For an item "a" the names tried are "a", "a.2", "a.3" and so on up to "a.9999".
        const QByteArray trashName = attempt == 1 ? name : name + '.' + QByteArray::number(attempt);
        // The info file is made exclusively first: it reserves the name in the Trash.
        const QByteArray infoPath = info + '/' + trashName + ".trashinfo";
        const int descriptor
            = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            return systemFailure(errno);
        const bool written = platform::writeAll(descriptor, description);
        ::close(descriptor);
        const QByteArray target = files + '/' + trashName;
        struct stat existing { };
        // A rename would silently replace a file already there, so an item without an info file
        // also makes the name count as taken.
        if (written && ::lstat(target.constData(), &existing) == 0) {
            ::unlink(infoPath.constData());
            continue;
        }
        if (!written || ::rename(path.c_str(), target.constData()) != 0) {
            // Read before unlink, which may overwrite errno.
            const int code = written ? errno : EIO;
            ::unlink(infoPath.constData());
            return systemFailure(code);
        }
        return std::nullopt;
    }
    return failure(EEXIST, "The Trash holds too many items of this name.");
}

std::shared_ptr<Trash> trash()
{
    if (auto made = services().trash)
        return made;
    static const auto fallback = std::make_shared<FreedesktopTrash>();
    return fallback;
}

} // namespace platform
