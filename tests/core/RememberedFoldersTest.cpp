/*
 * Drives the stored table of remembered folders, a map from lower-cased folder name to path kept
 * under one key of the user defaults. The fixture puts its own defaults, backed by a temporary
 * folder, into the scoped services, so the static calls of RememberedFolders and the test's own
 * reads meet in the same object. A test fills the table through startup() or add(), or plants a
 * raw value in the defaults, and then compares the raw map or what a newly made RememberedFolders
 * reads from it. An instance is a reading of the table, so it has to be made after the changes it
 * should show.
 */
#include "Dragnet/core/RememberedFolders.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using trawler::RememberedFolders;

namespace {

using testsupport::fakeServices;

class RememberedFoldersTest : public ::testing::Test {
protected:
    // Runs once the members are built, so the fake services are already in place when the
    // preference keys start up.
    void SetUp() override { trawler::PreferencesKeys::startup(); }

    QVariantMap stored() const
    {
        return defaults->dictionaryForKey(RememberedFolders::RememberedFoldersKey)
            .value_or(QVariantMap { { QStringLiteral("<none>"), QString() } });
    }

    // Declared first because the defaults below take its path; it is also destroyed last, after
    // the defaults that use it.
    QTemporaryDir folder;
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(
        QStringLiteral("com.bluepine.Trawler"), false, folder.path());
    // Stays the last member: it needs the clock, queue and defaults built before it, and it is
    // taken down before they are.
    platform::ScopedServices scoped { fakeServices(clock, mainQueue, defaults) };
};

TEST_F(RememberedFoldersTest, FirstLaunchRemembersTheUsersFoldersThatExistUnderTheirNamesOnce)
{
    // The desktop's user folders, named in the user's language; Music is switched off (the home
    // folder itself), Videos does not exist, Desktop is not listed and so is the default.
    const QString home = platform::paths::homeDirectory();
    // startup() looks the user folders up here, so the file has to be written before that call.
    const QString userDirs = platform::paths::configHome() + QStringLiteral("/user-dirs.dirs");
    ASSERT_TRUE(QDir().mkpath(platform::paths::configHome()));
    {
        QFile file(userDirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // "Mes Documents/" carries a trailing slash on purpose: the path expected below has none.
        file.write("XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Mes Documents/\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Images\"\n"
                   "XDG_MUSIC_DIR=\"$HOME/\"\n"
                   "XDG_VIDEOS_DIR=\"$HOME/Vidéos\"\n");
    }
    // The names hold accents in UTF-8, hence fromUtf8.
    for (const char* made : { "Téléchargements", "Mes Documents", "Images", "Desktop" })
        ASSERT_TRUE(QDir(home).mkpath(QString::fromUtf8(made)));
    RememberedFolders::startup();
    // Removed as soon as startup() has read it, so that it does not steer later tests.
    QFile::remove(userDirs);

    // The key is the last path component in lower case, accents kept; the path keeps its own case
    // and has $HOME filled in.
    EXPECT_EQ(stored(),
        (QVariantMap {
            { QStringLiteral("téléchargements"), home + QStringLiteral("/Téléchargements") },
            { QStringLiteral("mes documents"), home + QStringLiteral("/Mes Documents") },
            { QStringLiteral("images"), home + QStringLiteral("/Images") },
            { QStringLiteral("desktop"), home + QStringLiteral("/Desktop") } }));
    EXPECT_TRUE(defaults->boolForKey(trawler::PreferencesKeys::FirstRememberedItemsLoad));

    // What the user stored later is never rewritten.
    defaults->setObject(QVariantMap(), RememberedFolders::RememberedFoldersKey);
    // The flag is set by now, so this second call must leave even an emptied table alone instead
    // of filling it again.
    RememberedFolders::startup();
    EXPECT_EQ(stored(), QVariantMap());
}

TEST_F(RememberedFoldersTest, OneFolderPerNameIgnoringCase)
{
    RememberedFolders::add(QStringLiteral("/Users/a/Projects"));
    // Both paths give the key "projects", so the later add replaces the earlier one; the trailing
    // slash is dropped before storing.
    RememberedFolders::add(QStringLiteral("/Volumes/B/projects/"));
    EXPECT_EQ(stored(),
        (QVariantMap { { QStringLiteral("projects"), QStringLiteral("/Volumes/B/projects") } }));
}

TEST_F(RememberedFoldersTest, PathsAndNamesAreSortedEachByItself)
{
    RememberedFolders::add(QStringLiteral("/a/zeta"));
    RememberedFolders::add(QStringLiteral("/b/Alpha"));
    const RememberedFolders folders;
    // The two lists do not run in parallel: "/a/zeta" is the first path, while its name "zeta" is
    // the second name. An index into one must not be used in the other.
    EXPECT_EQ(
        folders.paths(), (QStringList { QStringLiteral("/a/zeta"), QStringLiteral("/b/Alpha") }));
    EXPECT_EQ(
        folders.folderNames(), (QStringList { QStringLiteral("alpha"), QStringLiteral("zeta") }));
}

TEST_F(RememberedFoldersTest, StoredValuesOfAnotherShapeReadAsNoFolders)
{
    // A map with one value that is not a string, a list, and a bare string.
    const QVariant shapes[] = {
        QVariantMap { { QStringLiteral("a"), QStringLiteral("/a") }, { QStringLiteral("n"), 3 } },
        QVariantList { QStringLiteral("/a") },
        QStringLiteral("/a"),
    };
    for (const QVariant& shape : shapes) {
        defaults->setObject(shape, RememberedFolders::RememberedFoldersKey);
        EXPECT_TRUE(RememberedFolders().folderItems.isEmpty()) << qPrintable(shape.typeName());
    }
    // The bare string is still stored here. add() starts from no folders and writes a proper map
    // over it, so only "c" remains.
    RememberedFolders::add(QStringLiteral("/c"));
    EXPECT_EQ(stored(), (QVariantMap { { QStringLiteral("c"), QStringLiteral("/c") } }));
}

TEST_F(RememberedFoldersTest, AFolderLooksUpByNameAsTheWholeTableReadsIt)
{
    RememberedFolders::add(QStringList { QStringLiteral("/a/Projects"), QStringLiteral("/b/x") });
    const RememberedFolders folders;
    for (const QString& name : { QStringLiteral("projects"), QStringLiteral("x") })
        EXPECT_EQ(RememberedFolders::pathNamed(name), folders.folderItems.value(name));
    // The lookup does not fold case. Keys are stored in lower case, so a caller has to pass the
    // name that way.
    EXPECT_EQ(RememberedFolders::pathNamed(QStringLiteral("Projects")), std::nullopt);
    EXPECT_EQ(RememberedFolders::pathNamed(QStringLiteral("zeta")), std::nullopt);
    // One value of another shape hides every folder, the one asked for too.
    defaults->setObject(
        QVariantMap { { QStringLiteral("a"), QStringLiteral("/a") }, { QStringLiteral("n"), 3 } },
        RememberedFolders::RememberedFoldersKey);
    EXPECT_EQ(RememberedFolders::pathNamed(QStringLiteral("a")), std::nullopt);
}

} // namespace
