#pragma once

#include <QString>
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
    // The information file beside the program (Contents/Info.json in the application folder)
    // where there is one, else the build's constants; both are made from the same settings.
    static BundleInfo builtIn();
    // The information of a file (a JSON object of entries); none when it cannot be read, is not
    // an object or has no string "CFBundleIdentifier".
    static std::optional<BundleInfo> fromInfoFile(const QString& path);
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
