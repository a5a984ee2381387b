/*
 * Checks the list of ignored folders and extensions: seeding on first launch, reading and saving
 * through preferences, and editing by display row. The fixture gives each test its own preferences
 * store in a temporary folder. IgnoreItems is used as a value: adding or changing returns another
 * one, and nothing reaches the store until save is called. The tests on rows and defaults need no
 * store and work on values alone.
 */
#include "Dragnet/core/IgnoreItems.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"
#include "Platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

using trawler::IgnoreItems;

namespace {

using testsupport::fakeServices;

class IgnoreListTest : public ::testing::Test {
protected:
    // Members are built before SetUp, so the fake services and the empty store are in place when
    // this runs.
    void SetUp() override { trawler::PreferencesKeys::startup(); }

    QStringList stored(const QString& key) const
    {
        // The marker keeps a key that yields no string list apart from one that holds an empty
        // list, which is a difference the seeding test relies on.
        return defaults->stringArrayForKey(key).value_or(QStringList { QStringLiteral("<none>") });
    }

    QTemporaryDir folder;
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    // Keeps its data below the temporary folder, which has to be declared earlier so that it
    // exists first and is removed last.
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(
        QStringLiteral("com.bluepine.Trawler"), false, folder.path());
    platform::ScopedServices scoped { fakeServices(clock, mainQueue, defaults) };
};

TEST_F(IgnoreListTest, FirstLaunchSeedsTheFoldersOnce)
{
    IgnoreItems::startup();
    // The expected list goes through the constructor because that sorts the entries, and the store
    // holds them sorted.
    EXPECT_EQ(stored(IgnoreItems::IgnoreFoldersKey),
        IgnoreItems(IgnoreItems::defaultFolders(), {}).folders);
    // Seeding stores an empty extension list rather than leaving the key unset.
    EXPECT_EQ(stored(trawler::PreferencesKeys::IgnoreExtensions), QStringList());
    EXPECT_TRUE(defaults->boolForKey(trawler::PreferencesKeys::FirstIgnoreItemsLoad));

    // Entries the user removed later do not come back.
    IgnoreItems(QStringList(), QStringList { QStringLiteral("tmp") }).save();
    // The flag set by the first startup stops a second seeding. Without it the removed default
    // folders would return here.
    IgnoreItems::startup();
    EXPECT_EQ(IgnoreItems(), IgnoreItems(QStringList(), QStringList { QStringLiteral("tmp") }));
}

TEST_F(IgnoreListTest, SeedingKeepsWhatIsAlreadyStored)
{
    defaults->setObject(QStringList { QStringLiteral("/ModuleCache/"), QStringLiteral("/Zeta") },
        IgnoreItems::IgnoreFoldersKey);
    defaults->setObject(
        QStringList { QStringLiteral("log") }, trawler::PreferencesKeys::IgnoreExtensions);
    IgnoreItems::startup();
    // One stored folder is also a default and appears once in the result, and the other is kept
    // beside the defaults. The stored extension is left as it was.
    EXPECT_EQ(stored(IgnoreItems::IgnoreFoldersKey),
        IgnoreItems(IgnoreItems::defaultFolders() + QStringList { QStringLiteral("/Zeta") }, {})
            .folders);
    EXPECT_EQ(
        stored(trawler::PreferencesKeys::IgnoreExtensions), QStringList { QStringLiteral("log") });
}

TEST(IgnoreListDefaults, NameWhereIndexersAndCompilersKeepTheirFilesOnLinux)
{
    // Where these tools keep their files below a home folder; an entry matches any path that
    // holds it.
    const char* const kept[] = {
        "/home/anna/.cache/tracker3/files/meta.db",
        "/home/anna/.cache/tracker/meta.db",
        "/home/anna/.local/share/baloo/index",
        "/home/anna/.cache/clang/ModuleCache/2Z1X/std-1.pcm",
        "/home/anna/go/pkg/mod/golang.org/x/text@v0.3.0/LICENSE",
        "/home/anna/.cache/go-build/3f/3f1a-d",
        "/home/anna/.cargo/registry/src/index.crates.io/serde-1.0.0/Cargo.toml",
    };
    const QStringList& folders = IgnoreItems::defaultFolders();
    const auto ignored = [&](const char* path) {
        // Matching is a plain, case-sensitive search for the entry anywhere in the path. A short
        // default such as a bare tool name would therefore also hide user folders, which the
        // second list of paths guards against.
        return std::any_of(folders.begin(), folders.end(),
            [&](const QString& folder) { return QString::fromUtf8(path).contains(folder); });
    };
    for (const char* path : kept)
        EXPECT_TRUE(ignored(path)) << path;
    // The user's own files of the same names stay.
    for (const char* path : { "/home/anna/Documents/tracker/notes.txt", "/home/anna/go/main.go",
             "/home/anna/Projects/baloo/index.html", "/home/anna/registry/list.txt" })
        EXPECT_FALSE(ignored(path)) << path;
}

TEST_F(IgnoreListTest, StoredValuesOfAnotherShapeReadAsEmpty)
{
    // One number in the list spoils the whole of it: the valid folder beside it is not picked out.
    // A single string in place of a list reads as empty too.
    defaults->setObject(QVariantList { QStringLiteral("/a"), 3 }, IgnoreItems::IgnoreFoldersKey);
    defaults->setObject(QStringLiteral("jpg"), trawler::PreferencesKeys::IgnoreExtensions);
    EXPECT_EQ(IgnoreItems(), IgnoreItems(QStringList(), QStringList()));

    defaults->setObject(QStringList { QStringLiteral("txt"), QStringLiteral("jpg") },
        trawler::PreferencesKeys::IgnoreExtensions);
    // The folder key still holds the bad list, which shows that the two keys are read
    // independently. The extensions come back sorted.
    const IgnoreItems read;
    EXPECT_TRUE(read.folders.isEmpty());
    EXPECT_EQ(read.fileExtensions, (QStringList { QStringLiteral("jpg"), QStringLiteral("txt") }));

    // Saving replaces the badly shaped value with a proper list, and the value it was built from
    // stays unchanged.
    read.addFolder(QStringLiteral("/b")).save();
    EXPECT_EQ(stored(IgnoreItems::IgnoreFoldersKey), QStringList { QStringLiteral("/b") });
}

// Shared by the tests below, which is possible because edits return new values. Sorting puts jpg
// before txt, so the rows are 0 for jpg, 1 for txt and 2 for the folder.
const IgnoreItems sample(QStringList { QStringLiteral("/Volumes/Data/x") },
    QStringList { QStringLiteral("txt"), QStringLiteral("jpg") });

TEST(IgnoreItemsRows, ExtensionsComeFirstAndVolumePrefixesAreDroppedForDisplay)
{
    platform::Services fakeLayout;
    fakeLayout.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>();
    platform::ScopedServices layout { fakeLayout };
    // Extensions gain a dot for display that is not stored. The folder loses /Volumes/ in this
    // form, while the raw form keeps the full path.
    EXPECT_EQ(sample.itemsForDisplay(),
        (QStringList { QStringLiteral(".jpg"), QStringLiteral(".txt"), QStringLiteral("Data/x") }));
    EXPECT_EQ(sample.rawItemsForDisplay(),
        (QStringList {
            QStringLiteral(".jpg"), QStringLiteral(".txt"), QStringLiteral("/Volumes/Data/x") }));
}

TEST(IgnoreItemsRows, AddingKeepsOneOfEachAndStoresTextsAsGiven)
{
    // Adding an entry that is already there gives an equal value.
    EXPECT_EQ(sample.addFolder(QStringLiteral("/Volumes/Data/x")), sample);
    EXPECT_EQ(sample.addFileExtension(QStringLiteral("jpg")), sample);
    // Adding does not strip the dot, unlike changing a row, so .png is stored beside jpg and txt
    // as a third entry.
    const IgnoreItems added = sample.addFileExtension(QStringLiteral(".png"));
    EXPECT_TRUE(added.fileExtensions.contains(QStringLiteral(".png")));
    EXPECT_EQ(added.fileExtensions.size(), 3);
    // Case matters: a differently spelled folder is another entry.
    EXPECT_EQ(sample.addFolder(QStringLiteral("/volumes/data/x")).folders.size(), 2);
    // An empty entry is not added.
    EXPECT_EQ(sample.addFolder(QString()), sample);
    EXPECT_EQ(sample.addFileExtension(QString()), sample);
}

struct EditCase {
    // Becomes part of the test's name, so it must be unique and free of blanks and punctuation.
    const char* name;
    long long row;
    QString value;
    // No value means the edit is refused.
    std::optional<IgnoreItems> expected;
};

// Makes the test framework print the case name instead of the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class IgnoreItemsEdit : public ::testing::TestWithParam<EditCase> { };

TEST_P(IgnoreItemsEdit, ChangesOneRowOrRefuses)
{
    const EditCase& c = GetParam();
    // The row decides whether the text is treated as an extension or a folder; the text itself
    // does not.
    EXPECT_EQ(sample.changeDisplayItemValue(c.row, c.value), c.expected);
}

const QStringList dataX { QStringLiteral("/Volumes/Data/x") };

// For an extension, trailing blanks and one leading dot are dropped, and what remains must be
// non-empty without blanks or dots. So the first case turns jpg into png, and a lone dot or blank
// is refused because nothing remains. A folder is stored as typed, blanks included, as long as it
// isn't empty. Changing a row may create a duplicate, which adding would not. Valid rows here are
// 0 to 2.
INSTANTIATE_TEST_SUITE_P(Rows, IgnoreItemsEdit,
    ::testing::Values(EditCase { "DotAndTrailingBlankDropped", 0, QStringLiteral(".png "),
                          IgnoreItems(dataX, { QStringLiteral("png"), QStringLiteral("txt") }) },
        EditCase { "LeadingBlankBeforeDotRefused", 0, QStringLiteral(" .png"), std::nullopt },
        EditCase { "InnerBlankRefused", 0, QStringLiteral("p ng"), std::nullopt },
        EditCase { "InnerLineBreakRefused", 1, QStringLiteral("p\nng"), std::nullopt },
        EditCase { "InnerDotRefused", 0, QStringLiteral("tar.gz"), std::nullopt },
        EditCase { "TwoLeadingDotsRefused", 0, QStringLiteral("..png"), std::nullopt },
        // An empty entry would hide every file without an extension (or, as a folder, every
        // item), so it is refused however it is typed.
        EditCase { "LoneDotRefused", 0, QStringLiteral("."), std::nullopt },
        EditCase { "BlankExtensionRefused", 1, QStringLiteral(" "), std::nullopt },
        EditCase { "EmptyFolderRefused", 2, QString(), std::nullopt },
        EditCase { "DuplicateExtensionAccepted", 1, QStringLiteral("jpg"),
            IgnoreItems(dataX, { QStringLiteral("jpg"), QStringLiteral("jpg") }) },
        EditCase { "FolderKeepsBlanks", 2, QStringLiteral(" /tmp "),
            IgnoreItems(
                { QStringLiteral(" /tmp ") }, { QStringLiteral("jpg"), QStringLiteral("txt") }) },
        EditCase { "FolderRowStaysAFolder", 2, QStringLiteral(".png"),
            IgnoreItems(
                { QStringLiteral(".png") }, { QStringLiteral("jpg"), QStringLiteral("txt") }) },
        EditCase { "RowPastTheEndRefused", 3, QStringLiteral("x"), std::nullopt },
        EditCase { "NegativeRowRefused", -1, QStringLiteral("x"), std::nullopt }),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

} // namespace
