/*
 * Looks up settings in two layers: values read from another application's JSON file, then values
 * registered in memory. addSuite picks the file and synchronize reloads it as a whole, so a key
 * deleted from the file falls back to its registered value at the next reload. The typed getters
 * go through objectForKey and judge the type only after a layer has been chosen.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/HelperDefaults.h"

#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace helper {

namespace {
    // A settings file is a few kilobytes; a much larger one is not read into memory. Trawler
    // reads the same file within the same limit.
    constexpr qint64 largestSettingsFile = TRAWLER_LARGEST_SETTINGS_FILE;

    QString configHome()
    {
        // A relative or unset value is ignored and ~/.config is used, as the XDG base directory
        // rules ask. cleanPath drops a trailing slash, so "/data/cfg/" gives "/data/cfg" and the
        // path built from it has no double slash.
        const QString value = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (value.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(value);
        return QDir::homePath() + QStringLiteral("/.config");
    }

    // The values of the file, or a description of why there are none.
    std::pair<QVariantMap, QString> readSettings(const QString& path)
    {
        const QFileInfo info(path);
        // A file that does not exist yet is normal: no values and no problem text, so nothing is
        // logged.
        if (!info.exists())
            return {};
        // Never open a FIFO or a device: reading it could block the agent for good.
        if (!info.isFile())
            return { {}, QStringLiteral("%1 is not a regular file").arg(path) };
        if (info.size() > largestSettingsFile)
            return { {}, QStringLiteral("%1 is too large to be a settings file").arg(path) };
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return { {}, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()) };
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            return { {}, QStringLiteral("%1 is damaged (%2)").arg(path, error.errorString()) };
        if (!document.isObject())
            return { {}, QStringLiteral("%1 holds no settings object").arg(path) };
        return { document.object().toVariantMap(), QString() };
    }

    // Booleans and numeric text are left out on purpose, since boolForKey handles both by rules of
    // their own.
    bool isNumber(const QVariant& value)
    {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
        }
    }
} // namespace

QString HelperDefaults::settingsFilePath(const QString& domain)
{
    return configHome() + QLatin1Char('/') + domain + QStringLiteral("/defaults.json");
}

void HelperDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

void HelperDefaults::addSuite(const QString& domain)
{
    suite_ = domain;
    synchronize();
}

void HelperDefaults::synchronize()
{
    if (!suite_)
        return;
    auto [values, problem] = readSettings(settingsFilePath(*suite_));
    // Replaced even when reading failed: the values are then empty and lookups see the registered
    // ones, not those of the last good read.
    suiteValues_ = std::move(values);
    // Once per problem: the file is read again at every change of the settings.
    if (!problem.isEmpty() && problem != lastProblem_)
        SystemLog::write(QStringLiteral("Settings not read: ") + problem);
    // A successful read stores an empty text here, so a problem that goes away and comes back is
    // logged again.
    lastProblem_ = problem;
}

QVariant HelperDefaults::objectForKey(const QString& key) const
{
    // A key present in the file hides the registered value whatever its type. A number stored
    // where text is expected makes stringForKey return nothing, not the registered text.
    if (auto it = suiteValues_.constFind(key); it != suiteValues_.constEnd())
        return it.value();
    return registered_.value(key);
}

bool HelperDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().toLower();
        // toLongLong gives 0 for text that is not an integer, so "-1" is true while "0", "no" and
        // "1.5" are false. The text was lowered first, so "YES" counts too.
        return text == QLatin1String("yes") || text == QLatin1String("true")
            || text.toLongLong() != 0;
    }
    return false;
}

std::optional<QString> HelperDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace helper
