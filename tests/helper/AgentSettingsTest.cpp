/*
 * Checks the parts of the agent that need no display: path arithmetic on its place in the
 * application, the settings it reads from Trawler's file, and the way stored shortcut text becomes
 * a key combination and then a display server's name for it. The settings tests share one path:
 * AppBundleFixture writes a file, HelperDefaults is pointed at it with addSuite, and a later
 * change to the file shows only after synchronize. Log lines are caught where a refusal has to be
 * told as well as made.
 */
#include "AppBundleFixture.h"
#include "FakeKeyGrabber.h"
#include "LogCatcher.h"
#include "QtPrinters.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/AppDelegate.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/HelperDefaults.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/HotKeyBinder.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/PortalKeyGrabber.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/X11KeyGrabber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <gtest/gtest.h>
#include <sys/stat.h>

using helper::AppDelegate;
using helper::HelperDefaults;
using helper::HotKeyBinder;
using testsupport::AppBundleFixture;
using testsupport::LogCatcher;

namespace {
const QString trawlerDomain = QStringLiteral("com.bluepine.Trawler");

// A file that can't be opened gives the same empty array as an empty file, so the callers assert
// the write before they compare contents.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state is reachable only through the grabber here, so no test can look at the grabs; the path
// tests just need a delegate that can be built.
std::unique_ptr<helper::KeyGrabber> fakeGrabber()
{
    return std::make_unique<testsupport::FakeKeyGrabber>(
        std::make_shared<testsupport::FakeKeyGrabber::State>());
}
} // namespace

TEST(AgentPaths, RemovingComponentsWorksOnTheTextAlone)
{
    struct Case {
        const char* path;
        int count;
        const char* expected;
    };
    // A trailing slash is no component of its own: two less from
    // ".../Contents/Resources/TrawlerHelper.app/" drops the helper and Resources and leaves
    // Contents. An absolute path stops at "/" however large the count is, while a relative one
    // runs out to an empty string.
    const Case cases[] = {
        { "/Applications/Trawler.app/Contents/Resources/TrawlerHelper.app", 3,
            "/Applications/Trawler.app" },
        { "/Applications/Trawler.app/Contents/Resources/TrawlerHelper.app", 4, "/Applications" },
        { "/Applications/Trawler.app/Contents/Resources/TrawlerHelper.app/", 2,
            "/Applications/Trawler.app/Contents" },
        { "/Trawler.app/Contents/Resources/TrawlerHelper.app", 4, "/" },
        { "/a", 1, "/" },
        { "/", 3, "/" },
        { "relative/folder", 1, "relative" },
        { "single", 1, "" },
        { "", 2, "" },
    };
    for (const Case& test : cases)
        EXPECT_EQ(AppDelegate::deletingLastPathComponents(QString::fromUtf8(test.path), test.count),
            QString::fromUtf8(test.expected))
            << test.path << " less " << test.count;
}

TEST(AgentPaths, TheApplicationIsFoundByTheAgentsPlaceInIt)
{
    AppBundleFixture bundle;
    ASSERT_TRUE(bundle.writeInfo());
    // Only the agent's own bundle path goes in; the application's path, its folder and its
    // identifier all have to be derived from it.
    AppDelegate delegate(bundle.agentBundlePath, fakeGrabber());
    EXPECT_EQ(delegate.pathToParentApp(), bundle.appPath);
    EXPECT_EQ(delegate.pathToParentAppLocation(), bundle.location);
    EXPECT_EQ(delegate.parentAppBundleID(), trawlerDomain);
}

TEST(AgentPaths, AMissingOrOddInformationFileGivesNoIdentifier)
{
    AppBundleFixture bundle;
    // writeInfo has not been called yet, so the first lookup meets a missing file.
    AppDelegate delegate(bundle.agentBundlePath, fakeGrabber());
    {
        LogCatcher log;
        EXPECT_FALSE(delegate.parentAppBundleID());
        EXPECT_TRUE(log.contains(QStringLiteral("Couldn't load parent app info.plist ")
            + bundle.appPath + QStringLiteral("/Contents/Info.json")));
    }
    // The identifier names a folder and a bus name: nothing that leads elsewhere.
    for (const QString& odd : { QStringLiteral("../../etc"), QStringLiteral("com/bluepine"),
             QStringLiteral("Trawler"), QString() }) {
        // A D-Bus name needs at least two parts separated by dots, which rules out plain
        // "Trawler", and a slash fits neither a bus name nor a single folder name.
        ASSERT_TRUE(bundle.writeInfo(odd));
        EXPECT_FALSE(delegate.parentAppBundleID()) << qPrintable(odd);
    }
}

