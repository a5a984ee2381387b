/*
 * Keeps a domain's settings in memory and mirrors them to a JSON file that other processes may
 * write too. Getters look in stored_ first and then in the registered defaults, converting the
 * value to the type asked for. Setters update stored_, note the key in changed_ and save at once;
 * save merges just those keys into the file's present content. A failed save keeps changed_, so
 * the next one tries again. The maps and error texts are guarded by mutex_.
 */
#include "Platform/foundation/UserDefaults.h"

#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/SettingsFile.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform {

// The path is built from domain_ because `domain` has already been moved from; domain_ must
// therefore stay declared before directory_, as members are initialised in order of declaration.
UserDefaults::UserDefaults(QString domain, bool readOnly, QString directory)
    : domain_(std::move(domain))
    , directory_(directory.isEmpty() ? paths::appConfigDirectory(domain_) : std::move(directory))
    , readOnly_(readOnly)
{
    load();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() { return services().defaults; }

QString UserDefaults::filePath() const { return directory_ + QStringLiteral("/defaults.json"); }

// Takes no lock itself; load and the setters that save already hold mutex_. lastError_ is set even
// when the message is not printed again. Only the latest printed text is remembered, so two
// problems that alternate are printed each time.
void UserDefaults::report(const QString& problem)
{
    lastError_ = problem;
    if (problem == lastReported_)
        return; // a file that stays unusable is reported once, not at every write
    lastReported_ = problem;
    std::fprintf(stderr, "%s\n", qPrintable(problem));
}

void UserDefaults::load()
{
    std::lock_guard lock(mutex_);
    // Emptied first, so that a missing, corrupt or unusable file leaves only the changes not yet
    // written.
    stored_.clear();
    // Reading never moves or deletes anything: two processes that start at once would
    // otherwise race to set the same damaged file aside and lose it between them.
    SettingsFile::Contents contents = SettingsFile::read(filePath());
    switch (contents.state) {
    case SettingsFile::State::Absent:
        break;
    case SettingsFile::State::Valid:
        stored_ = std::move(contents.values);
        break;
    case SettingsFile::State::Corrupt:
        report(
            QStringLiteral("settings file %1 is corrupt (%2); using the defaults%3")
                .arg(filePath(), contents.problem,
                    readOnly_ ? QString()
                              : QStringLiteral(", a copy is kept when settings are next saved")));
        break;
    case SettingsFile::State::Unusable:
        report(contents.problem + QStringLiteral("; using the defaults"));
        break;
    }
    // Changes this process could not write yet stay in force over what the file says.
    for (auto it = changed_.begin(); it != changed_.end(); ++it) {
        // An empty optional in changed_ marks a removed key, which must also be hidden when the
        // file still holds it.
        if (it->second)
            stored_.insert(it->first, *it->second);
        else
            stored_.remove(it->first);
    }
}

// Must be called with mutex_ held, as setObject and removeObjectForKey do. Every early return
// leaves stored_ and changed_ untouched, so the process goes on with its own values. For example,
// if this process changed a to 1 and the file now holds a=0 and b=2 from another one, the result
// is a=1 and b=2.
bool UserDefaults::save()
{
    if (readOnly_)
        return false;
    // Comes before the lock, whose file lies in this folder.
    if (!QDir().mkpath(directory_)) {
        report(QStringLiteral("cannot create %1; settings not saved").arg(directory_));
        return false;
    }
    const QString path = filePath();
    // Another process may have written since this one read: under the lock, start from what
    // the file holds now and apply only the keys this process changed.
    SettingsFile::Lock fileLock(path);
    if (!fileLock.locked()) {
        report(fileLock.error() + QStringLiteral("; settings not saved"));
        return false;
    }
    SettingsFile::Contents contents = SettingsFile::read(path);
    QVariantMap merged;
    switch (contents.state) {
    case SettingsFile::State::Absent:
        break;
    case SettingsFile::State::Valid:
        merged = std::move(contents.values);
        break;
    // The copy must exist before the file is overwritten, so a failed copy ends the save. After a
    // successful one the new file starts empty and receives only this process's changes.
    case SettingsFile::State::Corrupt: {
        QString error;
        const QString aside = SettingsFile::setAside(path, contents.bytes, error);
        if (aside.isEmpty()) {
            report(QStringLiteral("settings file %1 is corrupt and no copy of it could be kept "
                                  "(%2); settings not saved")
                       .arg(path, error));
            return false;
        }
        report(QStringLiteral("settings file %1 was corrupt (%2); a copy is kept as %3")
                   .arg(path, contents.problem, aside));
        break;
    }
    case SettingsFile::State::Unusable:
        // Replacing a file that cannot be read could throw away settings nobody has seen.
        report(contents.problem + QStringLiteral("; settings not saved"));
        return false;
    }
    for (auto it = changed_.begin(); it != changed_.end(); ++it) {
        if (it->second)
            merged.insert(it->first, *it->second);
        else
            merged.remove(it->first);
    }
    QString error;
    if (!SettingsFile::write(path, merged, error)) {
        report(error + QStringLiteral("; settings not saved"));
        return false;
    }
    // Memory now takes over what other processes had written, and with changed_ empty these keys
    // no longer override the file at the next load.
    stored_ = std::move(merged);
    changed_.clear();
    return true;
}

// Defaults live in memory only and are never written to the file. Registering a key again replaces
// its earlier default.
void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(mutex_);
    return registered_;
}

