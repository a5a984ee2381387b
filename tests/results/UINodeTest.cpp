// Result rows: made from search results and from folder entries, their texts, kinds, file URL,
// opening, children, and the sort rule of the columns.
#include "Dragnet/results/UINode.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/core/UTIAssistant.h"
#include "Dragnet/results/ByteCountFormatter.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "FakeClock.h"
#include "FakeDesktopServices.h"
#include "FakeFileIcons.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/desktop/ApplicationNames.h"
#include "Platform/foundation/UserDefaults.h"
#include "QtPrinters.h"
#include "TempTree.h"

#include <QLocale>
#include <QTemporaryDir>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace trawler;

namespace {

// By default the result says it is not a directory. Passing std::nullopt means the search did not
// tell, which is a case of its own in the leaf test.
SearchResult result(std::string path, std::optional<bool> isDirectory = false,
    std::uint64_t size = 0, std::int64_t modDate = 0, std::int64_t creationDate = 0)
{
    SearchResult made;
    made.path = std::move(path);
    made.isDirectory = isDirectory;
    made.size = size;
    made.modDate = modDate;
    made.creationDate = creationDate;
    return made;
}

// Builds a row directly, without uinodes(): there are no query words, and the kind stays "-" until
// a test sets it. Pass isLeaf as false for a row whose children are to be loaded.
std::shared_ptr<UINode> node(std::string path, std::uint64_t size = 0, std::int64_t modDate = 0,
    std::int64_t creationDate = 0, bool isLeaf = true)
{
    return std::make_shared<UINode>(
        QStringList(), std::move(path), isLeaf, size, modDate, creationDate);
}

// Keeps the order of the rows, so comparing the returned list checks the sorting as well as the
// contents.
QStringList names(const std::vector<std::shared_ptr<UINode>>& nodes)
{
    QStringList shown;
    for (const auto& each : nodes)
        shown.append(each->displayName());
    return shown;
}

// Gives each test its own icon cache, preferences in a temporary folder and recording fakes for
// the desktop services. The order of the fields matters: they are initialized from top to bottom,
// and later ones use earlier ones.
class UINodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests start with highlighting on; the one about the preference turns it off itself. The
        // value is written to this fixture's temporary preferences.
        defaults->setBool(true, PreferencesKeys::HighlightFoundWords);
        // A new cache per test keeps icons stored by one test from showing up in the rows of the
        // next.
        UINodeIconCache::replaceShared(std::make_shared<UINodeIconCache>());
    }
    void TearDown() override { UINodeIconCache::replaceShared(nullptr); }

    UINodeIconCache& icons() { return UINodeIconCache::shared(); }

    // Has to come before `defaults`, which takes this folder's path in its initializer. Being
    // destroyed later, the folder also outlives that field.
    QTemporaryDir folder;
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(
        QStringLiteral("com.bluepine.Trawler"), false, folder.path());
    std::shared_ptr<testsupport::FakeDesktopServices> desktop
        = std::make_shared<testsupport::FakeDesktopServices>();
    std::shared_ptr<testsupport::FakeFileIcons> fileIcons
        = std::make_shared<testsupport::FakeFileIcons>();
    // The lambda runs while the fixture is being constructed and reads `clock`, `defaults`,
    // `desktop` and `fileIcons`, so this field must stay below them. It is also destroyed first,
    // while those fields still exist.
    platform::ScopedServices scoped { [&] {
        platform::Services services = testsupport::fakeServices(
            clock, std::make_shared<testsupport::FakeMainQueue>(clock), defaults);
        // The fixture keeps its own pointers to these two fakes, so a test can read which URLs
        // were opened and which icons were requested.
        services.desktopServices = desktop;
        services.fileIcons = fileIcons;
        return services;
    }() };
};

} // namespace

TEST(Column, RawValuesNameTheColumnsExactly)
{
    // Each column must survive the way to its text and back, so two columns sharing a text would
    // fail here.
    for (Column column : allColumns)
        EXPECT_EQ(columnFromRawValue(rawValue(column)), column);
    EXPECT_EQ(rawValue(Column::modDate), QStringLiteral("modDate"));
    // The lookup respects letter case: a different spelling gives no column instead of a near
    // match.
    EXPECT_EQ(columnFromRawValue(u"Name"), std::nullopt);
    EXPECT_EQ(columnFromRawValue(u""), std::nullopt);
}

