/*
 * Checks the pop-up that chooses where to search: how its items are built, which one is selected
 * after a rebuild, what the next window remembers and when a search is asked for. A rebuild runs
 * on the pop-up's own queue and finishes through posted events, so tests call finishRebuilds
 * before reading rebuilt items. A choice stores its title in the defaults and asks the window for
 * a search after a delay, which passes when the fake main queue is advanced. The volumes are
 * shared by the whole process, while the clock, defaults, file manager and recording window are
 * new for each test.
 */
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/core/SearchLocationCache.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "FakeClock.h"
#include "FakeFileSystemInfo.h"
#include "FakeFinderWindows.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/fs/MountWatcher.h"
#include "QtPrinters.h"
#include "RecordingContentController.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace trawler;
using Popup = SearchLocationPopupVC;

namespace {

// Kept outside the fixture so that a test can change the volumes behind the shared list. Later
// tests read the same object, so a change has to be undone.
std::shared_ptr<testsupport::FakeFileSystemInfo> volumes;

// The shared volume list is made once per process, from these volumes: two of them share a name.
class FakeVolumesEnvironment : public testing::Environment {
public:
    // GoogleTest runs this once before the first test, so the fake volumes are in place before a
    // pop-up asks for the list.
    void SetUp() override
    {
        volumes = std::make_shared<testsupport::FakeFileSystemInfo>();
        volumes->addVolume("/", { .name = "Root", .fsType = "ext4" });
        volumes->addVolume("/media/anna/Data", { .name = "Data", .fsType = "ext4" });
        volumes->addVolume("/media/anna/Data1", { .name = "Data", .fsType = "btrfs" });
        volumes->addVolume("/media/anna/Photos", { .name = "Photos", .fsType = "ext4" });
        volumes->addVolume("/media/anna/Stick", { .name = "Stick", .fsType = "vfat" });
        volumes->addVolume("/mnt/share", { .name = "Share", .fsType = "nfs", .local = false });
        // Added as not mounted, so it has no title in volumeTitles until a test mounts it.
        volumes->addVolume("/media/anna/Camera", { .name = "Camera", .fsType = "vfat" }, false);
        platform::Services fakes;
        fakes.fileSystemInfo = volumes;
        scoped_ = std::make_unique<platform::ScopedServices>(fakes);
    }
    void TearDown() override { scoped_.reset(); }

private:
    std::unique_ptr<platform::ScopedServices> scoped_;
};
// Initializing this variable registers the environment before the tests start. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const environment
    = testing::AddGlobalTestEnvironment(new FakeVolumesEnvironment);

// In menu order. "on Data" stands twice because Data and Data1 are mounted under the same volume
// name; tests about twins depend on it.
const QStringList volumeTitles { "on Root", "on Data", "on Data", "on Photos", "on Stick",
    "on Share" };

class LocationPopup : public ::testing::Test {
protected:
    LocationPopup()
        : clock(std::make_shared<testsupport::FakeClock>())
        , mainQueue(std::make_shared<testsupport::FakeMainQueue>(clock))
        , defaults(std::make_shared<platform::UserDefaults>(
              QStringLiteral("com.bluepine.Trawler"), false, settingsFolder.path()))
        , services(testsupport::fakeServices(clock, mainQueue, defaults))
    {
        PreferencesKeys::startup();
        FinderWindows::setShared(fileManager);
    }
    // The shared file manager is a pointer for the whole process; clearing it keeps the next test
    // from inheriting this one's.
    ~LocationPopup() override { FinderWindows::setShared(nullptr); }

