// Row icons: the shared cache, what rows take from it when they are made, and what they ask of
// the desktop once they are shown.
#include "Dragnet/results/UINode.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "FakeFileIcons.h"
#include "Platform/Services.h"
#include "Platform/desktop/FileIcons.h"
#include "QtPrinters.h"
#include "TempTree.h"

#include <QColor>
#include <gtest/gtest.h>
#include <thread>

using namespace trawler;
using testsupport::FakeFileIcons;

namespace {

// Follows row icons from a fake icon source through the shared cache to the nodes that display
// them. A node first tries the cache; on a miss, loadIcon asks the source by file type or, for
// applications, by file, and stores the result under the extension or the path. loadRealIcon asks
// by file and leaves the cache alone. The fixture gives each of its tests a new shared cache, so
// requests and stored icons do not carry over, while the last test uses the desktop theme itself.
std::shared_ptr<UINode> row(std::string path, bool isLeaf = true)
{
    return std::make_shared<UINode>(QStringList(), std::move(path), isLeaf, 10, 0, 0);
}

QColor colorOf(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

class RowIconsTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the fake source is already installed when
    // the new cache fetches its folder images.
    RowIconsTest() { UINodeIconCache::replaceShared(std::make_shared<UINodeIconCache>()); }
    // Runs before the members are destroyed, so the cache is let go while the fake services are
    // still in place.
    ~RowIconsTest() override { UINodeIconCache::replaceShared(nullptr); }

    UINodeIconCache& cache() { return UINodeIconCache::shared(); }

    // Must precede the services below, whose initialiser copies this pointer. The 64 by 32 size
    // lets a test tell a full-size image from a 16 by 16 one.
    std::shared_ptr<FakeFileIcons> icons = [] {
        auto made = std::make_shared<FakeFileIcons>();
        made->ownSize = QSize(64, 32);
        return made;
    }();
    platform::ScopedServices scoped { [&] {
        platform::Services services;
        services.fileIcons = icons;
        return services;
    }() };
};

} // namespace

TEST_F(RowIconsTest, FolderImagesAreMadeOnceFromTheTheme)
{
    // Both requests, one per size, were made while the fixture built the cache; the test body has
    // asked for nothing yet.
    EXPECT_EQ(icons->folderRequests, 2);
    EXPECT_EQ(cache().folderIconFullSize.size(), QSize(64, 32));
    EXPECT_EQ(cache().folderIconSmall.size(), QSize(16, 16));
    EXPECT_EQ(colorOf(cache().folderIconSmall), FakeFileIcons::folderColor);
}

TEST_F(RowIconsTest, AFolderMadeOffTheGuiThreadHasNoFolderImages)
{
    std::shared_ptr<UINodeIconCache> made;
    // The join ends the thread before the result is read, so the pointer needs no lock. This cache
    // is separate from the shared one.
    std::thread([&] { made = std::make_shared<UINodeIconCache>(); }).join();
    EXPECT_TRUE(made->folderIconSmall.isNull());
    EXPECT_TRUE(made->folderIconFullSize.isNull());
}

