#include "Platform/foundation/UserDefaults.h"
#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"
#include "TempTree.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

TEST(UserDefaults, RegisteredDefaultsAnswerButAreNeverWritten)
{
    testsupport::TempTree dir;
    UserDefaults defaults(QStringLiteral("test.domain"), false, QString::fromStdString(dir.path()));
    defaults.registerDefaults({ { QStringLiteral("flag"), true }, { QStringLiteral("n"), 5 } });
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("n")), 5);
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("flag")));
    EXPECT_FALSE(QFile::exists(defaults.filePath()));

    defaults.setString(QStringLiteral("hello"), QStringLiteral("s"));
    const QJsonObject written = readJson(defaults.filePath());
    EXPECT_EQ(written.keys(), QStringList { QStringLiteral("s") });

    defaults.setBool(false, QStringLiteral("flag"));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("flag")));
    defaults.removeObjectForKey(QStringLiteral("flag"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag"))); // back to the registered value
}

TEST(UserDefaults, TypedGettersCheckTheStoredShape)
{
    testsupport::TempTree dir;
    const QString folder = QString::fromStdString(dir.path());
    {
        UserDefaults writer(QStringLiteral("d"), false, folder);
        writer.setObject(
            QVariantList { QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("strings"));
        writer.setObject(QVariantList { QStringLiteral("a"), 3 }, QStringLiteral("mixed"));
        writer.setObject(QVariantMap { { QStringLiteral("x"), 1 } }, QStringLiteral("map"));
        writer.setInteger(42, QStringLiteral("number"));
        writer.setString(QStringLiteral("text"), QStringLiteral("text"));
    }
    UserDefaults reader(QStringLiteral("d"), false, folder); // read back from the file
    EXPECT_EQ(reader.stringArrayForKey(QStringLiteral("strings")), (QStringList { "a", "b" }));
    EXPECT_FALSE(reader.stringArrayForKey(QStringLiteral("mixed")).has_value());
    EXPECT_TRUE(reader.arrayForKey(QStringLiteral("mixed")).has_value());
    EXPECT_FALSE(reader.arrayForKey(QStringLiteral("map")).has_value());
    EXPECT_EQ(
        reader.dictionaryForKey(QStringLiteral("map"))->value(QStringLiteral("x")).toInt(), 1);
    EXPECT_FALSE(reader.stringForKey(QStringLiteral("number")).has_value());
    EXPECT_EQ(reader.integerForKey(QStringLiteral("number")), 42);
    EXPECT_EQ(reader.stringForKey(QStringLiteral("text")), QStringLiteral("text"));
    EXPECT_EQ(reader.integerForKey(QStringLiteral("map")), 0);
    EXPECT_FALSE(reader.objectForKey(QStringLiteral("missing")).isValid());
}

TEST(UserDefaults, CorruptFileIsKeptAsideNotLost)
{
    testsupport::TempTree dir({ "defaults.json={ not json" });
    const QString folder = QString::fromStdString(dir.path());
    UserDefaults defaults(QStringLiteral("d"), false, folder);
    EXPECT_FALSE(defaults.lastError().isEmpty());
    QFile aside(folder + QStringLiteral("/defaults.json.corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
    defaults.setBool(true, QStringLiteral("fresh"));
    EXPECT_TRUE(readJson(defaults.filePath()).value(QStringLiteral("fresh")).toBool());
}

TEST(UserDefaults, ReadOnlySuiteNeverWritesAndRereadsOnRequest)
{
    testsupport::TempTree dir;
    const QString folder = QString::fromStdString(dir.path());
    UserDefaults owner(QStringLiteral("owner"), false, folder);
    owner.setBool(true, QStringLiteral("showInMenuBar"));
    UserDefaults suite(QStringLiteral("owner"), true, folder);
    EXPECT_TRUE(suite.boolForKey(QStringLiteral("showInMenuBar")));
    suite.setBool(false, QStringLiteral("other")); // kept in memory only
    EXPECT_FALSE(readJson(owner.filePath()).contains(QStringLiteral("other")));
    owner.setBool(false, QStringLiteral("showInMenuBar"));
    EXPECT_TRUE(suite.boolForKey(QStringLiteral("showInMenuBar")));
    suite.reload();
    EXPECT_FALSE(suite.boolForKey(QStringLiteral("showInMenuBar")));
}

TEST(Paths, FollowXdgVariablesAndIgnoreRelativeOnes)
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/tmp/xdg-cache-test");
    EXPECT_EQ(platform::paths::appCacheDirectory(),
        QStringLiteral("/tmp/xdg-cache-test/com.bluepine.Trawler"));
    qputenv("XDG_CACHE_HOME", "relative/dir");
    EXPECT_EQ(
        platform::paths::cacheHome(), platform::paths::homeDirectory() + QStringLiteral("/.cache"));
    qputenv("XDG_CACHE_HOME", saved);
}

TEST(Services, ScopedOverrideRestoresTheRegistry)
{
    auto original = platform::services().defaults;
    testsupport::TempTree dir;
    {
        auto fake = std::make_shared<UserDefaults>(
            QStringLiteral("fake"), false, QString::fromStdString(dir.path()));
        platform::Services replacement;
        replacement.defaults = fake;
        platform::ScopedServices scope(replacement);
        EXPECT_EQ(UserDefaults::standard(), fake);
        EXPECT_TRUE(platform::services().clock); // not overridden, still there
    }
    EXPECT_EQ(platform::services().defaults, original);
}
