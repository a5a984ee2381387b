#include "Platform/foundation/UserDefaults.h"

#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>

namespace platform {

UserDefaults::UserDefaults(QString domain, bool readOnly, QString directory)
    : domain_(std::move(domain))
    , directory_(directory.isEmpty() ? paths::appConfigDirectory(domain_) : std::move(directory))
    , readOnly_(readOnly)
{
    load();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() { return services().defaults; }

QString UserDefaults::filePath() const { return directory_ + QStringLiteral("/defaults.json"); }

void UserDefaults::load()
{
    std::lock_guard lock(mutex_);
    stored_.clear();
    QFile file(filePath());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        lastError_ = QStringLiteral("cannot read %1: %2").arg(filePath(), file.errorString());
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        lastError_ = QStringLiteral("settings file %1 is corrupt (%2); kept as %1.corrupt")
                         .arg(filePath(), parseError.errorString());
        std::fprintf(stderr, "%s\n", qPrintable(lastError_));
        if (!readOnly_) {
            const QString aside = filePath() + QStringLiteral(".corrupt");
            QFile::remove(aside);
            QFile::rename(filePath(), aside);
        }
        return;
    }
    stored_ = document.object().toVariantMap();
}

bool UserDefaults::save()
{
    if (readOnly_)
        return false;
    if (!QDir().mkpath(directory_)) {
        lastError_ = QStringLiteral("cannot create %1").arg(directory_);
        return false;
    }
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        lastError_ = QStringLiteral("cannot write %1: %2").arg(filePath(), file.errorString());
        return false;
    }
    file.write(QJsonDocument(QJsonObject::fromVariantMap(stored_)).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        lastError_ = QStringLiteral("cannot write %1: %2").arg(filePath(), file.errorString());
        return false;
    }
    return true;
}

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
        return text == QLatin1String("yes") || text == QLatin1String("true")
            || text.toLongLong() != 0;
    }
    return false;
}

long long UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool || isNumber(value)
        || value.typeId() == QMetaType::QString)
        return static_cast<long long>(value.toDouble());
    return 0;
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
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(mutex_);
    stored_.insert(key, value);
    save();
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(mutex_);
    if (stored_.remove(key) > 0)
        save();
}

void UserDefaults::reload() { load(); }

QString UserDefaults::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

} // namespace platform
