/*
 * Reads, preserves and replaces a JSON settings file, reporting failures as values and texts. read
 * sorts what it finds into four states; for a corrupt file it hands over the raw bytes, which
 * setAside can store as a copy before write replaces the original. Lock is separate: none of the
 * three functions takes it, so a caller that reads, merges and writes must hold one throughout.
 */
#include "Platform/foundation/SettingsFile.h"
#include "Platform/fs/WriteAll.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
    // Far above any real settings file; a larger one is not read into memory. The agent reads
    // the same file within the same limit.
    constexpr off_t maximumSettingsSize = TRAWLER_LARGEST_SETTINGS_FILE;

    QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

// Fills a Contents that starts as Absent. An empty file is not Absent but Corrupt, since no bytes
// are no JSON document, and so is valid JSON of another shape, such as "[1]". The bytes are meant
// for use in the Corrupt state only.
SettingsFile::Contents SettingsFile::read(const QString& path)
{
    Contents contents;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return contents;
        contents.state = State::Unusable;
        contents.problem = QStringLiteral("cannot read %1: %2").arg(path, errnoText(errno));
        return contents;
    }
    struct stat status { };
    // Checked on the open descriptor rather than the path, so the file examined is the one that is
    // read. A folder can be opened for reading and is turned away here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        contents.state = State::Unusable;
        contents.problem = QStringLiteral("%1 is not a regular file").arg(path);
        return contents;
    }
    if (status.st_size > maximumSettingsSize) {
        ::close(fd);
        contents.state = State::Unusable;
        contents.problem = QStringLiteral("%1 is too large to be a settings file").arg(path);
        return contents;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal arrived before any data was read; the read is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Kept before close, which may change errno.
            const int error = errno;
            ::close(fd);
            contents.state = State::Unusable;
            contents.problem = QStringLiteral("cannot read %1: %2").arg(path, errnoText(error));
            return contents;
        }
        if (got == 0)
            break;
        contents.bytes.append(buffer, got);
        // Checked again while reading, because the file may have grown since fstat. A file of
        // exactly the limit is still accepted.
        if (contents.bytes.size() > maximumSettingsSize) {
            ::close(fd);
            contents.state = State::Unusable;
            contents.problem = QStringLiteral("%1 is too large to be a settings file").arg(path);
            return contents;
        }
    }
    ::close(fd);

    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        contents.state = State::Corrupt;
        contents.problem = parseError.error != QJsonParseError::NoError
            ? parseError.errorString()
            : QStringLiteral("not a JSON object");
        return contents;
    }
    contents.state = State::Valid;
    contents.values = document.object().toVariantMap();
    contents.bytes.clear();
    return contents;
}

// Creates the copy under the first free name and returns only once its bytes are flushed to disk,
// so the caller may replace the original afterwards. Mode 0600 keeps the copy to its owner.
QString SettingsFile::setAside(const QString& path, const QByteArray& bytes, QString& error)
{
    const QString stem = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
        + QLatin1Char('-') + QString::number(::getpid());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The first try uses the plain stem, the second adds "-2" and the last "-1000". A taken
        // name is the only failure that leads to another try.
        const QString aside
            = attempt == 0 ? stem : stem + QLatin1Char('-') + QString::number(attempt + 1);
        const QByteArray native = QFile::encodeName(aside);
        // O_EXCL: an existing copy is never replaced, whoever made it.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = QStringLiteral("cannot create %1: %2").arg(aside, errnoText(errno));
            return {};
        }
        const bool written = platform::writeAll(fd, bytes) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            // A partial copy would pass for the whole damaged file: keep none.
            ::unlink(native.constData());
            error = QStringLiteral("cannot write %1: %2").arg(aside, errnoText(writeError));
            return {};
        }
        return aside;
    }
    error = QStringLiteral("no free name to keep a copy of %1").arg(path);
    return {};
}

bool SettingsFile::write(const QString& path, const QVariantMap& values, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // The result is not checked here: QSaveFile remembers a failed write and commit then returns
    // false. Until commit succeeds the old file stays as it was, and an abandoned temporary file
    // is removed with the object.
    file.write(QJsonDocument(QJsonObject::fromVariantMap(values)).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

SettingsFile::Lock::Lock(const QString& path)
{
    // The lock needs a file of its own: write replaces the settings file by renaming, so a lock on
    // the settings file itself would stay with the old one and no longer exclude those who open
    // the new one. The lock file is left in place after use.
    const QString lockPath = path + QStringLiteral(".lock");
    const QByteArray native = QFile::encodeName(lockPath);
    fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) {
        error_ = QStringLiteral("cannot open %1: %2").arg(lockPath, errnoText(errno));
        return;
    }
    // Waits without a time limit until the present holder lets go; only an interrupted wait is
    // resumed.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        error_ = QStringLiteral("cannot lock %1: %2").arg(lockPath, errnoText(errno));
        ::close(fd_);
        // locked() tests this value, and the destructor must not close the descriptor a second
        // time.
        fd_ = -1;
        return;
    }
}

SettingsFile::Lock::~Lock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the last descriptor releases the lock
}

} // namespace platform
