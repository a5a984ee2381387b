#include "Toolbelt/MainBundle.h"

#include <mutex>

namespace toolbelt {

namespace {

    struct Current {
        std::mutex mutex;
        BundleInfo info = MainBundle::builtIn();
    };

    Current& current()
    {
        static Current state;
        return state;
    }

} // namespace

BundleInfo MainBundle::builtIn()
{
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
    MainBundle::setInfo(std::move(replacement));
}

ScopedMainBundle::~ScopedMainBundle() { MainBundle::setInfo(std::move(saved_)); }

} // namespace toolbelt
