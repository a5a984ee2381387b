#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace platform {

// The file operations beneath UserDefaults, kept apart so that the rules that protect the user's
// settings are in one place: reading never changes anything on disk, a damaged file is only
// ever copied aside under a name no other copy has, and writers exclude each other through an
// advisory lock on a file beside the settings.
class SettingsFile {
public:
    enum class State {
        Absent, // no file: nothing stored yet
        Valid, // a JSON object, in `values`
        Corrupt, // a regular file that is not a JSON object; its bytes are in `bytes`
        Unusable, // not a regular file (a FIFO, a folder, ...) or not readable
    };

    struct Contents {
        State state = State::Absent;
        QVariantMap values;
        QByteArray bytes;
        QString problem; // what is wrong, for Corrupt and Unusable
    };

    // Reads `path` without blocking (a FIFO or device is refused, never opened for waiting) and
    // without changing it.
    static Contents read(const QString& path);

    // Keeps a copy of a damaged settings file beside it, named after the date and this
    // process's id so that it never replaces an earlier copy. Returns the copy's path, or an
    // empty string with `error` set.
    static QString setAside(const QString& path, const QByteArray& bytes, QString& error);

    // Writes `values` atomically (temporary file, flush to disk, rename).
    static bool write(const QString& path, const QVariantMap& values, QString& error);

    // An exclusive advisory lock on `<path>.lock`, held until destruction. `locked()` is false
    // when the lock file cannot be made; the caller decides whether to go on without it.
    class Lock {
    public:
        explicit Lock(const QString& path);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool locked() const { return fd_ >= 0; }
        const QString& error() const { return error_; }

    private:
        int fd_ = -1;
        QString error_;
    };
};

} // namespace platform
