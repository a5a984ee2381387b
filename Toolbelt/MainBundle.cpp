/*
 * Keeps one process-wide description of the program behind a mutex and hands out copies of it. The
 * first access fills it, from the information file beside the executable if that can be used, else
 * from the build's constants. A replacement stays until the next one; the scoped form puts the
 * previous one back.
 */
#include "Toolbelt/MainBundle.h"

#include "Platform/foundation/Paths.h"
#include "TrawlerVersion.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace toolbelt {

namespace {

    struct Current {
        std::mutex mutex;
        BundleInfo info = MainBundle::builtIn();
    };

    Current& current()
    {
        // The first call runs builtIn(), so builtIn() must not call info() or setInfo(): that
        // would enter this initialisation again.
        static Current state;
        return state;
    }

} // namespace

std::optional<BundleInfo> MainBundle::fromInfoFile(const QString& path)
{
    QFile file(path);
    // An information file is a few hundred bytes; anything huge is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QVariantMap entries = document.object().toVariantMap();
    const QVariant identifier = entries.value(QStringLiteral("CFBundleIdentifier"));
    // A missing entry is an invalid QVariant, so this one test refuses both absence and a value of
    // another type.
    if (identifier.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return BundleInfo { identifier.toString().toStdString(), entries };
}

BundleInfo MainBundle::builtIn()
{
    const QString folder = platform::paths::executableDirectory();
    if (!folder.isEmpty()) {
        if (auto info = fromInfoFile(folder + QStringLiteral("/Contents/Info.json")))
            return std::move(*info);
    }
    QVariantMap entries;
    entries.insert(QStringLiteral("CFBundleIdentifier"), QStringLiteral(TRAWLER_BUNDLE_ID));
    entries.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral(TRAWLER_VERSION));
#ifdef TRAWLER_BUILD_NUMBER
    entries.insert(QStringLiteral("CFBundleVersion"), QStringLiteral(TRAWLER_BUILD_NUMBER));
#endif
    return BundleInfo { std::string(TRAWLER_BUNDLE_ID), entries };
}

BundleInfo MainBundle::info()
{
    std::lock_guard lock(current().mutex);
    return current().info;
}

void MainBundle::setInfo(BundleInfo info)
{
    std::lock_guard lock(current().mutex);
    current().info = std::move(info);
}

ScopedMainBundle::ScopedMainBundle(BundleInfo replacement)
    : saved_(MainBundle::info())
{
    // The old information is already in `saved_` here, so nested replacements unwind in reverse
    // order.
    MainBundle::setInfo(std::move(replacement));
}

ScopedMainBundle::~ScopedMainBundle() { MainBundle::setInfo(std::move(saved_)); }

} // namespace toolbelt
