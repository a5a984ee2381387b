// Menu items need a GUI application: this test brings its own main with one (offscreen).
#include "Dragnet/core/SearchLocation.h"
#include "FakeFileSystemInfo.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"

#include <QAction>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

// Installs a fake set of volumes for as long as the object lives: the boot disk, a foreign stick,
// a backup disk and a network volume without a name.
class FakeVolumes {
public:
    FakeVolumes()
    {
        auto fs = std::make_shared<testsupport::FakeFileSystemInfo>();
        fs->addVolume("/", { .name = "Macintosh HD", .fsType = "apfs" });
        fs->addVolume("/Volumes/Stick", { .name = "Stick", .fsType = "msdos" });
        fs->addVolume("/Volumes/TM", { .name = "Backup", .fsType = "hfs" });
        fs->addVolume("/Volumes/Nameless", { .name = "", .fsType = "nfs", .local = false });
        // Not in the listing, but its name can be read, which gives the boot entry its title.
        fs->addVolume("/Volumes/Macintosh HD", { .name = "Macintosh HD", .fsType = "apfs" }, false);
        fs->addItem("/Volumes/TM/Backups.backupdb");
        platform::Services fakes;
        fakes.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>();
        fakes.fileSystemInfo = fs;
        scoped_ = std::make_unique<platform::ScopedServices>(fakes);
    }

private:
    std::unique_ptr<platform::ScopedServices> scoped_;
};

TEST(SearchLocationPopupTest, OneItemPerNamedVolume)
{
    FakeVolumes volumes; // before the first use of the shared volume list in this process
    QObject owner;
    std::vector<QAction*> appended;
    std::vector<QAction*> triggered;
    // The callbacks only record the items. They are children of owner, which deletes them.
    SearchLocation::buildSearchLocationPopup(
        { &owner, [&](QAction* item) { appended.push_back(item); } }, &owner,
        [&](QAction* item) { triggered.push_back(item); });

    std::vector<QString> titles;
    for (QAction* item : appended)
        titles.push_back(item->text());
    // Everywhere's order; the nameless network volume gets no item.
    EXPECT_EQ(titles, (std::vector<QString> { "on Macintosh HD", "on Stick", "on Backup" }));
    // Backups come last in the order, so this is the volume at "/Volumes/TM". Its name differs
    // from its folder: the title uses the name, the data keeps the path.
    QAction* backup = appended.back();
    EXPECT_EQ(backup->data().toUrl(), QUrl::fromLocalFile("/Volumes/TM"));
    EXPECT_EQ(backup->parent(), &owner);
    const auto title = backup->property(SearchLocation::attributedTitleProperty)
                           .value<MenuItemAttributedTitle>();
    // The icon goes between the two parts, so each has its own blank; the plain text "on Backup"
    // has just one.
    EXPECT_EQ(title.before, "on ");
    EXPECT_EQ(title.after, " Backup");
    EXPECT_EQ(title.iconBounds, QRect(0, -2, 12, 12));
    EXPECT_EQ(title.font.pointSize(), 12);
    // An icon may be lacking where the tests run, so its size is checked only if there is one.
    if (!title.icon.isNull()) {
        const QSize size = title.icon.actualSize(SearchLocation::menuIconSize);
        EXPECT_LE(size.width(), 12);
        EXPECT_LE(size.height(), 12);
    }

    backup->trigger();
    // The callback gets the triggered item itself, and exactly once.
    EXPECT_EQ(triggered, std::vector<QAction*> { backup });

    // A pop-up without a menu takes nothing, and nothing is left behind.
    const auto children = owner.children().size();
    // The empty function stands for the missing menu. An unchanged child count shows that no item
    // was made and left with the owner.
    SearchLocation::buildSearchLocationPopup({ &owner, {} }, &owner, {});
    EXPECT_EQ(owner.children().size(), children);
}

} // namespace

// The environment has to be complete before the application is constructed, because Qt picks its
// platform plugin there. A platform chosen by the caller is kept.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so the folder outlives it and is deleted when main returns.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toLocal8Bit();
    // Home, configuration, cache and data all point into the temporary folder, which keeps the run
    // away from the user's own files.
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