TEST(AgentSettings, ReadsTheSuiteOverItsOwnDefaultsAndWritesNothing)
{
    ASSERT_TRUE(AppBundleFixture::writeTrawlerSettings({ { QStringLiteral("showInMenuBar"), true },
        { QStringLiteral("hotKeyShortcut"), QStringLiteral("Alt+F2") } }));
    // Taken after the write and compared once the lookups are done, so even a rewrite that changed
    // only the formatting would show.
    const QByteArray before = contents(AppBundleFixture::trawlerSettingsPath());
    HelperDefaults defaults;
    // hotKeyShortcut stands both here and in the file, so the file's Alt+F2 has to win;
    // onlyRegistered stands only here and has to show through.
    defaults.registerDefaults({ { QStringLiteral("hotKeyShortcut"), QStringLiteral("Ctrl+F1") },
        { QStringLiteral("onlyRegistered"), QStringLiteral("x") } });
    // The file already holds true, but it isn't consulted until its suite is added.
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showInMenuBar")));
    defaults.addSuite(trawlerDomain);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("bringToFrontHotKey")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("hotKeyShortcut")), QStringLiteral("Alt+F2"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("onlyRegistered")), QStringLiteral("x"));
    EXPECT_EQ(contents(AppBundleFixture::trawlerSettingsPath()), before);

    // This file leaves out hotKeyShortcut. After synchronize the old Alt+F2 must be gone and the
    // registered Ctrl+F1 visible again, so new contents replace the earlier ones and are not
    // merged over them.
    ASSERT_TRUE(
        AppBundleFixture::writeTrawlerSettings({ { QStringLiteral("showInMenuBar"), false } }));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("showInMenuBar")))
        << "read again only on request";
    defaults.synchronize();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("hotKeyShortcut")), QStringLiteral("Ctrl+F1"));
    // A lock, backup or temporary file left beside the settings by reading would show up here.
    EXPECT_EQ(
        QDir(QFileInfo(AppBundleFixture::trawlerSettingsPath()).path()).entryList(QDir::Files),
        QStringList { QStringLiteral("defaults.json") });
}

TEST(AgentSettings, ADamagedOrStrangeFileReadsAsNoValuesAndIsLeftAsItIs)
{
    const QString path = AppBundleFixture::trawlerSettingsPath();
    // The text breaks off inside the second key. The first pair is complete, yet its true must not
    // be used: a file counts as a whole or not at all.
    const QByteArray damaged = "{\"showInMenuBar\": true, \"bringTo";
    ASSERT_TRUE(AppBundleFixture::writeFile(path, damaged));
    LogCatcher log;
    HelperDefaults defaults;
    defaults.addSuite(trawlerDomain);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_EQ(contents(path), damaged);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files),
        QStringList { QStringLiteral("defaults.json") });
    EXPECT_EQ(log.lines.size(), 1);
    defaults.synchronize();
    EXPECT_EQ(log.lines.size(), 1) << "the same problem is told once";

    // Valid JSON, but its top level is an array, which has no keys to look up.
    ASSERT_TRUE(AppBundleFixture::writeFile(path, "[true]"));
    defaults.synchronize();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showInMenuBar")));

    // A FIFO in the file's place must not block the agent.
    ASSERT_TRUE(QFile::remove(path));
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // open would hang in synchronize.
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    defaults.synchronize();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_TRUE(log.contains(QStringLiteral("not a regular file")));

    ASSERT_TRUE(QFile::remove(path));
    // Drops the lines of the earlier cases so that the check sees only what the missing file
    // causes.
    log.lines.clear();
    defaults.synchronize();
    EXPECT_TRUE(log.lines.isEmpty()) << "no file is simply nothing stored";
}