    // A window's pop-up, loaded and rebuilt, with the recorder as its window.
    std::unique_ptr<Popup> open(bool rebuilt = true)
    {
        auto popup = std::make_unique<Popup>();
        popup->delegate.reset(&window);
        // Without this the caller sees the pop-up as it first appears: the fixed items,
        // placeholders from the remembered titles, and a rebuild still pending.
        if (rebuilt)
            finishRebuilds(*popup);
        return popup;
    }
    // Waits for the work on the rebuild queue, then delivers the events that bring its result to
    // this thread. The loop goes on while a further rebuild is pending. Time does not move here,
    // so delayed searches stay pending.
    static void finishRebuilds(Popup& popup)
    {
        while (popup.rebuildIsPending()) {
            popup.rebuildQueue->waitUntilIdle();
            QCoreApplication::sendPostedEvents();
        }
    }
    // Separators appear in the list as empty titles.
    static QStringList titles(const Popup& popup)
    {
        QStringList all;
        for (int i = 0; i < popup.searchLocationPopup->count(); ++i)
            all.append(popup.searchLocationPopup->itemText(i));
        return all;
    }
    static QString selected(const Popup& popup) { return popup.searchLocationPopup->currentText(); }
    // Gives the first match, so the upper one of two equal titles, or -1 when the title is not in
    // the menu.
    static int indexOf(const Popup& popup, const QString& title)
    {
        return popup.searchLocationPopup->findText(title, Qt::MatchExactly);
    }
    // As the user picks an item from the open menu.
    static void choose(Popup& popup, int index)
    {
        // Changing the index in code does not emit activated, which Qt keeps for the user's own
        // choice, so the signal is sent by hand. As with a real choice, the index has already
        // moved when the handler runs.
        popup.searchLocationPopup->setCurrentIndex(index);
        Q_EMIT popup.searchLocationPopup->activated(index);
    }
    static void choose(Popup& popup, const QString& title) { choose(popup, indexOf(popup, title)); }
    // The switch is the last item of the menu, whatever stands above it.
    static int switchIndex(const Popup& popup) { return popup.searchLocationPopup->count() - 1; }
    // The titles of the items of the file manager's folders, in menu order.
    static QStringList folderTitles(const Popup& popup)
    {
        QStringList found;
        for (int i = 0; i < popup.searchLocationPopup->count(); ++i) {
            // Folders are told apart from volumes by their tag, not by their title. One tag marks
            // the file manager's current folder, the other a folder kept because it was chosen
            // earlier.
            const int tag = popup.searchLocationPopup->itemData(i, Popup::tagRole).toInt();
            if (tag == Popup::finderTag || tag == Popup::chosenFolderTag)
                found.append(popup.searchLocationPopup->itemText(i));
        }
        return found;
    }
    static bool switchChecked(const Popup& popup)
    {
        return popup.searchLocationPopup->itemData(switchIndex(popup), Qt::CheckStateRole).toInt()
            == Qt::Checked;
    }
    QStringList savedContents() const
    {
        // The marker tells a setting that was never stored from one stored as an empty list.
        return defaults->stringArrayForKey(PreferencesKeys::ContentsOfSearchLocationPopupPrefsKey)
            .value_or(QStringList { QStringLiteral("(absent)") });
    }
    QString setting(const QString& key) const
    {
        return defaults->stringForKey(key).value_or(QStringLiteral("(absent)"));
    }
    // Searches the window was asked for after the delay, and none before it.
    int searchesAfterTheDelay()
    {
        // Advances to 0.9 of the delay, where nothing may have happened, and then to 1.1 of it. It
        // must be called right after the choices, with no time passed in between, and it returns
        // just the searches added since the call.
        const int before = window.searches;
        mainQueue->advance(Popup::searchDelay * 0.9);
        EXPECT_EQ(window.searches, before) << "no search before the delay";
        mainQueue->advance(Popup::searchDelay * 0.2);
        return window.searches - before;
    }
    void mount(const std::string& path, bool mounted)
    {
        // Posts the notification alone and leaves the fake volumes as they are. The path in it
        // says which volume came or went.
        platform::workspaceNotificationCenter().post(mounted
                ? platform::workspaceDidMountNotification
                : platform::workspaceDidUnmountNotification,
            nullptr, { { platform::workspaceDevicePathKey, QString::fromStdString(path) } });
    }

