#pragma once

#include <QVariantMap>
#include <optional>
#include <string>

namespace toolbelt {

// What the running program knows about itself: its identifier ("com.bluepine.Trawler") and its
// information entries ("CFBundleVersion", "CFBundleShortVersionString",
// "NSHumanReadableCopyright", ...). Made from the build's constants; a program with another
// identity (the agent) or a test replaces it.
struct BundleInfo {
    std::optional<std::string> identifier;
    std::optional<QVariantMap> infoDictionary;
};

class MainBundle {
public:
    static BundleInfo info();
    static void setInfo(BundleInfo info);
    // The information made from the build's constants.
    static BundleInfo builtIn();
};

// Replaces the main bundle's information for its lifetime (tests).
class ScopedMainBundle {
public:
    explicit ScopedMainBundle(BundleInfo replacement);
    ~ScopedMainBundle();
    ScopedMainBundle(const ScopedMainBundle&) = delete;
    ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;

private:
    BundleInfo saved_;
};

} // namespace toolbelt
