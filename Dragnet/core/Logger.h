#pragma once

#include "Toolbelt/SourceLocation.h"
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace trawler {

// A listener of the application log (the log window). Held weakly: a listener leaves the list
// at the first line told after it was released.
class LogDelegate {
public:
    virtual ~LogDelegate() = default;
    // One new line (date prefix and final line break included), always on the main thread.
    virtual void addToLogString(const QString& s) = 0;
};

// The application log: every line goes to the listeners, to the system log and to
// "Today's Log.txt" in the caches folder. A today's file created on an earlier day becomes
// "Yesterday's Log.txt" before the next line is written.
class Logger {
public:
    struct LogURLs {
        QString currentLogURL;
        QString yesterdayLogURL;
    };

    // What the log reaches of the outside world; tests replace parts of it.
    struct Environment {
        // The caches folder (created when missing), or nothing when it cannot be had.
        std::function<std::optional<QString>()> cachesDirectory;
        // Takes the text as a value, never as a format.
        std::function<void(const QString&)> systemLog;
        // Seconds since 1970 of the file's creation (its modification where the file system
        // keeps no birth time); nothing when it cannot be read.
        std::function<std::optional<double>(const QString& path)> creationTime;
    };
    static Environment systemEnvironment();

    explicit Logger(Environment environment = systemEnvironment());
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    static Logger& shared();

    // Logs one line; never fails towards the caller. Any thread. Does not look at appShouldLog.
    void log(const QString& message);
    // Yesterday's text directly followed by today's; nothing when the caches folder is missing.
    std::optional<QString> logContents() const;
    // Registration happens on the main queue, after the current main-thread work.
    void addDelegate(const std::shared_ptr<LogDelegate>& delegate);

    // The call-site log: writes through the shared log only while appShouldLog is on.
    static void LogFunc(
        std::string_view filePath, long line, std::string_view funcy, const QString& msg);
    // The same with this call site filled in.
    static void LogFunc(const QString& msg = QString(),
        toolbelt::SourceLocation where = toolbelt::SourceLocation::current());
    // The same, through this instance.
    void logFunc(std::string_view filePath, long line, std::string_view funcy, const QString& msg);

    // The text a call site logs: file name without its source extension, two blanks, the
    // function, ":", the line, one blank, the message.
    static QString logFuncText(
        std::string_view filePath, long line, std::string_view funcy, const QString& msg);
    // A compiler's function signature reduced to the bare name with "()".
    static QString shortFunctionName(std::string_view signature);
    // The date and time of a line: medium date and time styles of the user's locale.
    static QString formattedDate(double secondsSince1970);

    const QString yesterdayLogFileName = QStringLiteral("Yesterday's Log.txt");
    const QString currentLogFileName = QStringLiteral("Today's Log.txt");

private:
    struct Listeners {
        std::vector<std::weak_ptr<LogDelegate>> delegates;
    };

    std::optional<LogURLs> logURLs() const;
    void rotateIfOld(const LogURLs& urls);
    int fileHandle(const QString& path);
    void tellDelegatesAboutNewString(const QString& line);

    Environment environment_;
    // Only touched on the main queue; shared so queued blocks never outlive it.
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
    // Serialises whole lines: two threads never interleave bytes or race a rotation.
    std::mutex writeLock_;
};

} // namespace trawler
