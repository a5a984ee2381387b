#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace helper {

// The agent's settings: values registered in memory, under those of another application's
// settings file added as a suite. The agent writes nothing: the suite is only ever read, and a
// missing, unreadable or damaged file reads as no values (the problem is logged).
class HelperDefaults {
public:
    void registerDefaults(const QVariantMap& defaults);
    // Adds the settings of the application with this bundle identifier and reads them.
    void addSuite(const QString& domain);
    // Reads the suite's file again, for values its owner has written since.
    void synchronize();

    // The suite's value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    // A boolean, a non-zero number, or the text "yes", "true" or a non-zero integer.
    bool boolForKey(const QString& key) const;
    // The value when it is a string.
    std::optional<QString> stringForKey(const QString& key) const;

    const std::optional<QString>& suiteDomain() const { return suite_; }
    // Where the application of `domain` keeps its settings:
    // $XDG_CONFIG_HOME/<domain>/defaults.json.
    static QString settingsFilePath(const QString& domain);

private:
    QVariantMap registered_;
    std::optional<QString> suite_;
    QVariantMap suiteValues_;
    QString lastProblem_;
};

} // namespace helper
