/*
 * Sends each log line to listeners, the system log and a daily file, and reads the files back as
 * one text. A call to log formats the line, queues it for the listeners on the main queue, passes
 * the bare message to the system log, then rotates, creates, opens and appends to today's file,
 * all under one mutex. A failed open, write or rotation step is reported to the system log, not to
 * the caller. The call-site helpers check a global flag before they build any text and then end in
 * log.
 */
#include "Dragnet/core/Logger.h"
#include "Platform/fs/WriteAll.h"

#include "Dragnet/core/AppShouldLog.h"
#include "Platform/Services.h"
#include "Toolbelt/FileManager.h"
#include "Toolbelt/URLExtensions.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace trawler {

namespace {

    QString errnoDescription(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    // A folder that cannot be had counts as absent: the log then touches no file.
    std::optional<QString> defaultCachesDirectory()
    {
        const std::optional<std::string> folder = toolbelt::FileManager::appCachesDirectory();
        if (!folder)
            return std::nullopt;
        return QString::fromStdString(*folder);
    }

    void defaultSystemLog(const QString& text)
    {
        syslog(LOG_USER | LOG_NOTICE, "%s", text.toUtf8().constData());
    }

    std::optional<double> defaultCreationTime(const QString& path)
    {
        struct statx info { };
        const QByteArray native = QFile::encodeName(path);
        if (statx(AT_FDCWD, native.constData(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
            return std::nullopt;
        // The mask says which of the requested fields the file system really filled in; a
        // successful call alone does not promise a birth time.
        if (info.stx_mask & STATX_BTIME)
            return double(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9;
        if (info.stx_mask & STATX_MTIME)
            return double(info.stx_mtime.tv_sec) + info.stx_mtime.tv_nsec / 1e9;
        return std::nullopt;
    }

    bool isReachable(const QString& path)
    {
        return toolbelt::isReachable(QFile::encodeName(path).toStdString());
    }

    // The bytes of the text, or nothing when it holds something UTF-8 cannot carry (a lone
    // surrogate): such a line is never written half-replaced.
    std::optional<QByteArray> utf8Data(const QString& text)
    {
        // Stateless makes half a surrogate pair at the very end an error; otherwise the encoder
        // would keep it and wait for more text.
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }

    std::optional<QString> readUtf8File(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        // As in the encoder, a multi-byte sequence cut off at the end counts as an error, and the
        // whole file is then given up.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }

    QDate localDay(double secondsSince1970)
    {
        // The day is taken in the local time zone, so rotation follows the user's midnight and not
        // that of UTC.
        return QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0)).date();
    }

} // namespace

Logger::Environment Logger::systemEnvironment()
{
    return Environment { defaultCachesDirectory, defaultSystemLog, defaultCreationTime };
}

Logger::Logger(Environment environment)
    : environment_(std::move(environment))
{
    // Each function left empty is filled on its own, so a caller may replace just one, and the
    // rest of the class calls them without a check.
    const Environment fallback = systemEnvironment();
    if (!environment_.cachesDirectory)
        environment_.cachesDirectory = fallback.cachesDirectory;
    if (!environment_.systemLog)
        environment_.systemLog = fallback.systemLog;
    if (!environment_.creationTime)
        environment_.creationTime = fallback.creationTime;
}

Logger& Logger::shared()
{
    // Never destroyed: threads may still log while the process exits.
    static Logger* const instance = new Logger();
    return *instance;
}

QString Logger::formattedDate(double secondsSince1970)
{
    // ICU formatters are not safe to share between threads; one per thread is cheap.
    thread_local std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kMedium));
    if (!formatter)
        return QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0))
            .toString(Qt::TextDate);
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since 1970: 1.5 seconds is passed as 1500.
    formatter->format(UDate(secondsSince1970 * 1000.0), text);
    // ICU and Qt both hold UTF-16, so the units are copied as they are; the length is given
    // because the buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::optional<Logger::LogURLs> Logger::logURLs() const
{
    const std::optional<QString> folder = environment_.cachesDirectory();
    if (!folder)
        return std::nullopt;
    return LogURLs { *folder + QLatin1Char('/') + currentLogFileName,
        *folder + QLatin1Char('/') + yesterdayLogFileName };
}

void Logger::log(const QString& message)
{
    // The mutex is not recursive and stays held during the calls into environment_, so none of
    // those functions may log through this same instance.
    const std::lock_guard lock(writeLock_);

    QString line
        = formattedDate(platform::services().clock->wallTime()) + QLatin1Char(' ') + message;
    if (!line.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');

    // Listeners and the system log come before the file work, so they get the line even when the
    // text cannot be encoded or the file cannot be opened.
    tellDelegatesAboutNewString(line);
    environment_.systemLog(message);

    const std::optional<QByteArray> bytes = utf8Data(line);
    if (!bytes) {
        environment_.systemLog(QStringLiteral("Logger: Couldn't convert message to UTF8."));
        return;
    }
    const std::optional<LogURLs> urls = logURLs();
    if (!urls)
        return;

    // Must come before the existence check: a rotation moves today's file away, and the step below
    // then creates a new one.
    rotateIfOld(*urls);

    if (!isReachable(urls->currentLogURL)) {
        // Only makes the file and closes it again. A failure is not reported here, because
        // fileHandle opens without O_CREAT and reports the missing file itself.
        const int created = ::open(QFile::encodeName(urls->currentLogURL).constData(),
            O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (created >= 0)
            ::close(created);
    }
    const int fd = fileHandle(urls->currentLogURL);
    if (fd < 0)
        return;
    // The descriptor starts at offset 0, so without the seek the new line would overwrite the
    // beginning of the file.
    const bool written = ::lseek(fd, 0, SEEK_END) >= 0 && platform::writeAll(fd, *bytes);
    // Saved before the close, which may set errno itself.
    const int writeError = errno;
    ::close(fd);
    if (!written)
        environment_.systemLog(
            QStringLiteral("Logger: Write to log file failed: ") + errnoDescription(writeError));
}

void Logger::rotateIfOld(const LogURLs& urls)
{
    const std::optional<double> created = environment_.creationTime(urls.currentLogURL);
    // Calendar days are compared, not elapsed time: a file created at 23:59 rotates at 00:01,
    // while one created at 00:01 stays until the next midnight. No creation time, as when no file
    // exists yet, means there is nothing to rotate.
    if (!created || localDay(*created) == localDay(platform::services().clock->wallTime()))
        return;

    // Only a file is removed: whatever else sits under that name is not ours to delete.
    if (isReachable(urls.yesterdayLogURL)
        && ::unlink(QFile::encodeName(urls.yesterdayLogURL).constData()) != 0) {
        environment_.systemLog(
            QStringLiteral("Logger: Remove yesterday failed: ") + errnoDescription(errno));
    }
    // Tried even after a failed remove, since rename can replace an existing file. If it fails
    // too, today's file keeps its name and the new line is appended to the old text.
    if (::rename(QFile::encodeName(urls.currentLogURL).constData(),
            QFile::encodeName(urls.yesterdayLogURL).constData())
        != 0) {
        environment_.systemLog(QStringLiteral("Logger: Rename current to yesterday failed: ")
            + errnoDescription(errno));
    }
}

int Logger::fileHandle(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        environment_.systemLog(
            QStringLiteral("Logger: Can't open log file: ") + errnoDescription(errno));
    return fd;
}

void Logger::tellDelegatesAboutNewString(const QString& line)
{
    // The block captures the listener list and the line, not this, so it can run after the logger
    // is gone. Touching the list only on the main queue is what lets it do without a lock.
    platform::services().mainQueue->async([listeners = listeners_, line] {
        auto& delegates = listeners->delegates;
        std::erase_if(delegates, [](const auto& entry) { return entry.expired(); });
        // Copy first: a listener may register another one while it is being told.
        const auto current = delegates;
        for (const auto& entry : current) {
            if (const auto delegate = entry.lock())
                delegate->addToLogString(line);
        }
    });
}

void Logger::addDelegate(const std::shared_ptr<LogDelegate>& delegate)
{
    // The queued block holds the listener weakly too, so a registration still waiting does not
    // keep a released listener alive.
    platform::services().mainQueue->async(
        [listeners = listeners_, weak = std::weak_ptr<LogDelegate>(delegate)] {
            listeners->delegates.push_back(weak);
        });
}

std::optional<QString> Logger::logContents() const
{
    const std::optional<LogURLs> urls = logURLs();
    if (!urls)
        return std::nullopt;
    QString contents;
    // A file that is missing, unreadable or not valid UTF-8 adds nothing, so the result can be an
    // empty text, which differs from the nothing returned without a caches folder.
    if (const auto yesterday = readUtf8File(urls->yesterdayLogURL))
        contents += *yesterday;
    if (const auto today = readUtf8File(urls->currentLogURL))
        contents += *today;
    return contents;
}

QString Logger::logFuncText(
    std::string_view filePath, long line, std::string_view funcy, const QString& msg)
{
    std::string_view name = filePath;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    constexpr std::string_view sourceExtension = ".cpp";
    if (name.ends_with(sourceExtension))
        name.remove_suffix(sourceExtension.size());
    return QString::fromUtf8(name.data(), qsizetype(name.size())) + QStringLiteral("  ")
        + QString::fromUtf8(funcy.data(), qsizetype(funcy.size())) + QLatin1Char(':')
        + QString::number(line) + QLatin1Char(' ') + msg;
}

QString Logger::shortFunctionName(std::string_view signature)
{
    // Cutting at the first parenthesis comes first, so blanks and colons among the parameters
    // cannot mislead the search: "void IgnoreItems::startup()" becomes "void
    // IgnoreItems::startup", then "startup", and the result is "startup()".
    std::string_view name = signature.substr(0, signature.find('('));
    if (const auto cut = name.find_last_of(": "); cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    return QString::fromUtf8(name.data(), qsizetype(name.size())) + QStringLiteral("()");
}

void Logger::logFunc(
    std::string_view filePath, long line, std::string_view funcy, const QString& msg)
{
    // Relaxed order is enough because only the flag's own value is used here; no other data is
    // read on the strength of it.
    if (!appShouldLog.load(std::memory_order_relaxed))
        return;
    log(logFuncText(filePath, line, funcy, msg));
}

void Logger::LogFunc(
    std::string_view filePath, long line, std::string_view funcy, const QString& msg)
{
    // Checked before touching the shared instance, so a silent build never creates it.
    if (!appShouldLog.load(std::memory_order_relaxed))
        return;
    shared().logFunc(filePath, line, funcy, msg);
}

void Logger::LogFunc(const QString& msg, toolbelt::SourceLocation where)
{
    if (!appShouldLog.load(std::memory_order_relaxed))
        return;
    // Worked out after the check, so a call site costs no string building while logging is off.
    const QString funcy = shortFunctionName(where.function_name());
    shared().logFunc(where.file_name(), long(where.line()), funcy.toStdString(), msg);
}

} // namespace trawler