TEST(ByteCountFormatter, DecimalUnitsWithTheirDigits)
{
    // The number format follows the default locale, so it is fixed here to get a decimal point
    // whatever the machine's settings are.
    QLocale::setDefault(QLocale::c());
    // KB has no decimals, MB up to one, and GB and above up to two, with trailing zeros dropped.
    // Halves round up: 1,250,000 is 1.25 MB and shows 1.3. For 999,950,000 the 999.95 MB round to
    // 1,000, so the unit becomes GB. 1.005 PB must show 1.01, although the nearest double lies
    // just below 1.005.
    const std::pair<std::uint64_t, const char*> cases[] = {
        { 0, "Zero KB" },
        { 1, "1 byte" },
        { 2, "2 bytes" },
        { 999, "999 bytes" },
        { 1000, "1 KB" },
        { 1499, "1 KB" },
        { 1500, "2 KB" },
        { 999'499, "999 KB" },
        { 999'500, "1 MB" }, // 1,000 KB rounded goes up a unit
        { 1'000'000, "1 MB" },
        { 1'250'000, "1.3 MB" },
        { 1'549'999, "1.5 MB" },
        { 10'000'000, "10 MB" },
        { 999'950'000, "1 GB" },
        { 1'234'567'890, "1.23 GB" },
        { 1'200'000'000, "1.2 GB" },
        { 5'000'000'000'000, "5 TB" },
        { 1'005'000'000'000'000, "1.01 PB" },
        { std::numeric_limits<std::uint64_t>::max(), "18.45 EB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ByteCountFormatter::string(bytes), QString::fromLatin1(text)) << bytes;

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ByteCountFormatter::string(1'500'000), QStringLiteral("1,5 MB"));
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST_F(UINodeTest, LeafTestFromTheDirectoryFlag)
{
    // An unknown directory flag makes a leaf, just like false. "Backup.old" shows that a folder
    // with an extension in its name is still no leaf.
    const auto nodes = uinodes({ result("/a/none.txt", std::nullopt), result("/a/file.txt", false),
                                   result("/a/folder", true), result("/a/Backup.old", true) },
        {});
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_TRUE(nodes[0]->isLeaf());
    EXPECT_TRUE(nodes[1]->isLeaf());
    EXPECT_FALSE(nodes[2]->isLeaf());
    EXPECT_FALSE(nodes[3]->isLeaf());
    EXPECT_TRUE(uinodes({}, {}).empty());
}

TEST_F(UINodeTest, NamesAndContainingFolders)
{
    // Columns are path, shown name and shown containing folder. A trailing slash is ignored, so
    // "/a/b/" is "b" in "a", and the root stands for both its own name and its folder.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "/Users/me/file.txt", "file.txt", "me" },
        { "/file.txt", "file.txt", "/" },
        { "/a/b/", "b", "a" },
        { "/", "/", "/" },
        { "/home/me/\xc3\xa9t\xc3\xa9.txt", "\u00e9t\u00e9.txt", "me" },
        // A right-to-left override would show "xexe.png": the control is written out.
        { "/d/x\xe2\x80\xaegnp.exe", "x<U+202E>gnp.exe", "d" },
        { "/d\xe2\x81\xa7 e/f", "f", "d<U+2067> e" },
        // A line break or another control character would draw as nothing (and the control
        // pictures are missing from the usual fonts).
        { "/d/two\nlines\t.txt", "two<U+000A>lines<U+0009>.txt", "d" },
        { "/d\x1b/x\x7f", "x<U+007F>", "d<U+001B>" },
    };
    for (const auto& [path, name, inside] : cases) {
        const auto made = uinodes({ result(path) }, {}).front();
        // Only the shown texts have control characters written out. The path keeps its original
        // bytes, since it must still lead to the file.
        EXPECT_EQ(made->path(), path);
        EXPECT_EQ(made->displayName(), QString::fromUtf8(name)) << path;
        EXPECT_EQ(made->displayInside(), QString::fromUtf8(inside)) << path;
    }
}

TEST_F(UINodeTest, AnInstalledApplicationShowsTheNameItsEntryGivesIt)
{
    // In a TempTree entry a trailing slash makes a folder, and the text after the first "="
    // becomes the file's content.
    testsupport::TempTree tree { "applications/", "elsewhere/",
        "applications/org.gnome.Calculator.desktop=[Desktop Entry]\nType=Application\n"
        "Name=Calculator\nName[de]=Rechner\nExec=true\n",
        "applications/broken.desktop=no entry at all",
        "elsewhere/invoice.pdf.desktop=[Desktop Entry]\nType=Application\nName=invoice.pdf\n"
        "Exec=true\n" };
    // Just the "applications" folder is given as a place for launchers, and the German locale
    // selects Name[de]. "elsewhere" is left out on purpose, so the Name of its launcher must not
    // be used.
    platform::ScopedServices german { { .applicationNames
        = std::make_shared<platform::ApplicationNames>(
            std::vector { tree.path("applications") }, QStringLiteral("de_DE.UTF-8")) } };
    const std::pair<std::string, const char*> cases[] = {
        { tree.path("applications/org.gnome.Calculator.desktop"), "Rechner" },
        { tree.path("applications/broken.desktop"), "broken.desktop" },
        // A launcher outside the applications folders cannot pass for a document.
        { tree.path("elsewhere/invoice.pdf.desktop"), "invoice.pdf.desktop" },
    };
    for (const auto& [path, name] : cases) {
        const auto made = uinodes({ result(path) }, { QStringLiteral("rech") }).front();
        EXPECT_EQ(made->displayName(), QString::fromUtf8(name)) << path;
        EXPECT_EQ(made->path(), path);
        // section(-2, -2) takes the second part from the end of the path, the containing folder.
        // The launcher's own name changes the row's name but not this text.
        EXPECT_EQ(made->displayInside(), QString::fromStdString(path).section(u'/', -2, -2));
    }
}

TEST_F(UINodeTest, FieldsOfAResult)
{
    SearchResult stale
        = result("/home/me/Annual Report.pdf", false, 1500, 1'700'000'000, 1'600'000'000);
    // The flag has to reach the row as itemMayNolongerExistOnDisk, checked below.
    stale.maybeStale = true;
    const auto made = uinodes({ stale }, { QStringLiteral("annual") }).front();
    EXPECT_EQ(made->totalSize(), 1500u);
    EXPECT_EQ(made->modificationDate(), 1'700'000'000);
    EXPECT_EQ(made->creationDate(), 1'600'000'000);
    EXPECT_TRUE(made->itemMayNolongerExistOnDisk);
    // Rows made from search results have 0 here; rows made by listing a folder have 101, as the
    // children test shows.
    EXPECT_EQ(made->magicSortNumber(), 0);
    EXPECT_EQ(made->displayTotalSize(), ByteCountFormatter::string(1500));
    EXPECT_FALSE(made->isSelected);
    EXPECT_FALSE(made->shouldBeSelected);
    EXPECT_FALSE(made->hasLoadedAdditionalDetailsFromDisk);
    EXPECT_TRUE(made->labelColors.empty());
    EXPECT_EQ(made->currentColorIndex, 0);
    // A null pointer means that children were not loaded. A folder that was loaded but had nothing
    // to list has an empty list instead.
    EXPECT_EQ(made->children(), nullptr);
    EXPECT_EQ(made->description(), QStringLiteral("Annual Report.pdf 0"));
}

TEST_F(UINodeTest, NoSizeTextForZeroOrAFolder)
{
    // The folder gets a size of 4096 to show that the text is missing because it is a folder, not
    // because its size is zero.
    const auto nodes = uinodes({ result("/a/empty.txt", false, 0), result("/a/dir", true, 4096),
                                   result("/a/one", false, 1) },
        {});
    EXPECT_EQ(nodes[0]->displayTotalSize(), std::nullopt);
    EXPECT_EQ(nodes[1]->displayTotalSize(), std::nullopt);
    EXPECT_EQ(nodes[2]->displayTotalSize(), QStringLiteral("1 byte"));
}

TEST_F(UINodeTest, KindsComeFromTheExtensionWithoutReadingTheFile)
{
    const auto nodes = uinodes({ result("/a/folder", true), result("/a/notes.txt"),
                                   result("/a/strange.zzqqx"), result("/a/README") },
        {});
    EXPECT_EQ(nodes[0]->displayKind(), QStringLiteral("Folder"));
    // The expected kind is asked of the same assistant, because its wording can depend on the
    // system.
    EXPECT_EQ(nodes[1]->displayKind(),
        UTIAssistant::shared().kindStringForExtension(QStringLiteral("txt")));
    EXPECT_FALSE(nodes[1]->needsKindFromFile());
    // The service would have needed the file: it is left for the visible-rows check.
    EXPECT_EQ(nodes[2]->displayKind(), QStringLiteral("Document"));
    EXPECT_TRUE(nodes[2]->needsKindFromFile());
    EXPECT_TRUE(nodes[3]->needsKindFromFile());

    // After this call the row no longer asks for a look at the file, even though the kind is still
    // the general "Document". Otherwise such a row would be checked again and again.
    nodes[2]->setKindField();
    EXPECT_EQ(nodes[2]->displayKind(), QStringLiteral("Document"));
    EXPECT_FALSE(nodes[2]->needsKindFromFile());
    // A row built directly, not through uinodes(), shows a dash until a kind is set.
    EXPECT_EQ(node("/a/b.txt")->displayKind(), QStringLiteral("-"));
}

TEST_F(UINodeTest, HighlightedNameOnlyWhileThePreferenceIsOn)
{
    const QStringList words { QStringLiteral("report") };
    const auto on = uinodes({ result("/a/Annual Report.pdf") }, words).front();
    ASSERT_TRUE(on->displayNameAttributed());
    EXPECT_EQ(on->displayNameAttributed()->text, QStringLiteral("Annual Report.pdf"));
    ASSERT_EQ(on->displayNameAttributed()->ranges.size(), 1u);
    // The range is { start, length }: "Annual " takes 7 characters and "Report" 6. The query word
    // is in lower case, so the match ignores letter case.
    EXPECT_EQ(on->displayNameAttributed()->ranges[0], (TextRange { 7, 6 }));

    defaults->setBool(false, PreferencesKeys::HighlightFoundWords);
    // The preference is read when a row is made, so it takes a new row to see the change.
    EXPECT_FALSE(
        uinodes({ result("/a/Annual Report.pdf") }, words).front()->displayNameAttributed());
    // Rows made earlier keep theirs.
    EXPECT_TRUE(on->displayNameAttributed());
}

TEST_F(UINodeTest, FileURLIsMadeOnceAndKeepsBytesThatAreNoUtf8)
{
    const auto made = uinodes({ result("/home/me/a file.txt") }, {}).front();
    const QUrl url = made->fileURL();
    EXPECT_EQ(url, QUrl::fromLocalFile(QStringLiteral("/home/me/a file.txt")));
    EXPECT_EQ(made->fileURL(), url);

    // A lone byte E9 is no valid UTF-8. Turning the path into a QString first would replace that
    // byte, and the URL would name another file; it has to appear as %E9.
    const auto odd = uinodes({ result("/home/me/caf\xe9.txt") }, {}).front();
    EXPECT_EQ(odd->fileURL().scheme(), QStringLiteral("file"));
    EXPECT_TRUE(odd->fileURL().toEncoded().contains("caf%E9.txt"))
        << odd->fileURL().toEncoded().constData();
}

TEST_F(UINodeTest, OpenActionOpensTheFileURL)
{
    const auto made = uinodes({ result("/home/me/a.txt") }, {}).front();
    made->openAction();
    ASSERT_EQ(desktop->openedUrls.size(), 1);
    // The fake desktop only records the URL, so no program is started and the file need not exist.
    EXPECT_EQ(desktop->openedUrls[0], made->fileURL());
}

TEST_F(UINodeTest, IconsAtCreationComeFromTheCacheOnly)
{
    const QImage pdfIcon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icons().saveIconToCacheForExtension(pdfIcon, "pdf");
    // Its 16 by 8 size differs from the other icon, so the check below can tell that the icon
    // stored for the path was used.
    const QImage appIcon(16, 8, QImage::Format_ARGB32_Premultiplied);
    icons().saveIconToCacheForPath(appIcon, "/usr/share/applications/x.desktop");

    const auto nodes
        = uinodes({ result("/a/b.pdf"), result("/a/folder", true),
                      result("/usr/share/applications/x.desktop"), result("/a/c.PDF") },
            {});
    EXPECT_EQ(nodes[0]->displayImage, pdfIcon);
    EXPECT_EQ(nodes[1]->displayImage, icons().folderIconSmall);
    EXPECT_EQ(nodes[2]->displayImage.size(), QSize(16, 8));
    // "PDF" does not find the icon stored under "pdf". The image stays null here; making the row
    // does not fetch one.
    EXPECT_TRUE(nodes[3]->displayImage.isNull());
    // Rows are made in large batches, so creating them must not ask the icon service, neither by
    // type nor by file.
    EXPECT_TRUE(fileIcons->typeRequests.isEmpty());
    EXPECT_TRUE(fileIcons->fileRequests.empty());
}

TEST_F(UINodeTest, ChildrenAreListedOncePerExpansion)
{
    testsupport::TempTree tree({ "f/", "f/file10.txt=0123456789", "f/File2.txt=hi", "f/.hidden",
        "f/sub/", "f/sub/inner.txt" });
    const auto folderNode = uinodes({ result(tree.path("f"), true) }, {}).front();
    folderNode->loadChildren(Column::name, false);
    auto children = folderNode->children();
    ASSERT_TRUE(children);
    // ".hidden" is left out. Digits compare as numbers and letter case is ignored, so "File2.txt"
    // comes before "file10.txt".
    EXPECT_EQ(names(*children), QStringList({ "File2.txt", "file10.txt", "sub" }));
    EXPECT_EQ((*children)[0]->totalSize(), 2u);
    EXPECT_TRUE((*children)[0]->isLeaf());
    EXPECT_FALSE((*children)[2]->isLeaf());
    EXPECT_EQ((*children)[2]->displayKind(), QStringLiteral("Folder"));
    EXPECT_EQ((*children)[2]->displayTotalSize(), std::nullopt);
    EXPECT_EQ((*children)[0]->fileURL(),
        QUrl::fromLocalFile(QString::fromStdString(tree.path("f/File2.txt"))));
    // The date is read from the disk during the listing; its value depends on when the tree was
    // made, so just its presence is checked.
    EXPECT_NE((*children)[0]->modificationDate(), 0);
    EXPECT_EQ((*children)[0]->magicSortNumber(), 101);

    tree.add("f/new.txt");
    // A second load while the children are loaded keeps the old list, so the new file does not
    // appear yet: still 3 rows.
    folderNode->loadChildren(Column::name, false);
    EXPECT_EQ(folderNode->children()->size(), 3u);

    folderNode->shouldBeSelected = true;
    // Unloading drops the list and also clears the pending selection. The next load then reads the
    // folder anew.
    folderNode->unloadChildren();
    EXPECT_EQ(folderNode->children(), nullptr);
    EXPECT_FALSE(folderNode->shouldBeSelected);

    // The second argument reverses the order, so the 10 bytes of "file10.txt" come before the 2 of
    // "File2.txt". "new.txt" now appears because the list was unloaded before.
    folderNode->loadChildren(Column::size, true);
    EXPECT_EQ(names(*folderNode->children()),
        QStringList({ "file10.txt", "File2.txt", "new.txt", "sub" }));
}

TEST_F(UINodeTest, UnreadableFolderHasNoChildren)
{
    testsupport::TempTree tree;
    const auto gone = uinodes({ result(tree.path("missing"), true) }, {}).front();
    gone->loadChildren(Column::name, false);
    // A failed listing still counts as loaded: the pointer is set and the list is empty, unlike
    // the null before loading.
    ASSERT_TRUE(gone->children());
    EXPECT_TRUE(gone->children()->empty());

    // This constructor takes nothing but a path and looks the rest up on disk. When that fails,
    // the row becomes a leaf with size and date 0.
    const auto entry = std::make_shared<UINode>(tree.path("missing"));
    EXPECT_TRUE(entry->isLeaf());
    EXPECT_EQ(entry->totalSize(), 0u);
    EXPECT_EQ(entry->modificationDate(), 0);
}

TEST_F(UINodeTest, EntriesWhosePathsPassTheKernelsLimitShowTheirOwnDates)
{
    // Folders of 200-byte names down to `near`, whose path is just short of PATH_MAX. The file
    // and the folder in it have paths past the limit; so has the file in that folder.
    testsupport::TempTree tree;
    const std::string name(200, 'n');
    // Each level adds 201 bytes, the name and its slash. With a PATH_MAX of 4096 and a 20-byte
    // root, (4096 - 1 - 20) / 201 gives 20 levels, so `near` has 20 + 4020 = 4040 bytes and can
    // still be opened by its path.
    const std::string near
        = tree.addFolderChain(name, (PATH_MAX - 1 - tree.path().size()) / (name.size() + 1));
    ASSERT_FALSE(near.empty());
    const int fd = ::open(near.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Together with the slash this makes a path of PATH_MAX + 11 bytes. As `near` falls at most
    // 201 bytes short of PATH_MAX, the name has at most 211 bytes, within the usual limit of 255
    // for one name.
    const std::string file(PATH_MAX - near.size() + 10, 'f');
    const std::string folder(file.size(), 'd');
    // futimens() takes the access time first and the modification time second. They differ so that
    // mixing them up would show.
    const timespec times[2] = { { 1'500'000'000, 0 }, { 1'600'000'000, 0 } };
    // Creates the file relative to an open folder, because the kernel refuses a full path of this
    // length.
    const auto makeFile = [&](int in, const char* fileName) {
        const int made = ::openat(in, fileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(made, 0);
        ASSERT_EQ(::futimens(made, times), 0);
        ::close(made);
    };
    makeFile(fd, file.c_str());
    ASSERT_EQ(::mkdirat(fd, folder.c_str(), 0755), 0);
    // Opened relative to `fd` as well: the folder's full path is already too long for open().
    const int inner = ::openat(fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(inner, 0);
    makeFile(inner, "inner.txt");
    ::close(inner);
    ::close(fd);
    const std::string far = near + '/' + folder;
    // These two checks guard the setup: without a path on either side of the limit, the test would
    // pass without trying the long case.
    ASSERT_LT(near.size(), std::size_t(PATH_MAX));
    ASSERT_GE(far.size(), std::size_t(PATH_MAX));

    // The listing itself has no promised order, so it is sorted first. The folder's name is made
    // of "d" and the file's of "f", hence the folder is row 0.
    auto children = UINode::sortNodes(UINode::nodesForContentsOf(near), Column::name, false);
    ASSERT_EQ(names(children),
        QStringList({ QString::fromStdString(folder), QString::fromStdString(file) }));
    EXPECT_FALSE(children[0]->isLeaf());
    EXPECT_TRUE(children[1]->isLeaf());
    EXPECT_EQ(children[1]->modificationDate(), 1'600'000'000);
    // The same must hold for a row made from the long path alone, where no listing of the parent
    // comes first.
    EXPECT_EQ(std::make_shared<UINode>(near + '/' + file)->modificationDate(), 1'600'000'000);
    // A folder past the limit is listed all the same.
    children = UINode::nodesForContentsOf(far);
    ASSERT_EQ(names(children), QStringList { QStringLiteral("inner.txt") });
    EXPECT_EQ(children[0]->modificationDate(), 1'600'000'000);
}

TEST_F(UINodeTest, ReplacingChildrenOnlyWhileLoadedLeavesHeldListsAlone)
{
    const auto nowhere = node("/nowhere", 0, 0, 0, false);
    // Without loaded children the replacement is ignored, so a late result cannot expand a folder
    // that is closed.
    nowhere->replaceLoadedChildren({ node("/nowhere/a") });
    EXPECT_EQ(nowhere->children(), nullptr);

    testsupport::TempTree tree({ "f/", "f/a", "f/b" });
    const auto folderNode = node(tree.path("f"), 0, 0, 0, false);
    folderNode->loadChildren(Column::name, false);
    // Holds on to the list as it is now. replaceLoadedChildren() must put a new list in its place
    // rather than change this one, so the holder still sees "a", "b" afterwards.
    const UINode::Children held = folderNode->children();
    folderNode->replaceLoadedChildren(UINode::sortNodes(*held, Column::name, true));
    EXPECT_EQ(names(*held), QStringList({ "a", "b" }));
    EXPECT_EQ(names(*folderNode->children()), QStringList({ "b", "a" }));
}

TEST(UINodeSort, ImageColumnKeepsTheGivenOrderAndInputStaysUnchanged)
{
    const std::vector<std::shared_ptr<UINode>> given { node("/b"), node("/a"), node("/c") };
    // The image column has nothing to sort by, so even the reversed direction leaves the order
    // alone.
    for (bool reversed : { false, true })
        EXPECT_EQ(names(UINode::sortNodes(given, Column::image, reversed)),
            QStringList({ "b", "a", "c" }));
    // The result is dropped on purpose: this call checks that sorting works on a copy and not on
    // the caller's list.
    UINode::sortNodes(given, Column::name, false);
    EXPECT_EQ(names(given), QStringList({ "b", "a", "c" }));
}

TEST(UINodeSort, ColumnsWithTheirTieBreaks)
{
    // Name order depends on the locale. In US English "é" sorts as a form of "e", between "b" and
    // "F", and not after "z" as by code point.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The numbers are size, modification date and creation date. Sizes 300 and 100 and
    // modification date 30 occur twice to force ties, and the folders "Zeta" and "alpha" hold two
    // rows each.
    const std::vector<std::shared_ptr<UINode>> rows {
        node("/x/Zeta/file10.txt", 300, 30, 2),
        node("/x/alpha/File2.txt", 100, 10, 3),
        node("/x/Zeta/b.txt", 300, 20, 1),
        node("/x/beta/a.txt", 100, 30, 4),
        node("/x/alpha/\u00e9t\u00e9.txt", 200, 5, 5),
    };
    rows[0]->setDisplayKind(QStringLiteral("Text"));
    rows[1]->setDisplayKind(QStringLiteral("image"));
    rows[2]->setDisplayKind(QStringLiteral("Image"));
    rows[3]->setDisplayKind(QStringLiteral("Text"));
    rows[4]->setDisplayKind(QStringLiteral("Archive"));

    struct Case {
        Column column;
        bool reversed;
        QStringList expected;
    };
    // Reversing turns the column's own order but not the tie-break by name. By size descending,
    // the two rows of 300 come first as "b.txt", "file10.txt", and the two of 100 last as "a.txt",
    // "File2.txt", both pairs in ascending name order.
    const Case cases[] = {
        { Column::name, false,
            { "a.txt", "b.txt", "\u00e9t\u00e9.txt", "File2.txt", "file10.txt" } },
        { Column::name, true,
            { "file10.txt", "File2.txt", "\u00e9t\u00e9.txt", "b.txt", "a.txt" } },
        { Column::size, false,
            { "a.txt", "File2.txt", "\u00e9t\u00e9.txt", "b.txt", "file10.txt" } },
        { Column::size, true,
            { "b.txt", "file10.txt", "\u00e9t\u00e9.txt", "a.txt", "File2.txt" } },
        { Column::modDate, true,
            { "a.txt", "file10.txt", "b.txt", "File2.txt", "\u00e9t\u00e9.txt" } },
        { Column::created, false,
            { "b.txt", "file10.txt", "File2.txt", "a.txt", "\u00e9t\u00e9.txt" } },
        // Kinds collate without regard to letter case: "image" and "Image" tie, then by name.
        { Column::kind, false,
            { "\u00e9t\u00e9.txt", "b.txt", "File2.txt", "a.txt", "file10.txt" } },
        // Containing folders compare as plain text: "Zeta" comes before "alpha".
        { Column::inside, false,
            { "b.txt", "file10.txt", "\u00e9t\u00e9.txt", "File2.txt", "a.txt" } },
        { Column::inside, true,
            { "a.txt", "\u00e9t\u00e9.txt", "File2.txt", "b.txt", "file10.txt" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(UINode::sortNodes(rows, c.column, c.reversed)), c.expected)
            << rawValue(c.column).toStdString() << (c.reversed ? " descending" : "");
    QLocale::setDefault(QLocale::c());
}

TEST_F(UINodeTest, RowsAreMadeOnSeveralThreadsWhileIconsAreStored)
{
    std::vector<SearchResult> batch;
    // Even numbers become ".pdf" and odd ones ".txt", the same two extensions whose icons are
    // stored below, so readers and writer meet on the same cache entries.
    for (int i = 0; i < 2000; ++i)
        batch.push_back(result("/home/me/file" + std::to_string(i) + (i % 2 ? ".txt" : ".pdf")));
    std::vector<std::thread> threads;
    std::atomic<std::size_t> made { 0 };
    // The threads share `batch` for reading only and add their counts to an atomic, so the cache
    // is the one thing they use while it changes.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] { made += uinodes(batch, { QStringLiteral("file") }).size(); });
    const QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    // Runs on the main thread while the others make rows. Which of those rows get an icon depends
    // on timing, so only their number is checked.
    for (int i = 0; i < 2000; ++i)
        icons().saveIconToCacheForExtension(icon, i % 2 ? "txt" : "pdf");
    for (auto& thread : threads)
        thread.join();
    // Three threads with 2000 rows each.
    EXPECT_EQ(made, 6000u);
    // The last row is "file1999.txt". With the threads joined and the icons stored, a new row has
    // to find the one for "txt".
    EXPECT_EQ(uinodes(batch, {}).back()->displayImage, icon);
}
