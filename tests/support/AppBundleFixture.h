#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

namespace testsupport {

// An application folder in a temporary place, laid out as the build lays out the real one:
//   <root>/Applications/Trawler.app/Trawler                  (a script that notes each launch)
//   <root>/Applications/Trawler.app/Contents/Info.json
//   <root>/Applications/Trawler.app/Contents/Resources/TrawlerHelper.app/TrawlerHelper
class AppBundleFixture {
public:
    AppBundleFixture()
        : location(root.path() + QStringLiteral("/Applications"))
        , appPath(location + QStringLiteral("/Trawler.app"))
        , agentBundlePath(appPath + QStringLiteral("/Contents/Resources/TrawlerHelper.app"))
        , agentExecutable(agentBundlePath + QStringLiteral("/TrawlerHelper"))
        , launchRecord(root.path() + QStringLiteral("/launches.txt"))
    {
        QDir().mkpath(agentBundlePath);
    }

    bool writeInfo(const QString& bundleIdentifier = QStringLiteral("com.bluepine.Trawler"),
        const QString& executable = QStringLiteral("Trawler"))
    {
        const QJsonObject info { { QStringLiteral("CFBundleIdentifier"), bundleIdentifier },
            { QStringLiteral("CFBundleExecutable"), executable } };
        return writeFile(
            appPath + QStringLiteral("/Contents/Info.json"), QJsonDocument(info).toJson());
    }

    // Trawler's program: a script that adds a line to `launchRecord` each time it starts.
    bool installFakeTrawler()
    {
        const QString path = appPath + QStringLiteral("/Trawler");
        const QByteArray script
            = "#!/bin/sh\necho launched >> '" + launchRecord.toLocal8Bit() + "'\n";
        return writeFile(path, script)
            && QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    // A copy of the real agent (a link would make it find its place through the link's target).
    bool installAgent(const QString& builtAgent)
    {
        QFile::remove(agentExecutable);
        return QFile::copy(builtAgent, agentExecutable);
    }

    // Any file in the agent's place, for code that only looks at the path.
    bool installAgentStandIn() { return writeFile(agentExecutable, "#!/bin/sh\n"); }

    int launchCount() const
    {
        QFile file(launchRecord);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<int>(file.readAll().count('\n'));
    }

    // Trawler's settings file, as the agent reads it.
    static QString trawlerSettingsPath()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME")
            + QStringLiteral("/com.bluepine.Trawler/defaults.json");
    }
    static bool writeTrawlerSettings(const QVariantMap& values)
    {
        return writeFile(
            trawlerSettingsPath(), QJsonDocument(QJsonObject::fromVariantMap(values)).toJson());
    }

    static bool writeFile(const QString& path, const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(contents) == contents.size();
    }

    QTemporaryDir root;
    const QString location;
    const QString appPath;
    const QString agentBundlePath;
    const QString agentExecutable;
    const QString launchRecord;
};

} // namespace testsupport