// A stored value hides the registered default. With neither, the result is an invalid QVariant,
// which the typed getters below turn into nothing, false or 0.
QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(mutex_);
    if (auto it = stored_.constFind(key); it != stored_.constEnd())
        return it.value();
    return registered_.value(key);
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return stored_.contains(key);
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QVariantList> UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // Both list types occur: JSON arrays are read back as QVariantList, while a QStringList given
    // to setObject stays one in memory until the file is loaded again.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toList();
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString& key) const
{
    const auto list = arrayForKey(key);
    if (!list)
        return std::nullopt;
    QStringList strings;
    // One element that is not a string rejects the whole list; an empty list is a valid result.
    for (const QVariant& item : *list) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(item.toString());
    }
    return strings;
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

namespace {
    // Bool is left out, so each caller has to deal with it separately.
    bool isNumber(const QVariant& value)
    {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
        }
    }
} // namespace

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().toLower();
        // Besides the two words only whole numbers other than 0 count as true: "YES" and "1" do,
        // while "on" and "2.5" do not parse as an integer and give false.
        return text == QLatin1String("yes") || text == QLatin1String("true")
            || text.toLongLong() != 0;
    }
    return false;
}

// Integer types are returned directly, without the detour through double, which cannot hold every
// 64-bit value. Floating-point numbers and strings take that detour: "3.7" gives 3, -2.9 gives -2,
// and text that is no number gives 0.
long long UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values above the signed maximum are held at that maximum instead of turning
        // negative.
        return static_cast<long long>(std::min<qulonglong>(
            value.toULongLong(), qulonglong(std::numeric_limits<long long>::max())));
    default:
        break;
    }
    if (!isNumber(value) && value.typeId() != QMetaType::QString)
        return 0;
    // A stored value may be any double: beyond the range of the result it reads as the nearest
    // end (the cast would be undefined), and a NaN as 0. Fractions are cut off.
    const double number = value.toDouble();
    // The bound is 2^63 because a double holds it exactly; the largest long long, 2^63 - 1, would
    // be rounded up to it. Hence the test with >=, which catches 2^63 itself.
    constexpr double twoToThe63 = 9223372036854775808.0;
    if (std::isnan(number))
        return 0;
    if (number >= twoToThe63)
        return std::numeric_limits<long long>::max();
    if (number <= -twoToThe63)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(number);
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool || isNumber(value)
        || value.typeId() == QMetaType::QString)
        return value.toDouble();
    return 0.0;
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    // An invalid value means removal. It is handled before the lock is taken, since
    // removeObjectForKey takes mutex_ itself.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(mutex_);
    // The new value is in force at once, whether or not the save succeeds; errors show up through
    // lastError.
    stored_.insert(key, value);
    changed_[key] = value;
    save();
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(mutex_);
    // A key without a stored value causes no write. After a removal the registered default, if
    // there is one, shows through again.
    if (stored_.remove(key) > 0) {
        changed_[key] = std::nullopt;
        save();
    }
}

// Picks up what other processes wrote; changes still waiting in changed_ survive it.
void UserDefaults::reload() { load(); }

QString UserDefaults::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

} // namespace platform