    // Members are constructed in this order, and each needs those above it: the main queue takes
    // the clock, the defaults take this folder's path, and the services take all three. The folder
    // is also destroyed last, after the defaults that store their file in it.
    QTemporaryDir settingsFolder;
    std::shared_ptr<testsupport::FakeClock> clock;
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue;
    std::shared_ptr<platform::UserDefaults> defaults;
    platform::ScopedServices services;
    std::shared_ptr<testsupport::FakeFinderWindows> fileManager
        = std::make_shared<testsupport::FakeFinderWindows>();
    // Counts the searches asked for. It outlives the pop-ups, which are local to the tests.
    testsupport::RecordingContentController window;
};

} // namespace

TEST_F(LocationPopup, FirstLaunchSelectsTheLinuxDisksAndRemembersTheVolumes)
{
    fileManager->setFrontmostWindow("/home/anna/Documents");
    auto popup = open(false);
    // Nothing is remembered yet, so the menu holds the 5 fixed items and the switch.
    EXPECT_EQ(titles(*popup).size(), Popup::fixedItemCount + 1) << "no placeholders yet";
    EXPECT_EQ(selected(*popup), QStringLiteral("on Linux disks"));
    EXPECT_FALSE(popup->searchInsideSystemAndApps);
    EXPECT_FALSE(switchChecked(*popup));

    finishRebuilds(*popup);
    // The finished menu has 15 items: 5 fixed ones, a separator, 6 volumes, the file manager's
    // folder, another separator and the switch.
    QStringList expected { "on Startup disk", "on Linux disks", "on Local disks",
        "on Network disks", "on Backups", "" };
    expected << volumeTitles << QStringLiteral("in \u201CDocuments\u201D") << QString()
             << Popup::switchTitle;
    EXPECT_EQ(titles(*popup), expected);
    EXPECT_EQ(selected(*popup), QStringLiteral("on Linux disks"));
    // The saved contents begin with the separator below the fixed items and end before the one
    // above the switch. These are the titles the next window shows as placeholders.
    EXPECT_EQ(savedContents(),
        QStringList { "" } + volumeTitles + QStringList { "in \u201CDocuments\u201D" });
    // The item titled "on Linux disks" stands for the kind named macDisks.
    EXPECT_EQ(popup->locationFromPopupIndex()->type.kind, SearchLocationType::Kind::macDisks);
    EXPECT_EQ(window.searches, 0) << "a rebuild never searches";
    mainQueue->advance(1.0);
    EXPECT_EQ(window.searches, 0);
}

TEST_F(LocationPopup, TheRememberedChoiceShowsAtOnceAndStandsForItsVolumeAfterTheRebuild)
{
    {
        // The first window is gone at the end of this block, so the second can know the choice
        // only from the defaults.
        auto first = open();
        choose(*first, QStringLiteral("on Photos"));
        EXPECT_EQ(searchesAfterTheDelay(), 1);
    }
    auto popup = open(false);
    // The placeholders start at index 5, directly after the fixed items, with the saved separator
    // first.
    EXPECT_EQ(titles(*popup).mid(Popup::fixedItemCount, 2),
        (QStringList { QString(), QStringLiteral("on Root") }));
    EXPECT_EQ(selected(*popup), QStringLiteral("on Photos"));
    EXPECT_EQ(popup->locationFromPopupIndex(), std::nullopt) << "a placeholder stands for nothing";

    finishRebuilds(*popup);
    EXPECT_EQ(selected(*popup), QStringLiteral("on Photos"));
    ASSERT_TRUE(popup->locationFromPopupIndex());
    // After the rebuild the item stands for a mount point, not just for a remembered title.
    EXPECT_EQ(popup->locationFromPopupIndex()->locationURLs,
        std::vector<std::string> { "/media/anna/Photos" });
}