TEST_F(RowIconsTest, CacheKeepsIconsByPathAndByExtensionCaseSensitively)
{
    QImage red(16, 16, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage blue(16, 16, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    cache().saveIconToCacheForExtension(red, "txt");
    // A second save under the same extension replaces the first, so blue is expected below.
    cache().saveIconToCacheForExtension(blue, "txt");
    cache().saveIconToCacheForPath(red, "/apps/a.desktop");
    EXPECT_EQ(cache().fetchIconFromCacheForExtension("txt"), blue);
    EXPECT_TRUE(cache().fetchIconFromCacheForExtension("TXT").isNull());
    EXPECT_EQ(cache().fetchIconFromCacheForPath("/apps/a.desktop"), red);
    EXPECT_TRUE(cache().fetchIconFromCacheForPath("/apps/b.desktop").isNull());

    // An empty key is not stored, so items without an extension cannot end up sharing one icon.
    cache().saveIconToCacheForExtension(red, "");
    cache().saveIconToCacheForPath(red, "");
    EXPECT_TRUE(cache().fetchIconFromCacheForExtension("").isNull());
    EXPECT_TRUE(cache().fetchIconFromCacheForPath("").isNull());
}

TEST_F(RowIconsTest, ARowOfAnExtensionSeenBeforeGetsItsIconAtOnce)
{
    const auto shown = row("/a/first.pdf");
    // A miss leaves the image null and asks the source for nothing; loadIcon does the asking and
    // fills the cache.
    shown->tryToLoadIconFromCache();
    EXPECT_TRUE(shown->displayImage.isNull());
    shown->loadIcon();
    EXPECT_EQ(icons->typeRequests, QStringList({ "pdf" }));
    EXPECT_EQ(shown->displayImage.size(), QSize(16, 16));
    EXPECT_EQ(colorOf(shown->displayImage), FakeFileIcons::typeColor);

    const auto later = row("/b/second.pdf");
    later->tryToLoadIconFromCache();
    EXPECT_EQ(later->displayImage, shown->displayImage);
    // Still the one request from the first row: the second was served from the cache.
    EXPECT_EQ(icons->typeRequests.size(), 1);
}

TEST_F(RowIconsTest, ApplicationsShowTheirOwnIconCachedByPath)
{
    const auto app = row("/usr/share/applications/editor.desktop");
    app->loadIcon();
    ASSERT_EQ(icons->fileRequests.size(), 1u);
    EXPECT_EQ(colorOf(app->displayImage), FakeFileIcons::fileColor);
    // Stored by path because applications share an extension but not an icon; an entry under
    // "desktop" would give one application's icon to the others.
    EXPECT_EQ(cache().fetchIconFromCacheForPath(app->path()), app->displayImage);
    EXPECT_TRUE(cache().fetchIconFromCacheForExtension("desktop").isNull());

    // The extension in other letter case is an ordinary file type.
    const auto upper = row("/home/me/notes.DESKTOP");
    upper->loadIcon();
    EXPECT_EQ(icons->typeRequests, QStringList({ "DESKTOP" }));
    EXPECT_EQ(colorOf(upper->displayImage), FakeFileIcons::typeColor);
}

TEST_F(RowIconsTest, AFileWithoutExtensionIsShownButNotCached)
{
    const auto plain = row("/home/me/README");
    plain->loadIcon();
    // The source is still asked, with an empty type, and the row gets its icon although the cache
    // keeps nothing.
    EXPECT_EQ(icons->typeRequests, QStringList({ "" }));
    EXPECT_FALSE(plain->displayImage.isNull());
    EXPECT_TRUE(cache().fetchIconFromCacheForExtension("").isNull());
}

TEST_F(RowIconsTest, FoldersShowTheFolderIconAndLeaveItUnderTheirExtension)
{
    const auto plainFolder = row("/home/me/Projects", false);
    // A folder without an extension gets its image at this step, with no call to loadIcon.
    plainFolder->tryToLoadIconFromCache();
    EXPECT_EQ(plainFolder->displayImage, cache().folderIconSmall);

    const auto backup = row("/home/me/Backup.old", false);
    // "Backup.old" counts as having the extension "old", so the lookup goes by that key and misses
    // until loadIcon stores the folder icon there.
    backup->tryToLoadIconFromCache();
    EXPECT_TRUE(backup->displayImage.isNull());
    backup->loadIcon();
    EXPECT_EQ(backup->displayImage, cache().folderIconSmall);
    EXPECT_EQ(cache().fetchIconFromCacheForExtension("old"), cache().folderIconSmall);
    EXPECT_TRUE(icons->typeRequests.isEmpty());

    const auto file = row("/home/me/log.old");
    file->tryToLoadIconFromCache();
    // Entries are keyed by extension alone, with no distinction between files and folders, so this
    // file picks up the icon the folder left.
    EXPECT_EQ(file->displayImage, cache().folderIconSmall);
}

TEST_F(RowIconsTest, AnAliasShowsTheIconOfWhatItStandsForUncached)
{
    const auto alias = row("/home/me/link.txt");
    alias->loadRealIcon();
    EXPECT_EQ(icons->fileRequests, std::vector<std::string>({ "/home/me/link.txt" }));
    EXPECT_EQ(alias->displayImage.size(), QSize(16, 16));
    // Had the icon been stored under "txt", later text files would show the icon of this link's
    // target.
    EXPECT_TRUE(cache().fetchIconFromCacheForExtension("txt").isNull());
    EXPECT_TRUE(cache().fetchIconFromCacheForPath("/home/me/link.txt").isNull());
}

TEST(ThemeFileIcons, TheThemeAnswersForTypesFoldersAndApplications)
{
    testsupport::TempTree tree({ "dir/",
        "tool.desktop=[Desktop Entry]\nType=Application\nName=Tool\n"
        "Exec=true\nIcon=folder\n" });
    platform::ThemeFileIcons theme;
    const QSize small(16, 16);
    // An empty type and an unknown type are included: both must still produce some icon.
    for (const QImage& icon : { theme.iconForFileType(QStringLiteral("txt"), small),
             theme.iconForFileType(QString(), small),
             theme.iconForFileType(QStringLiteral("no-such-type-here"), small),
             theme.folderIcon(small), theme.iconForFile(tree.path("dir"), small),
             theme.iconForFile(tree.path("tool.desktop"), small) }) {
        EXPECT_FALSE(icon.isNull());
        // Just an upper bound, since a theme may supply an icon smaller than the requested size.
        EXPECT_LE(icon.width(), 16);
        EXPECT_LE(icon.height(), 16);
    }
    // A default QSize is invalid and stands for no requested size, so the icon comes back larger
    // than the small one.
    EXPECT_GT(theme.folderIcon(QSize()).width(), 16);
}