TEST(AgentSettings, ReadsAsLargeAFileAsTrawlerDoes)
{
    // Trawler reads settings files up to the shared limit: the agent must not ignore one that
    // Trawler uses. One byte more is too large for both.
    const QString path = AppBundleFixture::trawlerSettingsPath();
    QByteArray settings = "{\"showInMenuBar\": true}";
    // Spaces after the closing brace are valid JSON, so the 23 bytes of the object are padded to
    // exactly the limit without a change in meaning.
    settings.append(QByteArray(TRAWLER_LARGEST_SETTINGS_FILE - settings.size(), ' '));
    ASSERT_TRUE(AppBundleFixture::writeFile(path, settings));
    LogCatcher log;
    HelperDefaults defaults;
    defaults.addSuite(trawlerDomain);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_TRUE(log.lines.isEmpty()) << qPrintable(log.lines.join(QLatin1Char('\n')));

    settings.append(' ');
    ASSERT_TRUE(AppBundleFixture::writeFile(path, settings));
    defaults.synchronize();
    // The previous read gave true, so false also shows that a refused file clears the old value.
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_TRUE(log.contains(QStringLiteral("too large")));
}

TEST(AgentSettings, BooleansAsTheSettingsFileMayHoldThem)
{
    // Numbers and words count as booleans, in upper or lower case. A list does not, even when it
    // holds a single true.
    ASSERT_TRUE(AppBundleFixture::writeTrawlerSettings({ { QStringLiteral("a"), 1 },
        { QStringLiteral("b"), 0 }, { QStringLiteral("c"), QStringLiteral("YES") },
        { QStringLiteral("d"), QStringLiteral("no") },
        { QStringLiteral("e"), QVariantList { true } } }));
    HelperDefaults defaults;
    defaults.addSuite(trawlerDomain);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("a")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("b")));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("c")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("d")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("e")));
}

TEST(AgentHotKeyText, TheStoredTextGivesOneKeyCombination)
{
    struct Case {
        const char* text;
        std::optional<QKeyCombination> expected;
    };
    // Of several strokes only the first is used, so "Ctrl+K, Ctrl+X" gives Ctrl+K. A function key
    // may stand alone or with Shift; a letter needs Ctrl, Alt or Meta, since Shift+K is ordinary
    // typing. An unknown modifier or a missing key refuses the whole text.
    const Case cases[] = {
        { "Ctrl+F1", QKeyCombination(Qt::ControlModifier, Qt::Key_F1) },
        { "Meta+Shift+Space",
            QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_Space) },
        { "Ctrl+K, Ctrl+X", QKeyCombination(Qt::ControlModifier, Qt::Key_K) },
        { "F12", QKeyCombination(Qt::Key_F12) },
        { "Shift+F3", QKeyCombination(Qt::ShiftModifier, Qt::Key_F3) },
        { "Alt+K", QKeyCombination(Qt::AltModifier, Qt::Key_K) },
        // Keys other windows need: a grab would take them from every application.
        { "Esc", std::nullopt },
        { "K", std::nullopt },
        { "Shift+K", std::nullopt },
        { "Space", std::nullopt },
        { "", std::nullopt },
        { "Bogus+Q", std::nullopt },
        { "Ctrl+", std::nullopt },
    };
    for (const Case& test : cases)
        EXPECT_EQ(HotKeyBinder::shortcutFromText(QString::fromUtf8(test.text)), test.expected)
            << test.text;
}

TEST(AgentHotKeyText, TheDisplayServersNamesOfACombination)
{
    using helper::PortalKeyGrabber;
    using helper::X11KeyGrabber;
    EXPECT_EQ(PortalKeyGrabber::triggerText(QKeyCombination(Qt::ControlModifier, Qt::Key_F1)),
        QStringLiteral("CTRL+F1"));
    // Meta is written LOGO, and the key takes its keysym name: a letter in lower case, Return with
    // its capital, a comma as a word.
    EXPECT_EQ(PortalKeyGrabber::triggerText(
                  QKeyCombination(Qt::ShiftModifier | Qt::MetaModifier, Qt::Key_A)),
        QStringLiteral("SHIFT+LOGO+a"));
    EXPECT_EQ(PortalKeyGrabber::triggerText(QKeyCombination(Qt::AltModifier, Qt::Key_Return)),
        QStringLiteral("ALT+Return"));
    EXPECT_EQ(PortalKeyGrabber::triggerText(QKeyCombination(Qt::ControlModifier, Qt::Key_Comma)),
        QStringLiteral("CTRL+comma"));
    // X11 has no modifier bits named Alt or Meta; they are taken as Mod1 and Mod4.
    EXPECT_EQ(X11KeyGrabber::modifierMask(Qt::ControlModifier | Qt::AltModifier),
        XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    EXPECT_EQ(X11KeyGrabber::modifierMask(Qt::MetaModifier | Qt::ShiftModifier),
        XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT);
}
