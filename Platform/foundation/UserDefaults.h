#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

// The settings of one domain, kept as one JSON document at
// $XDG_CONFIG_HOME/<domain>/defaults.json. JSON keeps booleans, numbers, strings, arrays and
// objects apart, so the typed getters can check the stored shape. Registered defaults live in
// memory only and are never written. Every change is written at once, atomically, under a lock
// shared with other processes of the domain: a write re-reads the file and applies only the keys
// this instance changed, so two processes never lose each other's settings. A file that cannot be
// parsed is reported and the defaults are used; it is never moved or deleted, and only a write
// replaces it, after keeping a copy under a name of its own (see SettingsFile).
class UserDefaults {
public:
    // `directory` empty: the XDG config folder of `domain`. A read-only instance (a "suite" of
    // another application's domain) never writes and re-reads its file on `reload()`.
    explicit UserDefaults(QString domain, bool readOnly = false, QString directory = {});

    // The application's own settings: `platform::services().defaults`.
    static std::shared_ptr<UserDefaults> standard();

    const QString& domain() const { return domain_; }
    QString filePath() const;

    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const;

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    bool hasStoredValue(const QString& key) const;

    // Typed getters: absent (or false / 0) when the value is missing or has another shape.
    std::optional<QString> stringForKey(const QString& key) const;
    std::optional<QVariantList> arrayForKey(const QString& key) const;
    std::optional<QStringList> stringArrayForKey(const QString& key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    // A number or numeric text, fractions cut off; beyond the range of the result it reads as
    // the nearest end, and NaN as 0.
    long long integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;

    // Stores a value (bool, number, string, list or map of those); an invalid QVariant removes.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(long long value, const QString& key) { setObject(value, key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void setString(const QString& value, const QString& key) { setObject(value, key); }
    void removeObjectForKey(const QString& key);

    // Reads the file again (for a suite whose owner may have changed it).
    void reload();

    // The last problem met reading or writing the file, empty when none. Each new problem is
    // also written to the standard error once.
    QString lastError() const;

private:
    void load();
    bool save();
    void report(const QString& problem);

    QString domain_;
    QString directory_;
    bool readOnly_;
    mutable std::mutex mutex_;
    QVariantMap stored_;
    QVariantMap registered_;
    // The keys set (a value) or removed (none) since the last successful write.
    std::map<QString, std::optional<QVariant>> changed_;
    QString lastError_;
    QString lastReported_;
};

} // namespace platform
