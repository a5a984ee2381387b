// The preference window: its tabs, the General pane's link with the agent (settings written
// before the agent is told, the shortcut in the text the agent reads), the list panes' add, drop,
// edit and delete, and the Columns pane reaching an open results list at once.
#include "Dragnet/app/AgentLink.h"
#include "Dragnet/app/AppDelegate.h"
#include "Dragnet/app/GeneralVC.h"
#include "Dragnet/app/IgnoreItemsVC.h"
#include "Dragnet/app/OpenPanel.h"
#include "Dragnet/app/PreferencesListTable.h"
#include "Dragnet/app/PreferencesTabController.h"
#include "Dragnet/app/PreferencesWindowController.h"
#include "Dragnet/app/RemberedFoldersVC.h"
#include "Dragnet/core/IgnoreItems.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/results/ColumnsVC.h"
#include "Dragnet/results/PreferenceCheckBox.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/ResultsTableViewHeader.h"
#include "Platform/foundation/DistributedNotificationCenter.h"
#include "Platform/foundation/NotificationCenter.h"
#include "QtPrinters.h"
#include "ResultsListFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <sys/stat.h>

using namespace trawler;

namespace {

// The notice the agent listens for, under a short name; recordAgentNotices subscribes to it on the
// distributed center in the agent's place.
const QString agentNotice = AgentLink::PreferencesChangedNotification;
// A notice name that only drainBus posts and observes, so its arrival cannot be mistaken for a
// settings notice.
const QString sentinel = QStringLiteral("com.bluepine.Trawler.test.sentinel");

// Fixture for the window tests. It tallies what the window sends out: localPosts for announcements
// within the application, agentApplied and agentTold for the two calls the General pane makes, and
// agentSaw for the stored value found as each agent notice arrives. Tests change something through
// the real widgets and then compare these with the stored settings.
class PreferencesWindowTest : public testsupport::ResultsListFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because it sets up the settings that the window and the helpers
        // below read.
        ResultsListFixture::SetUp();
        // The callback holds `this`, so the token is kept and the observer taken off in TearDown;
        // a post after the fixture is gone would otherwise count into freed memory.
        localObserver = platform::NotificationCenter::defaultCenter().addObserver(
            PreferencesKeys::PreferencesDidChangeNotification,
            [this](const platform::Notification&) { ++localPosts; });
    }
    void TearDown() override
    {
        // Observers go before the window is closed: closing posts an announcement too, and no
        // callback should run while the fixture is being taken apart.
        platform::NotificationCenter::defaultCenter().removeObserver(localObserver);
        for (auto token : distributedObservers)
            platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
        // A test may leave its window open, even after a failed ASSERT, so it is closed and
        // deleted here, while the settings still exist.
        closeWindow();
        // A delegate opens a query window when the application turns active; the window's
        // threads read the settings, so it goes before the fixture's settings do.
        const auto queryWindows = QueryWindowController::allQueryWindows();
        // The loop walks a list taken beforehand, so deleting a window does not disturb the
        // iteration.
        for (QueryWindowController* window : queryWindows)
            delete window;
        ResultsListFixture::TearDown();
    }

    // Opens the window with the agent calls counted instead of made.
    PreferencesWindowController* open(const QString& tab = {})
    {
        // With no tab given the window picks its own; a name is passed on to show(). When the
        // window is open already, show() hands back the same one and the two hooks below are
        // simply set again.
        PreferencesWindowController* controller = tab.isEmpty()
            ? PreferencesWindowController::show()
            : PreferencesWindowController::show(tab);
        GeneralVC* general = controller->generalVC();
        // Counts and does nothing more, so no test starts or quits a real agent. The hooks are put
        // in after show() has returned, hence calls made while the window is being built are not
        // counted.
        general->activateOrQuitHotKeyStatusMenuSupportApp = [this] { ++agentApplied; };
        // Unlike the hook above, this one still makes the real call after counting it. One change
        // in the pane therefore brings two notices over the bus: this one and the pane's own.
        general->tellHotKeyStatusMenuSupportAppPrefsChanged = [this] {
            ++agentTold;
            AgentLink().tellHotKeyStatusMenuSupportAppPrefsChanged();
        };
        return controller;
    }
    // Closes the window if there is one and destroys it before returning, so that the next open()
    // builds a new window from the stored settings. With no window open it does no harm.
    static void closeWindow()
    {
        if (PreferencesWindowController* controller = PreferencesWindowController::shared())
            controller->window()->close();
        // Deferred deletions wait for an event loop to come round, and a test body has none
        // running; asking for that event type by name carries them out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The settings file as another process (the agent) reads it.
    QVariant storedForAgent(const QString& key) const
    {
        // A new read-only object for each call, on the same domain and folder. The answer thus
        // comes from what has been written out, not from values the test's own `defaults` holds in
        // memory.
        platform::UserDefaults suite(defaults->domain(), /*readOnly*/ true, settingsFolder.path());
        return suite.objectForKey(key);
    }
    // An inode number per write: settings files are replaced whole.
    ino_t settingsFileIdentity() const
    {
        // With no settings file the result is 0. Two calls that both give 0 compare equal, which
        // is still right for a test that expects nothing to have been written in between.
        struct stat info { };
        return ::stat(QFile::encodeName(defaults->filePath()).constData(), &info) == 0 ? info.st_ino
                                                                                       : 0;
    }

    // Records each notice to the agent with the value of `key` in the settings file right then.
    void recordAgentNotices(const QString& key)
    {
        // The value is read when the notice is delivered, not when it is posted. A test that
        // changes the same setting twice must therefore call drainBus between the changes, or the
        // earlier notices would record the later value. The tokens are kept for TearDown to
        // remove.
        distributedObservers.push_back(
            platform::DistributedNotificationCenter::defaultCenter().addObserver(
                agentNotice, [this, key] { agentSaw.append(storedForAgent(key)); }));
    }
    // Every notice posted so far has arrived once this round trip through the bus is back.
    void drainBus()
    {
        // Relies on the bus delivering one sender's messages in the order they were sent: the
        // sentinel is posted last, so earlier notices have been handled by the time it comes back.
        // This also lets a test show that no notice was sent, by draining and finding agentSaw
        // unchanged.
        bool back = false;
        auto& center = platform::DistributedNotificationCenter::defaultCenter();
        const auto token = center.addObserver(sentinel, [&] { back = true; });
        center.post(sentinel);
        // Waiting runs the event loop, which is what delivers the notices. After five seconds
        // without an answer the test is marked failed but carries on, so that the observer below
        // is still removed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return back; }, 5000));
        // The callback refers to the local `back`, so it must be gone before this function
        // returns.
        center.removeObserver(token);
    }

    static QMimeData* urls(const QStringList& paths)
    {
        auto* drag = new QMimeData;
        QList<QUrl> list;
        for (const QString& path : paths)
            list.append(
                path.contains(QStringLiteral("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
        drag->setUrls(list);
        return drag;
    }
    // A drag over the list and, when it is offered something, the drop, as the window system
    // sends them; whether the drop was taken.
    static bool dragAndDrop(PreferencesListTable* table, const QStringList& paths)
    {
        // The events keep only a pointer to this data, so it is declared before them and outlives
        // both.
        std::unique_ptr<QMimeData> drag(urls(paths));
        const QPoint at(10, 10);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, offered, drag.get(), Qt::LeftButton, Qt::NoModifier);
        // Item views receive drags on their viewport, so the events go there and not to the table
        // itself.
        QCoreApplication::sendEvent(table->viewport(), &enter);
        // A target that turns down the enter event is sent no drop, so the helper stops here as
        // well. A false result can thus mean a refusal at either stage.
        if (!enter.isAccepted())
            return false;
        // Of the three actions offered the list must pick Link, since it only notes where the item
        // is. Move would tell the source of the drag that it may delete the original.
        EXPECT_EQ(enter.dropAction(), Qt::LinkAction);
        QDropEvent drop(at, offered, drag.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &drop);
        return drop.isAccepted();
    }
    // The editor hands its text over on a later turn, and the list takes it on the next one.
    static void finishEditing()
    {
        // The two hand-overs need two turns; the third is there to spare.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents();
        // Plain posted events leave out deferred deletions, and the view gets rid of a closed
        // editor by one. Without this the old editor would linger into the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Edits a row in place as the user does: the editor opens on the row, the text is typed over
    // and Return ends the edit. The editor's starting text.
    static QString editRow(PreferencesListTable* table, int row, const QString& text)
    {
        // The row counts in the shown list, extensions and folders together. The index must be
        // current and the editor opened by edit(), as the test looks the editor up through the
        // index afterwards.
        const QModelIndex index = table->model()->index(row, 0);
        table->setCurrentIndex(index);
        table->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(index));
        // A row that does not open for editing gives a text no entry has, so the caller's
        // comparison fails with a readable message instead of the test crashing on a null editor.
        if (!editor)
            return QStringLiteral("<no editor>");
        // Copied before typing starts: finishEditing deletes the editor, and its text could not be
        // read after that.
        const QString before = editor->text();
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Typing an empty text presses no key and would leave the selected old text in place.
        // Backspace deletes the selection, which is how a user empties the field.
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Return);
        finishEditing();
        return before;
    }

    // Makes the folder with any parents it lacks and returns its full path, without a trailing
    // slash. It lies in the test's temporary folder and disappears with it.
    QString makeFolder(const QString& relative)
    {
        const QString path = files.path() + QLatin1Char('/') + relative;
        QDir().mkpath(path);
        return path;
    }
    // Makes an empty file, its parent folders first. Opening for writing creates the file, and the
    // unnamed QFile closes it again at the end of the statement.
    QString makeFile(const QString& relative)
    {
        const QString path = files.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
        return path;
    }

    // A folder of its own for each test, deleted with its contents when the fixture is destroyed.
    QTemporaryDir files;
    platform::NotificationCenter::Token localObserver = 0;
    std::vector<platform::DistributedNotificationCenter::Token> distributedObservers;
    // Opening the window adds one and closing it another, so a test with its window open starts
    // from 1, and a setting that is announced takes it to 2.
    int localPosts = 0;
    // Set going by the pane's two hooks, which open() replaces; both stay at 0 in a test that
    // calls show() directly.
    int agentApplied = 0;
    int agentTold = 0;
    // One entry for each delivered notice, in order of arrival. A test may clear it to start a new
    // count.
    QVariantList agentSaw;
};

// A click on the box itself (the middle of a wide check box is beside its text).
void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Notices to the agent travel over the session bus. Where there is none, as on a bare build
// machine, the tests that wait for them are skipped, not failed.
bool busAvailable()
{
    return platform::DistributedNotificationCenter::defaultCenter().isConnected();
}

// ---- the window and its tabs --------------------------------------------------------------------

TEST_F(PreferencesWindowTest, OneWindowAnnouncedOnOpenAndCloseWithItsTabsFoundByName)
{
    PreferencesWindowController* controller = open();
    EXPECT_EQ(localPosts, 1);
    PreferencesTabController* tabs = controller->tabController();
    QStringList identifiers;
    // Identifier, title and position are checked in one comparison: a tab that is renamed, moved
    // or added changes the list.
    for (int index = 0; index < tabs->count(); ++index)
        identifiers.append(tabs->identifier(index) + QLatin1Char('=') + tabs->tabText(index));
    EXPECT_EQ(identifiers,
        QStringList({ "general=General", "rememberedFolders=Remembered Folders",
            "ignored=Ignore List", "columns=Columns" }));
    EXPECT_FALSE(tabs->tabIcon(tabs->indexOf(QStringLiteral("ignored"))).isNull());

    // Asked again, on a tab: the same window, nothing announced.
    EXPECT_EQ(PreferencesWindowController::show(QStringLiteral("ignored")), controller);
    EXPECT_EQ(tabs->currentIdentifier(), QStringLiteral("ignored"));
    // An unknown name is reported by the result and leaves the current tab as it was.
    EXPECT_FALSE(tabs->selectTab(QStringLiteral("nonexistent")));
    EXPECT_EQ(tabs->currentIdentifier(), QStringLiteral("ignored"));
    EXPECT_EQ(localPosts, 1);
    EXPECT_EQ(QApplication::topLevelWidgets().count(controller->window()), 1);

    // The guarded pointer turns null when the widget is destroyed, which is how the end of the
    // test tells a deleted window from one that is merely hidden.
    QPointer<QWidget> window = controller->window();
    window->close();
    EXPECT_EQ(localPosts, 2);
    // The shared pointer has to be cleared by the close itself, before the deferred deletion on
    // the next line has run.
    EXPECT_EQ(PreferencesWindowController::shared(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// However small the user makes the window, every tab shows its whole title.
TEST_F(PreferencesWindowTest, AtItsSmallestTheWindowShowsEveryTabWhole)
{
    QWidget* window = open()->window();
    // A size this small is raised to the window's minimum, so the test gets the smallest window a
    // user can reach without knowing its measurements.
    window->resize(1, 1);
    // Lets the resize and the layout that follows from it take effect before the tabs are
    // measured.
    QCoreApplication::processEvents();
    // The second open() returns the window already resized above, since there is only one at a
    // time.
    const QTabBar* bar = open()->tabController()->tabBar();
    // A tab that reaches past the edge of the bar, as happens when the bar has to scroll, is not
    // contained in its rectangle and fails here.
    for (int index = 0; index < bar->count(); ++index)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(index))) << bar->tabText(index).toStdString();
}

TEST_F(PreferencesWindowTest, EscapeAndControlWCloseTheWindowAndEscapeInAnEditEndsOnlyTheEdit)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[]
        = { { Qt::Key_Escape, Qt::NoModifier }, { Qt::Key_W, Qt::ControlModifier } };
    // Each key closes the window, so each gets a fresh one.
    for (const auto& [key, modifiers] : keys) {
        PreferencesWindowController* controller = open();
        QPointer<QWidget> window = controller->window();
        // The key goes to a check box inside the pane and not to the window, because that is where
        // the focus is in use. The window must react to keys its children leave unhandled.
        auto* box = controller->generalVC()->findChild<QCheckBox*>();
        ASSERT_TRUE(box);
        QTest::keyClick(box, key, modifiers);
        EXPECT_EQ(PreferencesWindowController::shared(), nullptr) << key;
        // Either outcome is fine at this point: the window may have been destroyed already or be
        // hidden and waiting for it. Testing the pointer first avoids using a deleted widget.
        EXPECT_TRUE(!window || !window->isVisible()) << key;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Stored before the window opens, so the list has something to edit. Extensions come first,
    // which makes row 0 the entry ".bak".
    IgnoreItems({ QStringLiteral("/elsewhere") }, { QStringLiteral("bak") }).save();
    PreferencesWindowController* controller = open(QStringLiteral("ignored"));
    PreferencesListTable* table = controller->ignoreItemsVC()->ignoreTable;
    const QModelIndex index = table->model()->index(0, 0);
    table->setCurrentIndex(index);
    table->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(index));
    ASSERT_TRUE(editor);
    // The editor has to use up this Escape. If the key went on to the window, it would close the
    // window as in the loop above.
    QTest::keyClick(editor, Qt::Key_Escape);
    finishEditing();
    EXPECT_EQ(PreferencesWindowController::shared(), controller);
    EXPECT_EQ(table->indexWidget(index), nullptr) << "the edit ended";
}

TEST_F(PreferencesWindowTest, ReopenedWindowShowsTheListsAsStoredMeanwhile)
{
    // The first window has read the lists and is gone again before they change, so the rows seen
    // below can come only from a second reading.
    open(QStringLiteral("ignored"));
    closeWindow();
    IgnoreItems({ QStringLiteral("/elsewhere") }, { QStringLiteral("bak") }).save();
    RememberedFolders::add(QStringLiteral("/srv/Projects"));

    PreferencesWindowController* controller = open();
    // "bak" is shown with a dot in front, and extensions stand before folders.
    EXPECT_EQ(
        controller->ignoreItemsVC()->ignoreTable->rows(), QStringList({ ".bak", "/elsewhere" }));
    EXPECT_TRUE(controller->rememberedFoldersVC()->tableView->rows().contains("projects"));
}

// ---- General: the agent
// ---------------------------------------------------------------------------

TEST_F(PreferencesWindowTest, AgentSettingIsWrittenBeforeTheAgentIsToldAndTheRecorderFollowsIt)
{
    if (!busAvailable())
        GTEST_SKIP() << "no session bus";
    GeneralVC* general = open()->generalVC();
    // Subscribes to the agent's notice but reads the bring-to-front setting, whichever setting a
    // notice is about. The clicks on the menu bar box below therefore record this key's unchanged
    // value.
    recordAgentNotices(PreferencesKeys::BringToFrontHotKey);
    ASSERT_FALSE(general->bringToFrontHotKeyCheckBox->isChecked());
    EXPECT_FALSE(general->shortcutView->isEnabled());

    click(general->bringToFrontHotKeyCheckBox);
    EXPECT_TRUE(general->shortcutView->isEnabled());
    EXPECT_EQ(agentApplied, 1);
    EXPECT_EQ(agentTold, 1);
    drainBus();
    // Once through the application's call, once from the pane: each finds the new value.
    EXPECT_EQ(agentSaw, QVariantList({ true, true }));

    // From here two settings change in turn. The menu bar click brings two notices that find the
    // hot key still on, then the hot key click brings two that find it off: true, true, false,
    // false.
    agentSaw.clear();
    click(general->showInMenuBarCheckBox);
    EXPECT_EQ(storedForAgent(QStringLiteral("showInMenuBar")), QVariant(false));
    // Needed before the next click: notices still on their way would otherwise be read after the
    // hot key had been switched off, and record false.
    drainBus();
    click(general->bringToFrontHotKeyCheckBox);
    EXPECT_FALSE(general->shortcutView->isEnabled());
    // One call for each of the three clicks so far, whichever of the two boxes was clicked.
    EXPECT_EQ(agentApplied, 3);
    drainBus();
    EXPECT_EQ(agentSaw, QVariantList({ true, true, false, false }));
    // Agent settings are the agent's business: the window announces nothing for them.
    EXPECT_EQ(localPosts, 1);
}

TEST_F(PreferencesWindowTest, AgentSettingsGoThroughTheApplicationDelegateWhileThereIsOne)
{
    if (!busAvailable())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir noAgent;
    AgentLink::Environment environment = AgentLink::systemEnvironment();
    // An empty folder stands where the application would be, so the link finds no agent program
    // there to start.
    environment.bundlePath = noAgent.path();
    int launches = 0;
    // Should a launch be tried all the same, it is counted and no process begins. The callback
    // refers to `launches`, which is declared before the delegate and so outlives it.
    environment.launch = [&](const QString&, QString&) {
        ++launches;
        return std::unique_ptr<platform::DetachedProcess>();
    };
    auto delegate = std::make_unique<AppDelegate>(environment);
    // Calls show() directly, since open() would replace the very hooks whose path through the
    // delegate is tested here.
    GeneralVC* general = PreferencesWindowController::show()->generalVC();
    recordAgentNotices(QStringLiteral("showInMenuBar"));

    // The delegate tells the agent, then the pane does.
    click(general->showInMenuBarCheckBox);
    drainBus();
    EXPECT_EQ(agentSaw, QVariantList({ false, false }));

    // Without a delegate only the pane's own notice goes out.
    delegate.reset();
    // The second click switches the setting on again. The list grows from two entries to three,
    // not four, which shows that the notice by way of the delegate has gone with it.
    click(general->showInMenuBarCheckBox);
    drainBus();
    EXPECT_EQ(agentSaw, QVariantList({ false, false, true }));
    EXPECT_EQ(launches, 0) << "no agent in the application folder";
}

TEST_F(PreferencesWindowTest, RecordedShortcutReachesTheAgentAsItsTextOneNoticeAfterTheDelay)
{
    if (!busAvailable())
        GTEST_SKIP() << "no session bus";
    defaults->setBool(true, PreferencesKeys::BringToFrontHotKey);
    GeneralVC* general = open()->generalVC();
    recordAgentNotices(GeneralVC::HotKeyShortcut);
    QKeySequenceEdit* recorder = general->shortcutView;
    // No shortcut has been stored by the test, so this is the one the pane shows by default.
    EXPECT_EQ(recorder->keySequence().toString(QKeySequence::PortableText), "Ctrl+F1");

    // Two combinations typed: the hot key is the first.
    QSignalSpy finished(recorder, &QKeySequenceEdit::editingFinished);
    // The recorder collects keys while it has the focus, and reports the end of editing by itself
    // some time after the last key. The spy is made before the first key so that this signal is
    // not missed.
    recorder->setFocus();
    QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(recorder, Qt::Key_J, Qt::AltModifier);
    ASSERT_TRUE(finished.wait(5000));
    // Stored as soon as recording ends, although the agent is told later. Only the first of the
    // two combinations, Ctrl+Shift+K, is kept, and the recorder drops the other from its display
    // as well.
    EXPECT_EQ(storedForAgent(GeneralVC::HotKeyShortcut), QVariant("Ctrl+Shift+K"));
    EXPECT_EQ(recorder->keySequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    // The agent has just the text to go by, so it must parse back into the same keys. The portable
    // form is used because the native form can differ with platform and language.
    EXPECT_EQ(QKeySequence::fromString(
                  storedForAgent(GeneralVC::HotKeyShortcut).toString(), QKeySequence::PortableText),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));

    // Drained first, so that an empty list means no notice was sent and not that one is still
    // under way.
    drainBus();
    EXPECT_TRUE(agentSaw.isEmpty()) << "told before the delay";
    // The delay runs on the fixture's main queue, whose time moves when the test advances it. The
    // whole delay passes here without real waiting.
    mainQueue->advance(GeneralVC::shortcutNoticeDelay);
    drainBus();
    EXPECT_EQ(agentSaw, QVariantList({ "Ctrl+Shift+K" }));

    // Cleared: an empty text, so the agent binds nothing (rather than its default).
    general->clearShortcutButton->click();
    EXPECT_EQ(storedForAgent(GeneralVC::HotKeyShortcut), QVariant(QString()));
    mainQueue->advance(GeneralVC::shortcutNoticeDelay);
    drainBus();
    EXPECT_EQ(agentSaw, QVariantList({ "Ctrl+Shift+K", "" }));
    // A new shortcut reaches a running agent by notice alone; starting or quitting the agent
    // belongs to the two check boxes.
    EXPECT_EQ(agentApplied, 0);
}

// A hot key takes its keys from every application: a key typed alone (Escape, a letter, Shift
// and a letter) is never one, since no other window would get it any more.
TEST_F(PreferencesWindowTest, RecorderKeepsTheHotKeyForKeysOtherWindowsNeedAndEscapeCancels)
{
    if (!busAvailable())
        GTEST_SKIP() << "no session bus";
    defaults->setBool(true, PreferencesKeys::BringToFrontHotKey);
    // Stored before the window opens, so the recorder starts from it. A combination other than the
    // default shows that a refused key brings back the stored one and not Ctrl+F1.
    defaults->setString(QStringLiteral("Ctrl+Alt+K"), GeneralVC::HotKeyShortcut);
    PreferencesWindowController* controller = open();
    GeneralVC* general = controller->generalVC();
    recordAgentNotices(GeneralVC::HotKeyShortcut);
    QKeySequenceEdit* recorder = general->shortcutView;

    const std::pair<Qt::Key, Qt::KeyboardModifiers> refused[] = {
        { Qt::Key_K, Qt::NoModifier },
        { Qt::Key_K, Qt::ShiftModifier },
        { Qt::Key_Space, Qt::NoModifier },
        { Qt::Key_Backspace, Qt::NoModifier },
    };
    for (const auto& [key, modifiers] : refused) {
        // A new spy for each key, so the wait is for this key's own recording to end. The refusal
        // is decided then, and the stored and shown combinations can be compared only afterwards.
        QSignalSpy finished(recorder, &QKeySequenceEdit::editingFinished);
        recorder->setFocus();
        QTest::keyClick(recorder, key, modifiers);
        ASSERT_TRUE(finished.wait(5000)) << key;
        EXPECT_EQ(storedForAgent(GeneralVC::HotKeyShortcut).toString(), "Ctrl+Alt+K") << key;
        EXPECT_EQ(recorder->keySequence().toString(QKeySequence::PortableText), "Ctrl+Alt+K")
            << key;
    }

    // Escape while recording gives the old combination back and leaves the recorder, so that
    // the next Escape closes the window.
    recorder->setFocus();
    // Leaves a recording half done: Escape follows at once, before the recorder would have ended
    // it by itself and stored Ctrl+Q.
    QTest::keyClick(recorder, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_EQ(recorder->keySequence().toString(QKeySequence::PortableText), "Ctrl+Alt+K");
    EXPECT_FALSE(recorder->hasFocus());
    EXPECT_EQ(storedForAgent(GeneralVC::HotKeyShortcut).toString(), "Ctrl+Alt+K");
    EXPECT_EQ(PreferencesWindowController::shared(), controller);

    // A function key alone is a hot key, as a combination with Ctrl, Alt or Super is.
    QSignalSpy finished(recorder, &QKeySequenceEdit::editingFinished);
    // Escape took the focus away above, so the recorder needs it again.
    recorder->setFocus();
    QTest::keyClick(recorder, Qt::Key_F9);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(storedForAgent(GeneralVC::HotKeyShortcut).toString(), "F9");

    mainQueue->advance(GeneralVC::shortcutNoticeDelay);
    drainBus();
    // Notices from the four refused keys or the cancelled recording would stand in front of this
    // one. A single entry shows that they changed nothing for the agent.
    EXPECT_EQ(agentSaw, QVariantList({ "F9" }));
}

// A key typed alone, stored by an earlier version or by hand, is no hot key to the agent, and the
// pane shows none rather than a key that does nothing.
TEST_F(PreferencesWindowTest, StoredKeyTypedAloneShowsAsNoHotKey)
{
    defaults->setBool(true, PreferencesKeys::BringToFrontHotKey);
    // "Esc" is a valid key sequence to Qt and would be shown as such, so the empty recorder has to
    // come from the pane's own rule on keys typed alone.
    defaults->setString(QStringLiteral("Esc"), GeneralVC::HotKeyShortcut);
    EXPECT_TRUE(open()->generalVC()->shortcutView->keySequence().isEmpty());
}

// Every text of the preference window and of a query window, its menus included.
QStringList textsShownBy(const QList<QWidget*>& windows)
{
    // Collects by widget kind, since each keeps its text in a different place. The search goes
    // through all levels of children, so tabs not in front are covered too.
    QStringList texts;
    for (QWidget* window : windows) {
        texts << window->windowTitle() << window->toolTip();
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            texts << widget->toolTip() << widget->windowTitle();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            if (auto* box = qobject_cast<QGroupBox*>(widget))
                texts << box->title();
            if (auto* tabs = qobject_cast<QTabWidget*>(widget))
                for (int i = 0; i < tabs->count(); ++i)
                    texts << tabs->tabText(i) << tabs->tabToolTip(i);
            if (auto* combo = qobject_cast<QComboBox*>(widget))
                for (int i = 0; i < combo->count(); ++i)
                    texts << combo->itemText(i);
        }
        // Actions are not widgets and so escape the loop above; menu entries are found here.
        for (QAction* action : window->findChildren<QAction*>())
            texts << action->text() << action->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

TEST_F(PreferencesWindowTest, NoTextNamesAMacOSPlaceOrProgram)
{
    PreferencesWindowController* preferences = open();
    // Not closed in this test; TearDown deletes the query windows still open.
    QueryWindowController* query = QueryWindowController::newQueryWindow();
    const QStringList texts = textsShownBy({ preferences->window(), query->window() });
    // Two texts that are known to be there. Without them a collection that came back empty would
    // pass the loop below with nothing checked.
    ASSERT_TRUE(texts.contains(QStringLiteral("Show Trawler in the system tray")));
    ASSERT_TRUE(texts.contains(QStringLiteral("Search System Folders and Invisible Items")));
    // Short words carry word boundaries so that harmless ones do not match: "mac" is found in "Mac
    // menu" but not in "machine". The optional space catches both "menubar" and "menu bar", and
    // case is ignored.
    const QRegularExpression macWords(QStringLiteral("menu ?bar|\\bfinder\\b|\\bmac\\b|macos|"
                                                     "librar(y|ies)|get info|spotlight|\\bdock\\b|"
                                                     "quick ?look|applescript|/volumes|/users/"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& text : texts)
        EXPECT_FALSE(macWords.match(text).hasMatch()) << text.toStdString();
}

TEST_F(PreferencesWindowTest, HistoryAndResultSettingsAreAnnouncedAtOnce)
{
    GeneralVC* general = open()->generalVC();
    // Opening the window made the count 1, so each of the two clicks in this test must add exactly
    // one: 2 after this one, 3 after the next.
    click(general->keepHistoryCheckBox);
    EXPECT_TRUE(defaults->boolForKey(GeneralVC::HistoryEnabled));
    EXPECT_EQ(localPosts, 2);
    // The check box is found by its object name, which is the key of the setting it controls.
    auto* moveToTop = general->findChild<PreferenceCheckBox*>(
        QString(PreferencesKeys::MoveItemsStartingWithQueryToTop));
    ASSERT_TRUE(moveToTop);
    EXPECT_TRUE(moveToTop->isChecked()) << "the registered default";
    click(moveToTop);
    EXPECT_FALSE(defaults->boolForKey(PreferencesKeys::MoveItemsStartingWithQueryToTop));
    EXPECT_EQ(localPosts, 3);
}

// ---- Columns -----------------------------------------------------------------------------------

TEST_F(PreferencesWindowTest, ColumnChoiceReachesAnOpenResultsListAtOnce)
{
    // Made before the preference window and kept through the clicks, so it has to change while it
    // is open.
    ResultsOutlineViewVC list;
    // Asks the header afresh on each call. A header section is addressed by its logical index, so
    // the column is translated first.
    auto hidden = [&](Column column) {
        return list.header->isSectionHidden(ResultsOutlineDataSource::logicalIndex(column));
    };
    EXPECT_TRUE(hidden(Column::created));
    EXPECT_FALSE(hidden(Column::size));
    EXPECT_FALSE(hidden(Column::name));

    ColumnsVC* columns = open(QStringLiteral("columns"))->columnsVC();
    // The name column has no check box, so the user is given no way to hide it.
    EXPECT_EQ(columns->checkBox(Column::name), nullptr);
    // One column is switched on and one off, to cover both directions: created starts hidden and
    // size starts shown.
    click(columns->checkBox(Column::created));
    click(columns->checkBox(Column::size));
    EXPECT_FALSE(hidden(Column::created));
    EXPECT_TRUE(hidden(Column::size));

    // A list made after the change gets no announcement for it and has to read the choice from the
    // settings. The first list checks the announcement, this one the storing.
    ResultsOutlineViewVC later;
    EXPECT_FALSE(
        later.header->isSectionHidden(ResultsOutlineDataSource::logicalIndex(Column::created)));
    EXPECT_TRUE(
        later.header->isSectionHidden(ResultsOutlineDataSource::logicalIndex(Column::size)));
}

// ---- Remembered folders -------------------------------------------------------------------------

TEST_F(PreferencesWindowTest, RememberedFoldersAddedInOneChoiceByNameAndRemovedByRow)
{
    RemberedFoldersVC* pane = open(QStringLiteral("rememberedFolders"))->rememberedFoldersVC();
    // Folders are remembered under their lower-cased last name. Mixed case is used here for that
    // reason, and the two photos folders in different places end up with the same key.
    const QString downloads = makeFolder("home/Downloads");
    const QString zeta = makeFolder("other volume/Zeta-Projects");
    const QString photos = makeFolder("home/Photos");
    const QString otherPhotos = makeFolder("other volume/photos");

    int asked = 0;
    QList<QUrl> answer;
    // Takes the place of the dialog and returns whatever `answer` holds at that moment. Setting
    // `answer` before an action is thus the user's choice, and an empty list is a cancelled
    // dialog.
    pane->openPanel = [&](QWidget*, const OpenPanelOptions& options) {
        ++asked;
        EXPECT_TRUE(options.canChooseDirectories);
        return answer;
    };
    // The identity of the file and not its contents is compared, so that even a write of the same
    // settings after a cancelled dialog would show up.
    const ino_t before = settingsFileIdentity();
    pane->addFolderAction(); // cancelled
    EXPECT_EQ(settingsFileIdentity(), before);

    // Given out of order and once with a trailing slash: the rows must come out sorted, and the
    // stored path must lose the slash.
    answer = { QUrl::fromLocalFile(zeta), QUrl::fromLocalFile(downloads + "/"),
        QUrl::fromLocalFile(photos) };
    pane->addFolderAction();
    EXPECT_EQ(pane->tableView->rows(), QStringList({ "downloads", "photos", "zeta-projects" }));
    EXPECT_EQ(RememberedFolders().folderItems.value("downloads"), downloads);

    // The same name elsewhere takes the place of the earlier folder.
    answer = { QUrl::fromLocalFile(otherPhotos) };
    pane->addFolderAction();
    EXPECT_EQ(pane->tableView->rows(), QStringList({ "downloads", "photos", "zeta-projects" }));
    EXPECT_EQ(RememberedFolders().folderItems.value("photos"), otherPhotos);
    // One dialog for each action, the cancelled one included; three folders in one answer do not
    // ask three times.
    EXPECT_EQ(asked, 3);

    // Row 2 is "zeta-projects", the last of the three sorted names.
    pane->tableView->selectRow(2);
    QTest::keyClick(pane->tableView, Qt::Key_Delete);
    EXPECT_EQ(RememberedFolders().folderItems.keys(), QStringList({ "downloads", "photos" }));
    EXPECT_EQ(pane->tableView->rows(), QStringList({ "downloads", "photos" }));

    // Removing with no row selected has to leave the list alone, since the action can also be
    // called without its button.
    pane->tableView->clearSelection();
    pane->deleteAction();
    EXPECT_EQ(pane->tableView->rows(), QStringList({ "downloads", "photos" }));
}

// Remove is offered only while a row is selected, in both list panes, also after the list was
// reloaded with the selected entry gone.
TEST_F(PreferencesWindowTest, RemoveIsEnabledOnlyWhileARowIsSelected)
{
    IgnoreItems({ "log" }, { "/ModuleCache/" }).save();
    RememberedFolders::add({ makeFolder("home/Downloads") });
    PreferencesWindowController* window = open(QStringLiteral("rememberedFolders"));
    // Both panes belong to the one window, so the second can be tested without bringing its tab to
    // the front.
    const std::pair<QWidget*, PreferencesListTable*> panes[] = {
        { window->rememberedFoldersVC(), window->rememberedFoldersVC()->tableView },
        { window->ignoreItemsVC(), window->ignoreItemsVC()->ignoreTable },
    };
    for (const auto& [pane, table] : panes) {
        // Names the pane in a failure message, as the checks below are the same for both.
        SCOPED_TRACE(pane->metaObject()->className());
        auto* remove = pane->findChild<QPushButton*>("removeButton");
        ASSERT_TRUE(remove);
        // A pane might come up with a row already selected, so the empty state is set explicitly.
        table->clearSelection();
        EXPECT_FALSE(remove->isEnabled());
        table->selectRow(0);
        EXPECT_TRUE(remove->isEnabled());
        // Empties the list from the program's side. The selection goes without a click from the
        // user, and the button has to follow that as well.
        table->reloadData({});
        EXPECT_FALSE(remove->isEnabled());
    }
}

// Several rows selected, as a Shift- or Control-click selects them: Remove takes them all.
TEST_F(PreferencesWindowTest, RemoveRemovesEverySelectedRow)
{
    IgnoreItems({ "/ModuleCache/", "/mnt/Backup/Cache" }, { "log", "tmp" }).save();
    RememberedFolders::add(
        { makeFolder("home/Downloads"), makeFolder("home/Music"), makeFolder("home/Photos") });
    PreferencesWindowController* window = open(QStringLiteral("rememberedFolders"));
    PreferencesListTable* folders = window->rememberedFoldersVC()->tableView;
    ASSERT_EQ(folders->rows(), QStringList({ "downloads", "music", "photos" }));
    // Rows 0 and 2 are picked with "music" between them left alone. Removing them one after the
    // other by row number would go wrong here: once row 0 is gone, "photos" moves from 2 to 1.
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, Qt::NoModifier,
        folders->visualRect(folders->model()->index(0, 0)).center());
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, Qt::ControlModifier,
        folders->visualRect(folders->model()->index(2, 0)).center());
    ASSERT_EQ(folders->selectedRows(), QList<int>({ 0, 2 }));
    QTest::mouseClick(
        window->rememberedFoldersVC()->findChild<QPushButton*>("removeButton"), Qt::LeftButton);
    EXPECT_EQ(RememberedFolders().folderItems.keys(), QStringList({ "music" }));
    EXPECT_EQ(folders->rows(), QStringList({ "music" }));

    IgnoreItemsVC* ignored = window->ignoreItemsVC();
    PreferencesListTable* table = ignored->ignoreTable;
    ASSERT_EQ(table->rows(), QStringList({ ".log", ".tmp", "Backup/Cache", "/ModuleCache/" }));
    // Row 1 is the extension ".tmp" and row 2 the folder "Backup/Cache". One removal thus has to
    // take from both stored lists, leaving "log" and "/ModuleCache/".
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(table->selectedRows(), QList<int>({ 1, 2 }));
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(IgnoreItems().fileExtensions, QStringList({ "log" }));
    EXPECT_EQ(IgnoreItems().folders, QStringList({ "/ModuleCache/" }));
}

TEST_F(PreferencesWindowTest, RememberedFoldersDrops)
{
    RemberedFoldersVC* pane = open(QStringLiteral("rememberedFolders"))->rememberedFoldersVC();
    PreferencesListTable* table = pane->tableView;
    const QString projects = makeFolder("Projects");
    const QString notes = makeFile("Notes.TXT");

    EXPECT_TRUE(dragAndDrop(table, { projects }));
    EXPECT_FALSE(dragAndDrop(table, { projects })) << "remembered by that path already";
    EXPECT_FALSE(dragAndDrop(table, { "https://example.com/Projects" }));
    // Asked directly, because the drag helper has no way of sending a drag without data.
    EXPECT_EQ(pane->validateDrop(nullptr), Qt::IgnoreAction);
    // A path given as plain text is not a dropped file, even when the folder exists; only URLs
    // count.
    std::unique_ptr<QMimeData> text(new QMimeData);
    text->setText(projects);
    EXPECT_EQ(pane->validateDrop(text.get()), Qt::IgnoreAction);

    // A file is remembered too, under its lower-cased name.
    EXPECT_TRUE(dragAndDrop(table, { notes }));
    EXPECT_EQ(RememberedFolders().folderItems.value("notes.txt"), notes);

    // Looked up by name, since the file added above has shifted the rows.
    table->selectRow(table->rows().indexOf("projects"));
    pane->deleteAction();
    EXPECT_TRUE(dragAndDrop(table, { projects })) << "accepted again once removed";
    EXPECT_EQ(table->rows(), QStringList({ "notes.txt", "projects" }));
}

// ---- Ignore list
// ---------------------------------------------------------------------------------

class IgnoreListTest : public PreferencesWindowTest {
protected:
    // Stores the entries before opening the window, as the pane reads them when it is built. They
    // are stored out of order, "tmp" before "log", so that the tests can tell whether the list
    // sorts them.
    void SetUp() override
    {
        PreferencesWindowTest::SetUp();
        IgnoreItems({ QStringLiteral("/mnt/Backup/Cache"), QStringLiteral("/ModuleCache/") },
            { QStringLiteral("tmp"), QStringLiteral("log") })
            .save();
        pane = open(QStringLiteral("ignored"))->ignoreItemsVC();
        // Counts the sound for a refused entry instead of playing it.
        pane->beep = [this] { ++beeps; };
    }
    QStringList rows() const { return pane->ignoreTable->rows(); }

    // Belongs to the window and is valid until TearDown closes it.
    IgnoreItemsVC* pane = nullptr;
    int beeps = 0;
};

TEST_F(IgnoreListTest, ExtensionsThenFoldersEachInOrderShownShortenedEditedInFull)
{
    // The stored order; a volume's mount prefix left out of the shown text only.
    EXPECT_EQ(rows(), QStringList({ ".log", ".tmp", "Backup/Cache", "/ModuleCache/" }));
    // Row 2 comes after the two extensions. "/mnt/Backup/Cache" is shown there as "Backup/Cache",
    // while "/ModuleCache/" is not below a mount point and keeps its full text.
    const QModelIndex cache = pane->ignoreTable->model()->index(2, 0);
    EXPECT_EQ(cache.data(Qt::EditRole).toString(), "/mnt/Backup/Cache");
    EXPECT_EQ(cache.data(Qt::ToolTipRole).toString(), "/mnt/Backup/Cache");
}

TEST_F(IgnoreListTest, InPlaceEdits)
{
    struct Case {
        int row;
        QString typed;
        QStringList extensions; // stored afterwards
        QStringList folders;
        bool beeps;
    };
    const QStringList folders { "/mnt/Backup/Cache", "/ModuleCache/" };
    // Typed over "log", both ".txt" and "txt " are stored as "txt": a leading dot and a trailing
    // space are dropped. A space in front or inside, a second part as in "tar.gz", and nothing but
    // a dot are refused with a beep, and the old entry stays. A folder may contain spaces but may
    // not be emptied.
    const Case cases[] = {
        { 0, ".txt", { "tmp", "txt" }, folders, false },
        { 0, "txt ", { "tmp", "txt" }, folders, false },
        { 0, " .txt", { "log", "tmp" }, folders, true },
        { 0, "t xt", { "log", "tmp" }, folders, true },
        { 0, "tar.gz", { "log", "tmp" }, folders, true },
        { 0, "", { "log", "tmp" }, folders, true },
        { 0, ".", { "log", "tmp" }, folders, true },
        { 2, "/mnt/Backup/Old Cache", { "log", "tmp" },
            { "/mnt/Backup/Old Cache", "/ModuleCache/" }, false },
        { 3, "", { "log", "tmp" }, folders, true },
    };
    for (const Case& c : cases) {
        // Each case starts from the same entries, whatever the one before stored. The save goes
        // past the pane, so it has to be told to reload.
        IgnoreItems({ "/mnt/Backup/Cache", "/ModuleCache/" }, { "tmp", "log" }).save();
        pane->reload();
        beeps = 0;
        // The editor starts from the stored entry, not its shortened form.
        const QString storedEntry = IgnoreItems().rawItemsForDisplay().value(c.row);
        EXPECT_EQ(editRow(pane->ignoreTable, c.row, c.typed), storedEntry);
        // Read from the settings after the edit, so the check does not depend on what the pane
        // believes it stored.
        const IgnoreItems stored;
        EXPECT_EQ(stored.fileExtensions, c.extensions)
            << "row " << c.row << " typed " << c.typed.toStdString();
        EXPECT_EQ(stored.folders, c.folders)
            << "row " << c.row << " typed " << c.typed.toStdString();
        EXPECT_EQ(beeps, c.beeps ? 1 : 0) << "row " << c.row << " typed " << c.typed.toStdString();
        // Matters most for a refused edit: the text typed must not stay in the row when the stored
        // entry was kept.
        EXPECT_EQ(rows(), stored.itemsForDisplay()) << "the list shows what is stored";
    }
}

TEST_F(IgnoreListTest, ReturnOnAnUnchangedRowStoresNothing)
{
    const ino_t before = settingsFileIdentity();
    // One extension and one folder. Row 2 is the telling one, since its shown text is shorter than
    // its stored one, and taking the shown text as the edit's result would change the entry.
    for (int row : { 0, 2 }) {
        const QModelIndex index = pane->ignoreTable->model()->index(row, 0);
        pane->ignoreTable->setCurrentIndex(index);
        pane->ignoreTable->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(pane->ignoreTable->indexWidget(index));
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        finishEditing();
    }
    // The same file as before means that nothing was written, not even equal contents.
    EXPECT_EQ(settingsFileIdentity(), before);
    EXPECT_EQ(IgnoreItems().folders, QStringList({ "/mnt/Backup/Cache", "/ModuleCache/" }));
    EXPECT_EQ(beeps, 0);
}

TEST_F(IgnoreListTest, AddAndDropFoldersAndExtensions)
{
    const QString builds = makeFolder("builds");
    const QString cache = makeFolder("cache");
    const QString report = makeFile("report.pdf");
    const QString readme = makeFile("README");
    const QString log = makeFile("server.log");

    // The same folder twice in one answer must give a single entry.
    QList<QUrl> answer { QUrl::fromLocalFile(builds), QUrl::fromLocalFile(builds),
        QUrl::fromLocalFile(cache) };
    pane->openPanel = [&](QWidget*, const OpenPanelOptions&) { return answer; };
    pane->addFolderAction();
    EXPECT_EQ(IgnoreItems().folders,
        QStringList({ "/mnt/Backup/Cache", "/ModuleCache/", builds, cache }));
    // The extension action takes the ending of the chosen file, "pdf" from "report.pdf", and puts
    // it in its sorted place between "log" and "tmp".
    answer = { QUrl::fromLocalFile(report) };
    pane->addExtensionAction();
    EXPECT_EQ(IgnoreItems().fileExtensions, QStringList({ "log", "pdf", "tmp" }));
    // A file without an extension has nothing to offer, so the list stays as it is.
    answer = { QUrl::fromLocalFile(readme) };
    pane->addExtensionAction();
    EXPECT_EQ(IgnoreItems().fileExtensions, QStringList({ "log", "pdf", "tmp" }));

    PreferencesListTable* table = pane->ignoreTable;
    EXPECT_FALSE(dragAndDrop(table, { builds })) << "listed by its path";
    EXPECT_FALSE(dragAndDrop(table, { log })) << "extension listed";
    EXPECT_FALSE(dragAndDrop(table, { readme })) << "no extension: nothing to add";
    EXPECT_FALSE(dragAndDrop(table, { "https://example.com/a.zip" }));
    // Something new of each kind: a dropped folder goes to the folder list, while a dropped file
    // contributes its extension and not its path.
    const QString other = makeFolder("other");
    const QString archive = makeFile("old.zip");
    EXPECT_TRUE(dragAndDrop(table, { other }));
    EXPECT_TRUE(dragAndDrop(table, { archive }));
    const IgnoreItems stored;
    EXPECT_TRUE(stored.folders.contains(other));
    EXPECT_EQ(stored.fileExtensions, QStringList({ "log", "pdf", "tmp", "zip" }));
}

TEST_F(IgnoreListTest, DeleteRemovesTheSelectedEntryAndEqualOnes)
{
    // "log" is stored both as a folder and as an extension. The rows differ, ".log" at the top and
    // "log" at the bottom, but the stored texts are equal.
    IgnoreItems({ "log", "/ModuleCache/" }, { "tmp", "log" }).save();
    pane->reload();
    ASSERT_EQ(rows(), QStringList({ ".log", ".tmp", "/ModuleCache/", "log" }));
    // Removal without a selection comes first and has to leave all four rows.
    pane->ignoreTable->clearSelection();
    pane->deleteAction();
    EXPECT_EQ(rows().size(), 4);

    // Selecting ".log" alone takes the folder "log" along, because entries are removed by their
    // stored text: four rows become two.
    pane->ignoreTable->selectRow(0);
    QTest::mouseClick(pane->findChild<QPushButton*>("removeButton"), Qt::LeftButton);
    EXPECT_EQ(IgnoreItems().fileExtensions, QStringList({ "tmp" }));
    EXPECT_EQ(IgnoreItems().folders, QStringList({ "/ModuleCache/" }));
    EXPECT_EQ(rows(), QStringList({ ".tmp", "/ModuleCache/" }));
}

} // namespace

// Drives the real dialog, which the pane tests replace by a callback. It needs no settings and so
// no fixture. The inner views are looked up by the object names Qt's own file dialog gives them,
// so it works only with that dialog and not with a native one of the desktop.
TEST(OpenPanel, TheFolderDialogChoosesSeveralFoldersAtOnce)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* name : { "alpha", "beta", "gamma" })
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(name)));
    const std::unique_ptr<QFileDialog> dialog = makeOpenPanel(nullptr,
        { QStringLiteral("Remember Folders"), /*canChooseDirectories*/ true,
            /*allowsMultipleSelection*/ true });
    dialog->setDirectory(root.path());
    dialog->show();
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    // Finds a folder's index by its name, as the order of the rows is not relied upon. Rows are
    // counted below the view's root index, which is the folder shown; the model itself covers the
    // whole file system. An unknown name gives an invalid index.
    const auto row = [&](const QString& name) {
        QAbstractItemModel* model = list->model();
        for (int i = 0; i < model->rowCount(list->rootIndex()); ++i) {
            const QModelIndex index = model->index(i, 0, list->rootIndex());
            if (index.data().toString() == name)
                return index;
        }
        return QModelIndex();
    };
    // The file system model reads a folder in the background, so the rows appear some time after
    // show(). Clicking earlier would find no row to hit.
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(list->rootIndex()), 3, 5000);

    // As the user picks them: a click, then a click with Ctrl held.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
        list->visualRect(row(QStringLiteral("alpha"))).center());
    // Without Ctrl this click would replace the first choice. "beta" lies between the two and must
    // not be chosen with them.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
        list->visualRect(row(QStringLiteral("gamma"))).center());
    // As the dialog's Choose button does.
    static_cast<QDialog*>(dialog.get())->accept();
    QList<QUrl> chosen = chosenItems(*dialog);
    // The order in which the dialog reports its choice is not part of the test, so both sides are
    // compared sorted.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen,
        (QList<QUrl> { QUrl::fromLocalFile(root.filePath(QStringLiteral("alpha"))),
            QUrl::fromLocalFile(root.filePath(QStringLiteral("gamma"))) }));
    // The detail view chooses several as well.
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(details);
    // This mode is the one that lets Shift and Ctrl add to a selection; the dialog has two views,
    // and each has its own setting.
    EXPECT_EQ(details->selectionMode(), QAbstractItemView::ExtendedSelection);
}