TEST_F(LocationPopup, RememberedContentsOfOneElementAndMalformedListsAreRead)
{
    // Without any named volume the contents are the separator's empty title alone.
    defaults->setObject(
        QStringList { QString() }, PreferencesKeys::ContentsOfSearchLocationPopupPrefsKey);
    defaults->setString(
        QStringLiteral("on Gone"), PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    auto popup = open(false);
    EXPECT_EQ(titles(*popup),
        (QStringList { "on Startup disk", "on Linux disks", "on Local disks", "on Network disks",
            "on Backups", "", Popup::switchTitle }));
    // Its rebuild is still pending and would save contents of its own; destroying the pop-up first
    // keeps it from replacing the list stored next.
    popup.reset();

    // A list with something else than titles in it is ignored as a whole.
    defaults->setObject(QVariantList { QStringLiteral("on Photos"), 3 },
        PreferencesKeys::ContentsOfSearchLocationPopupPrefsKey);
    defaults->setString(
        QStringLiteral("on Photos"), PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    popup = open(false);
    EXPECT_EQ(titles(*popup).size(), Popup::fixedItemCount + 1);
    // The remembered title has no item yet, so the first item shows for the time being.
    EXPECT_EQ(selected(*popup), QStringLiteral("on Startup disk"));
    finishRebuilds(*popup);
    // The provisional selection must not overwrite the remembered title, or the rebuild could not
    // find its way back to the volume.
    EXPECT_EQ(selected(*popup), QStringLiteral("on Photos"));
}

TEST_F(LocationPopup, ChoosingTheSameItemDoesNotSearchAnotherSearchesOnceAfterTheDelay)
{
    auto popup = open();
    // This item is already selected on a first launch, so choosing it changes nothing and must not
    // search.
    choose(*popup, QStringLiteral("on Linux disks"));
    EXPECT_EQ(searchesAfterTheDelay(), 0);
    choose(*popup, QStringLiteral("on Stick"));
    EXPECT_EQ(searchesAfterTheDelay(), 1);
    EXPECT_EQ(setting(PreferencesKeys::LastSearchlocationPopupSelectedItemName),
        QStringLiteral("on Stick"));
    // The title chosen before is kept too, as the one to fall back to when the last one
    // disappears.
    EXPECT_EQ(setting(PreferencesKeys::PreviousSearchlocationPopupSelectedItemName),
        QStringLiteral("on Linux disks"));

    // Two quick choices search twice; a window closed meanwhile is not searched.
    choose(*popup, QStringLiteral("on Share"));
    choose(*popup, QStringLiteral("on Root"));
    // Each choice schedules a search of its own; the second does not replace the first.
    EXPECT_EQ(searchesAfterTheDelay(), 2);
    choose(*popup, QStringLiteral("on Photos"));
    // The search is already scheduled when the window goes, so the pop-up must look for its window
    // when the delay ends, not when the choice is made.
    popup->delegate.reset();
    EXPECT_EQ(searchesAfterTheDelay(), 0);
}

TEST_F(LocationPopup, TheSwitchFlipsKeepsTheLocationAndSearches)
{
    auto popup = open();
    choose(*popup, QStringLiteral("on Data"));
    // Lets the search for this choice run now, so that the counts below belong to the switch
    // alone.
    searchesAfterTheDelay();
    const int data = popup->searchLocationPopup->currentIndex();

    // The helper first makes the switch the current item, as a real choice would, so the pop-up
    // itself has to move the selection back.
    choose(*popup, switchIndex(*popup));
    EXPECT_TRUE(popup->searchInsideSystemAndApps);
    EXPECT_TRUE(switchChecked(*popup));
    EXPECT_EQ(popup->searchLocationPopup->currentIndex(), data) << "the switch never stays chosen";
    EXPECT_TRUE(defaults->boolForKey(PreferencesKeys::SearchInsideSystemAndAppsPrefsKey));
    EXPECT_EQ(setting(PreferencesKeys::LastSearchlocationPopupSelectedItemName),
        QStringLiteral("on Data"));
    // Flipping the switch counts as choosing the same location again, so the last and the previous
    // title become equal.
    EXPECT_EQ(setting(PreferencesKeys::PreviousSearchlocationPopupSelectedItemName),
        QStringLiteral("on Data"));
    EXPECT_EQ(searchesAfterTheDelay(), 1);

    choose(*popup, switchIndex(*popup));
    EXPECT_FALSE(popup->searchInsideSystemAndApps);
    EXPECT_FALSE(switchChecked(*popup));
    EXPECT_EQ(searchesAfterTheDelay(), 1);

    // The next window starts with the switch as it was left.
    choose(*popup, switchIndex(*popup));
    // Opened while the first pop-up still exists; the state of the switch and the location reach
    // it through the defaults.
    auto next = open();
    EXPECT_TRUE(next->searchInsideSystemAndApps);
    EXPECT_TRUE(switchChecked(*next));
    EXPECT_EQ(next->searchLocationPopup->currentIndex(), data) << "duplicate names: the upper one";
}

TEST_F(LocationPopup, TypingTheWheelAndTheArrowsNeverChooseAnItem)
{
    auto popup = open();
    QComboBox* combo = popup->searchLocationPopup;
    EXPECT_EQ(combo->focusPolicy(), Qt::TabFocus) << "a click leaves the focus where it is";
    const QString before = selected(*popup);
    // Would record a choice made by the combo box itself; no helper of the fixture emits the
    // signal in this test.
    QSignalSpy activated(combo, &QComboBox::activated);
    QSignalSpy closed(popup.get(), &Popup::menuClosed);

    // "s" would select the switch by its title, and so toggle it.
    QTest::keyClicks(combo, QStringLiteral("sea"));
    // One notch down, which would move an ordinary combo box to the next item. The event is sent
    // straight to the combo box, so the position of the real pointer does not matter.
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(combo, &wheel);
    EXPECT_EQ(activated.size(), 0);
    EXPECT_EQ(selected(*popup), before);
    EXPECT_FALSE(switchChecked(*popup));

    // Down opens the menu instead of moving the choice; closing it is told.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(activated.size(), 0);
    EXPECT_EQ(selected(*popup), before);
    EXPECT_FALSE(popup->searchInsideSystemAndApps);
    // The typed keys, the wheel and the opened menu must not have scheduled a search that would
    // appear later.
    EXPECT_EQ(searchesAfterTheDelay(), 0);
}

TEST_F(LocationPopup, TheFileManagerItemSearchesEachTimeItIsChosen)
{
    fileManager->setFrontmostWindow("/home/anna/Documents");
    auto popup = open();
    const QString folder = QStringLiteral("in \u201CDocuments\u201D");
    const int item = indexOf(*popup, folder);
    ASSERT_GE(item, 0);
    EXPECT_EQ(popup->searchLocationPopup->itemData(item, Popup::tagRole).toInt(), Popup::finderTag);

    choose(*popup, item);
    EXPECT_EQ(searchesAfterTheDelay(), 1);
    // The same item a second time: for a volume this would not search, for the file manager's
    // folder it must.
    choose(*popup, item);
    EXPECT_EQ(searchesAfterTheDelay(), 1) << "the folder may have changed under the same name";
    // A flag of its own records that the choice was a folder, because the title alone cannot say
    // so.
    EXPECT_TRUE(defaults->boolForKey(
        PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection));
    EXPECT_EQ(popup->locationFromPopupIndex()->locationURLs,
        std::vector<std::string> { "/home/anna/Documents" });

    // The switch goes back to the folder, but counts as another choice.
    choose(*popup, switchIndex(*popup));
    EXPECT_EQ(selected(*popup), folder);
    // The selection is back on the folder, but the last thing chosen was the switch, so the flag
    // is cleared.
    EXPECT_FALSE(defaults->boolForKey(
        PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection));
}

TEST_F(LocationPopup, AFolderChosenFromTheFileManagerStaysChosenWhenTheFileManagerMovesOn)
{
    // frontWindow is where the file manager goes after the choice, with nullopt for no open
    // window. fileManagerItems are the folder titles expected then, in menu order: the current
    // folder first, the kept one below it.
    struct Case {
        const char* name;
        std::optional<std::string> frontWindow;
        QStringList fileManagerItems;
    };
    const QString documents = QStringLiteral("in \u201CDocuments\u201D");
    const Case cases[] = {
        { "another folder", "/home/anna/Music",
            { QStringLiteral("in \u201CMusic\u201D"), documents } },
        { "another folder of the same name", "/srv/Documents", { documents, documents } },
        { "no window", std::nullopt, { documents } },
    };
    // The defaults carry over from one case to the next. Each case ends on "on Linux disks", so
    // choosing the folder again is a real change and searches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fileManager->setFrontmostWindow("/home/anna/Documents");
        auto popup = open();
        choose(*popup, documents);
        EXPECT_EQ(searchesAfterTheDelay(), 1);
        // The choice before it is gone too.
        defaults->setString(QStringLiteral("on Tape"),
            PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);

        // The second round starts from a menu that already holds the kept folder. It must survive
        // that rebuild as well and must not be added twice.
        for (int change = 0; change < 2; ++change) {
            fileManager->setFrontmostWindow(c.frontWindow);
            platform::NotificationCenter::defaultCenter().post(
                FinderWindows::FrontFinderWindowChangedNotification);
            finishRebuilds(*popup);
            EXPECT_EQ(selected(*popup), documents);
            ASSERT_TRUE(popup->locationFromPopupIndex());
            // With /srv/Documents in front, both folder items have the same title, so only the
            // path shows that the right one is still selected.
            EXPECT_EQ(popup->locationFromPopupIndex()->locationURLs,
                std::vector<std::string> { "/home/anna/Documents" });
            EXPECT_EQ(folderTitles(*popup), c.fileManagerItems);
        }
        EXPECT_EQ(searchesAfterTheDelay(), 0) << "a rebuild never searches";

        // Back at the folder: one item for it, the file manager's.
        fileManager->setFrontmostWindow("/home/anna/Documents");
        platform::NotificationCenter::defaultCenter().post(
            FinderWindows::FrontFinderWindowChangedNotification);
        finishRebuilds(*popup);
        EXPECT_EQ(selected(*popup), documents);
        EXPECT_EQ(folderTitles(*popup), QStringList { documents });
        // The kept item has merged with the file manager's own, so the selection now carries that
        // item's tag.
        EXPECT_EQ(
            popup->searchLocationPopup->currentData(Popup::tagRole).toInt(), Popup::finderTag);

        // Choosing another location lets the folder go at the next rebuild.
        choose(*popup, QStringLiteral("on Linux disks"));
        EXPECT_EQ(searchesAfterTheDelay(), 1);
        // A folder is kept only while it is selected. With the disks chosen, the move to Music
        // leaves no trace of Documents.
        fileManager->setFrontmostWindow("/home/anna/Music");
        platform::NotificationCenter::defaultCenter().post(
            FinderWindows::FrontFinderWindowChangedNotification);
        finishRebuilds(*popup);
        EXPECT_EQ(selected(*popup), QStringLiteral("on Linux disks"));
        EXPECT_EQ(folderTitles(*popup), QStringList { QStringLiteral("in \u201CMusic\u201D") });
    }
}

TEST_F(LocationPopup, AnUnmountedVolumeGivesWayToThePreviousChoiceWithoutSearching)
{
    // Makes sure that the volume starts out unmounted, since the list of volumes is shared with
    // the other tests.
    volumes->addVolume("/media/anna/Camera", { .name = "Camera", .fsType = "vfat" }, false);
    auto popup = open();
    mount("/media/anna/Camera", true);
    finishRebuilds(*popup);
    // These two choices leave "on Camera" as the last title and "on Stick" as the previous one,
    // which the unmounting below relies on.
    choose(*popup, QStringLiteral("on Stick"));
    choose(*popup, QStringLiteral("on Camera"));
    EXPECT_EQ(searchesAfterTheDelay(), 2);

    mount("/media/anna/Camera", false);
    finishRebuilds(*popup);
    // The item must be gone, not just deselected.
    EXPECT_EQ(indexOf(*popup, QStringLiteral("on Camera")), -1);
    EXPECT_EQ(selected(*popup), QStringLiteral("on Stick"));
    EXPECT_EQ(searchesAfterTheDelay(), 0);

    // Neither title is there any more: a volume chosen last gives way to the default.
    defaults->setString(
        QStringLiteral("on Camera"), PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    defaults->setString(
        QStringLiteral("on Tape"), PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);
    // Neither stored title has an item now, but the selected volume still exists, and that is
    // enough to keep it.
    popup->rebuildSearchLocationPopup();
    finishRebuilds(*popup);
    EXPECT_EQ(selected(*popup), QStringLiteral("on Stick")) << "the shown volume is still there";
    choose(*popup, QStringLiteral("on Photos"));
    defaults->setString(
        QStringLiteral("on Camera"), PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    // Under its new name the selected volume no longer matches either. With nothing left to hold
    // on to, the selection goes to the default, "on Linux disks".
    volumes->addVolume("/media/anna/Photos", { .name = "Pictures", .fsType = "ext4" });
    popup->rebuildSearchLocationPopup();
    finishRebuilds(*popup);
    EXPECT_EQ(selected(*popup), QStringLiteral("on Linux disks"));
    // Puts the name back in the shared volumes, as other tests look for "on Photos".
    volumes->addVolume("/media/anna/Photos", { .name = "Photos", .fsType = "ext4" });
}

TEST_F(LocationPopup, AnEmptyRememberedTitleNeverSelectsASeparator)
{
    // A plain search for an empty title would find the separator at index 5. The empty title must
    // count as no choice, so that the previous one is used.
    defaults->setString(QString(), PreferencesKeys::LastSearchlocationPopupSelectedItemName);
    defaults->setString(QStringLiteral("on Network disks"),
        PreferencesKeys::PreviousSearchlocationPopupSelectedItemName);
    auto popup = open();
    EXPECT_EQ(selected(*popup), QStringLiteral("on Network disks"));
    // The selected item stands for a real location, which a separator could not.
    EXPECT_TRUE(popup->locationFromPopupIndex());
}

TEST_F(
    LocationPopup, RebuildLocationPopupKeepsTheChosenTwinWithoutSearchingARestorePicksTheUpperOne)
{
    auto popup = open();
    // With no folder in the menu the two items are at 7 and 8: 5 fixed items, the separator and
    // "on Root" come before them.
    const int upper = indexOf(*popup, QStringLiteral("on Data"));
    int twin = -1;
    for (int i = upper + 1; i < popup->searchLocationPopup->count(); ++i) {
        if (popup->searchLocationPopup->itemText(i) == QStringLiteral("on Data"))
            twin = i;
    }
    ASSERT_GT(twin, upper);
    choose(*popup, twin);
    EXPECT_EQ(searchesAfterTheDelay(), 1);
    // The second mount point confirms that the lower twin was chosen and not the first match for
    // the title.
    EXPECT_EQ(popup->locationFromPopupIndex()->locationURLs,
        std::vector<std::string> { "/media/anna/Data1" });

    // The notification alone brings in what changed since (here the file manager's folder),
    // keeps the very volume chosen, though its twin has the same title, and searches nothing.
    fileManager->setFrontmostWindow("/home/anna/Music");
    platform::NotificationCenter::defaultCenter().post(
        SearchLocationCache::RebuildLocationPopupNotification);
    finishRebuilds(*popup);
    EXPECT_GE(indexOf(*popup, QStringLiteral("in \u201CMusic\u201D")), 0);
    // The folder is added below the volumes, so the twin stays at index 8. Selecting by title
    // after the rebuild would have moved the choice to 7.
    EXPECT_EQ(popup->searchLocationPopup->currentIndex(), twin);
    // Taken after the rebuild and compared once time has passed, so a search that the rebuild had
    // scheduled would show.
    const int searched = window.searches;
    mainQueue->advance(1.0);
    EXPECT_EQ(window.searches, searched);

    // Only titles are remembered: the next window restores the upper of the two.
    auto next = open();
    EXPECT_EQ(next->searchLocationPopup->currentIndex(), upper);
    // The other volume of the same name: a title cannot say which of the two was meant.
    EXPECT_EQ(next->locationFromPopupIndex()->locationURLs,
        std::vector<std::string> { "/media/anna/Data" });
}
