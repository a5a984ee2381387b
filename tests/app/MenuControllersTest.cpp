// The History, Scripts and Share menus of the query windows.
#include "Dragnet/app/HistoryMenuController.h"
#include "Dragnet/app/ScriptingMenuController.h"
#include "Dragnet/app/SharingMenuController.h"
#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/store/History.h"
#include "FakeDesktopServices.h"
#include "Platform/Services.h"
#include "Platform/desktop/SharingServices.h"
#include "Platform/desktop/TerminalLauncher.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/UserDefaults.h"
#include "QtPrinters.h"
#include "QueryWindowHarness.h"
#include "RecordingContentController.h"
#include "Toolbelt/FileManager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace trawler;
using testsupport::RecordingContentController;

namespace {

// Texts of the items from index from onwards, so a test can skip a menu's fixed items. A separator
// has an empty text and shows up as an empty string.
QStringList titles(const QMenu& menu, int from)
{
    QStringList result;
    const auto actions = menu.actions();
    for (qsizetype i = from; i < actions.size(); ++i)
        result.append(actions[i]->text());
    return result;
}

// The path goes through UTF-8 text, so this suits only names that are valid text. A name of other
// bytes needs a node built directly from a std::string.
std::shared_ptr<UINode> row(const QString& path)
{
    return std::make_shared<UINode>(QStringList(), path.toStdString(), true, 1, 0, 0);
}

// The permissions are set outright rather than added to, so a file written with executable false
// loses an execute bit it had before. The file is closed first because its content must be on disk
// before another process reads it, and Linux refuses to execute a file still open for writing.
bool writeFile(const QString& path, const QByteArray& contents, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) < 0)
        return false;
    file.close();
    auto permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    return QFile::setPermissions(path, permissions);
}

// ---- History ----

class HistoryMenuTest : public ::testing::Test {
protected:
    // The preference and the stored queries outlive a single test, so each one starts from an
    // empty history with the preference off. The menu gets its two fixed items before the
    // controller takes it over, which puts the first query at index 2.
    void SetUp() override
    {
        setHistoryEnabled(true);
        History::clear();
        setHistoryEnabled(false);
        menu.addAction(QStringLiteral("Clear History"));
        menu.addSeparator();
        controller.awakeFromNib();
        controller.addHistoryMenu(&menu);
    }

    // Changes the stored preference only. A test that depends on the preferences-changed
    // notification posts it itself.
    static void setHistoryEnabled(bool on)
    {
        platform::UserDefaults::standard()->setBool(on, History::historyEnabledKey);
    }
    // Qt emits this signal just before a menu pops up, so the controller updates the items without
    // a menu on the screen.
    void open() { Q_EMIT menu.aboutToShow(); }

    // Declared before the controller and so destroyed after it: the controller never outlives the
    // menu it was given.
    QMenu menu;
    HistoryMenuController controller;
};

TEST_F(HistoryMenuTest, HistoryOffShowsTheDisabledHint)
{
    open();
    EXPECT_EQ(titles(menu, 0),
        (QStringList {
            QStringLiteral("Clear History"), QString(), HistoryMenuController::disabledHint }));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_FALSE(menu.actions()[2]->isEnabled());
}

TEST_F(HistoryMenuTest, HistoryOnListsTheQueriesNewestFirstExactlyAsStored)
{
    setHistoryEnabled(true);
    History::addQuery(QStringLiteral("report : modified last week"));
    History::addQuery(QStringLiteral("\"Q&A\" notes"));
    open();
    // Two fixed items and two queries. Index 2 is the query added last, index 3 the one before it.
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[0]->isEnabled());
    EXPECT_EQ(menu.actions()[2]->data().toString(), QStringLiteral("\"Q&A\" notes"));
    // "&" is shown, not taken as a mnemonic.
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("\"Q&&A\" notes"));
    EXPECT_EQ(menu.actions()[3]->data().toString(), QStringLiteral("report : modified last week"));
    EXPECT_TRUE(menu.actions()[3]->isEnabled());

    // Clear History leaves the fixed items only.
    menu.actions()[0]->trigger();
    EXPECT_EQ(menu.actions().size(), HistoryMenuController::fixedItemCount);
    EXPECT_TRUE(History::queries().isEmpty());
}

TEST_F(HistoryMenuTest, ALongQueryIsShortenedInTheMiddleWithTheWholeQueryAsToolTip)
{
    setHistoryEnabled(true);
    // 28 characters, 300 times x, then 30 characters: 358 in all, so the cut has to fall within
    // the run of x.
    const QString longQuery = QStringLiteral("report : modified last week ")
        + QString(300, QLatin1Char('x')) + QStringLiteral(" & projects : larger than 1 MB");
    // The boundary case: a query of just the permitted length is shown whole, with no ellipsis.
    const QString exactly = QString(HistoryMenuController::longestTitle, QLatin1Char('y'));
    History::addQuery(longQuery);
    History::addQuery(exactly);
    open();
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.toolTipsVisible());

    EXPECT_EQ(menu.actions()[2]->text(), exactly);
    // QAction falls back to the item's text when no tool tip was set, so both an empty tool tip
    // and the text itself mean that nothing was added.
    EXPECT_TRUE(menu.actions()[2]->toolTip().isEmpty() || menu.actions()[2]->toolTip() == exactly);

    QAction* shortened = menu.actions()[3];
    // As shown: "&&" is one "&".
    const QString title = shortened->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    // The length limit applies to the title as the user sees it, so the doubled ampersand has to
    // be undone before counting. With a single ellipsis the expected ends add up to 60: 29
    // characters in front (the first 28 and one x), the ellipsis, and 30 behind.
    EXPECT_EQ(title.size(), HistoryMenuController::longestTitle);
    EXPECT_TRUE(title.startsWith(QStringLiteral("report : modified last week x\u2026")))
        << title.toStdString();
    EXPECT_TRUE(title.endsWith(QStringLiteral("\u2026 & projects : larger than 1 MB")))
        << title.toStdString();
    EXPECT_EQ(shortened->toolTip(), longQuery);
    EXPECT_EQ(shortened->data().toString(), longQuery) << "the whole query runs";
    // As wide as its title, far less than a screen.
    EXPECT_LT(menu.sizeHint().width(), 700);

    // A character outside the basic plane is never cut in two.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x81");
    // Each of these characters takes two UTF-16 units, so 40 of them make 80. Cutting after 29
    // units, as in the title above, would split the fifteenth pair.
    QString pairs;
    for (int i = 0; i < 40; ++i)
        pairs += emoji;
    const QString cut = HistoryMenuController::shownTitle(pairs);
    // At most, not exactly: keeping a pair whole can leave the title a unit short of the limit.
    EXPECT_LE(cut.size(), HistoryMenuController::longestTitle);
    // Every high surrogate must be followed by a low one and every low one preceded by a high one,
    // which also catches half a pair on either side of the ellipsis.
    for (qsizetype i = 0; i < cut.size(); ++i) {
        if (cut[i].isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < cut.size() && cut[i + 1].isLowSurrogate()) << i;
        }
        if (cut[i].isLowSurrogate()) {
            EXPECT_TRUE(i > 0 && cut[i - 1].isHighSurrogate()) << i;
        }
    }
}

TEST_F(HistoryMenuTest, AStoredHistoryLongerThanTheCapShowsItsNewestEntriesOnly)
{
    setHistoryEnabled(true);
    // Written to the defaults directly, one entry more than the cap, with the newest at the end.
    // As this goes around addQuery, the change notification has to be posted by hand.
    QVariantList stored;
    for (int i = 1; i <= History::maxHistoryItems + 1; ++i)
        stored.push_back(QVariantMap {
            { "queryString", QStringLiteral("query %1").arg(i) }, { "performedDate", double(i) } });
    platform::UserDefaults::standard()->setObject(stored, History::historyKey);
    platform::NotificationCenter::defaultCenter().post(History::HistoryChanged);
    const QStringList shown = titles(menu, HistoryMenuController::fixedItemCount);
    ASSERT_EQ(shown.size(), History::maxHistoryItems);
    // The numbers run from 1 to 26 with a cap of 25, so 26 comes first, 2 comes last and only
    // query 1 is dropped.
    EXPECT_EQ(shown.first(), QStringLiteral("query 26"));
    EXPECT_EQ(shown.last(), QStringLiteral("query 2"));
}

TEST_F(HistoryMenuTest, PreferencesChangedWhileOffEmptiesTheStoredHistory)
{
    setHistoryEnabled(true);
    History::addQuery(QStringLiteral("kept while on"));
    // Turning the preference off does not by itself remove what is stored; the notification that
    // follows makes that happen.
    setHistoryEnabled(false);
    platform::NotificationCenter::defaultCenter().post(
        PreferencesKeys::PreferencesDidChangeNotification);
    EXPECT_TRUE(History::queries().isEmpty());
    // The menu was not opened here, so the hint shows that the notification also rebuilt the
    // items.
    EXPECT_EQ(titles(menu, 2), QStringList { HistoryMenuController::disabledHint });

    // Switching on does not rebuild at once, but the first item is enabled at the next opening.
    setHistoryEnabled(true);
    open();
    EXPECT_TRUE(menu.actions()[0]->isEnabled());
    EXPECT_EQ(titles(menu, 2), QStringList { HistoryMenuController::disabledHint });
}

TEST_F(HistoryMenuTest, AChosenQueryRunsInTheKeyQueryWindowOnly)
{
    testsupport::QueryWindowHarness harness;
    QueryWindowController* window = harness.openWindow();
    setHistoryEnabled(true);
    History::addQuery(QStringLiteral("holiday : is image"));
    // No opening is needed first: the menu has already been rebuilt when addQuery returns. The
    // action stays valid for both triggers below because the history does not change in between.
    QAction* item = menu.actions()[2];

    // The key window is not a query window (the preference window, say): nothing happens.
    QWidget preferences;
    // Replacing this function decides which window counts as the key one, so the test does not
    // depend on real keyboard focus.
    controller.keyWindow = [&] { return &preferences; };
    item->trigger();
    QLineEdit* field
        = testsupport::QueryWindowHarness::content(window)->parts().queryTextFieldsVC->searchInput;
    EXPECT_TRUE(field->text().isEmpty());

    controller.keyWindow = [&] { return window->window(); };
    item->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("holiday : is image"));
    window->window()->close();
    harness.settle();
}

// ---- Scripts ----

// A terminal that runs its command at once, without a window: drops "-e" and execs the rest.
const QByteArray fakeTerminal = "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\" </dev/null\n";

class RecordingTerminal final : public platform::TerminalLauncher {
public:
    bool runInTerminal(
        const QByteArray& program, const QList<QByteArray>& arguments, QString& error) override
    {
        // Each run becomes one list: the program first, then its arguments. Decoding the bytes
        // lets tests compare them with ordinary strings, which suits only names that survive
        // decoding.
        QStringList run { QFile::decodeName(program) };
        for (const QByteArray& argument : arguments)
            run.append(QFile::decodeName(argument));
        runs.append(run);
        if (!answer)
            error = QStringLiteral("no terminal");
        return answer;
    }
    QList<QStringList> runs;
    bool answer = true;
};

class ScriptsMenuTest : public ::testing::Test {
protected:
    // The scripts folder is shared between tests and is emptied first. The menu gets three fixed
    // items, a disabled hint, the folder item and a separator, so the first script sits at index
    // 3. The replaced services keep tests from starting a terminal or another application, unless
    // a test puts a launcher of its own on top.
    void SetUp() override
    {
        folder = QString::fromStdString(*toolbelt::FileManager::applicationScriptsDirectory());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        platform::Services replacement;
        replacement.terminalLauncher = terminal;
        replacement.desktopServices = desktop;
        services = std::make_unique<platform::ScopedServices>(std::move(replacement));
        menu.addAction(QStringLiteral("hint"))->setEnabled(false);
        menu.addAction(QStringLiteral("Open Scripts Folder"));
        menu.addSeparator();
        controller.menu = &menu;
        controller.delegate.reset(&content);
        // Alerts are collected instead of shown, as a dialog would block the test. The bar
        // separates the message from the informative text, so a test can check where the second
        // part begins.
        controller.showAlert = [this](const QString& message, const QString& informative) {
            alerts.append(message + QLatin1Char('|') + informative);
        };
        controller.becomeDelegateOf(&menu);
    }

    // Creates a file in the scripts folder and returns its path. The menu does not change until it
    // is built again.
    QString script(
        const QString& name, bool executable = true, const QByteArray& body = "#!/bin/sh\nexit 0\n")
    {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(path, body, executable));
        return path;
    }

    QString folder;
    std::shared_ptr<RecordingTerminal> terminal = std::make_shared<RecordingTerminal>();
    std::shared_ptr<testsupport::FakeDesktopServices> desktop
        = std::make_shared<testsupport::FakeDesktopServices>();
    std::unique_ptr<platform::ScopedServices> services;
    QMenu menu;
    // Declared before the controller, which is therefore destroyed first and never holds a
    // delegate that is already gone.
    RecordingContentController content;
    ScriptingMenuController controller;
    QStringList alerts;
};

TEST_F(ScriptsMenuTest, ListsTheScriptsInNameOrderWithTheirExtensionsOff)
{
    // Extensions are matched with their case, so run.Shell and Tool.APP are not listed, and
    // neither are the hidden file and notes.txt.
    for (const char* name :
        { "file2.shell", "Banana.desktop", ".hidden.shell", "Tool.APP", "run.Shell",
            "backup.tar.shell", "notes.txt", "apple.shell", "file10.shell", "tool.sh" })
        script(QString::fromUtf8(name));
    QDir().mkpath(folder + QStringLiteral("/folder.shell.d"));
    controller.buildMenu();
    // Order ignores case, which puts Banana after backup.tar, and digits are compared as
    // characters, so file10 precedes file2. Only the last extension is taken off: backup.tar.shell
    // becomes backup.tar.
    EXPECT_EQ(titles(menu, ScriptingMenuController::defaultItemCount),
        (QStringList { "apple", "backup.tar", "Banana", "file10", "file2", "tool" }));

    // Rebuilt on activation: a script added meanwhile shows up, none twice.
    script(QStringLiteral("zebra.sh"));
    platform::NotificationCenter::defaultCenter().post(
        ApplicationNotifications::ApplicationDidBecomeActiveNotification);
    // The six from before and the new one; items appended without removing the old ones would give
    // thirteen.
    EXPECT_EQ(titles(menu, ScriptingMenuController::defaultItemCount).size(), 7);
    EXPECT_EQ(menu.actions().constLast()->text(), QStringLiteral("zebra"));
}

TEST_F(ScriptsMenuTest, ScriptItemsNeedSomethingToActOnTheFolderItemDoesNot)
{
    script(QStringLiteral("one.sh"));
    controller.buildMenu();
    // With no relevant rows, opening the menu must disable the script at index 3 but leave the
    // folder item at index 1 usable.
    Q_EMIT menu.aboutToShow();
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
    EXPECT_FALSE(menu.actions()[3]->isEnabled());
    EXPECT_FALSE(menu.actions()[0]->isEnabled()) << "the hint stays as it is";

    // The rows are asked for again at each opening, so changing them is enough, without building
    // the menu again.
    content.relevant = { row(QStringLiteral("/tmp/a")) };
    Q_EMIT menu.aboutToShow();
    EXPECT_TRUE(menu.actions()[3]->isEnabled());

    menu.actions()[1]->trigger();
    EXPECT_EQ(desktop->openedUrls, QList<QUrl> { QUrl::fromLocalFile(folder) });
}

TEST_F(ScriptsMenuTest, AScriptRunsOncePerRowWithThePathAsItsOneArgument)
{
    const QString path = script(QStringLiteral("show.sh"));
    // Not executable on purpose: an application entry is handed to the desktop services, so it
    // needs no execute permission, unlike a script.
    const QString application = script(QStringLiteral("Viewer.desktop"), false);
    controller.buildMenu();
    content.relevant = { row(QStringLiteral("/data/a b.txt")), row(QStringLiteral("/data/c")),
        row(QStringLiteral("/data/it's")) };
    menu.actions()[3]->trigger();
    // Three rows give three separate runs. The space and the apostrophe arrive unquoted, since the
    // launcher takes a list of arguments and not a command line.
    EXPECT_EQ(terminal->runs,
        (QList<QStringList> {
            { path, "/data/a b.txt" }, { path, "/data/c" }, { path, "/data/it's" } }));

    // An application is asked to open each row.
    menu.actions()[4]->trigger();
    ASSERT_EQ(desktop->openedWithApplication.size(), 3);
    EXPECT_EQ(desktop->openedWithApplication[0], (QStringList { application, "/data/a b.txt" }));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ScriptsMenuTest, ANonExecutableScriptIsNotRunAndTheHintQuotesItsPath)
{
    const QString path = script(QStringLiteral("it's mine.sh"), false);
    controller.buildMenu();
    content.relevant = { row(QStringLiteral("/a")), row(QStringLiteral("/b")) };
    menu.actions()[3]->trigger();
    EXPECT_TRUE(terminal->runs.isEmpty());
    ASSERT_EQ(alerts.size(), 2) << "one alert per row";
    // Inside single quotes a shell knows no escape, so each apostrophe closes the quotes, adds an
    // escaped one and opens them again: it's mine.sh becomes 'it'\''s mine.sh' in the hint. The
    // user can then paste the command as it stands.
    QString quoted = path;
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    EXPECT_TRUE(
        alerts[0].endsWith(QStringLiteral("|Add executable permissions to the script.\nchmod +x '")
            + quoted + QStringLiteral("'")))
        << alerts[0].toStdString();
}

TEST_F(ScriptsMenuTest, ATerminalThatCannotStartIsReported)
{
    script(QStringLiteral("one.sh"));
    controller.buildMenu();
    content.relevant = { row(QStringLiteral("/a")) };
    // Set on top of the fixture's services and in force until the end of the test. The launcher
    // gets a single candidate that does not exist, so the start must fail and the alert must name
    // it.
    platform::Services replacement;
    replacement.terminalLauncher = std::make_shared<platform::SystemTerminalLauncher>(
        QStringList { QStringLiteral("no-such-terminal-here") });
    platform::ScopedServices noTerminal(std::move(replacement));
    menu.actions()[3]->trigger();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("no-such-terminal-here")))
        << alerts[0].toStdString();
}

// Through the real launcher and a stand-in terminal: the path reaches the script as one
// argument, unchanged, and nothing in it is run.
TEST_F(ScriptsMenuTest, ThePathReachesTheScriptUnchanged)
{
    QTemporaryDir work;
    const QString output = work.path() + QStringLiteral("/argument");
    const QString terminalPath = work.path() + QStringLiteral("/terminal");
    ASSERT_TRUE(writeFile(terminalPath, fakeTerminal, true));
    // The script writes the number of its arguments and the first of them. It writes to a .part
    // file and renames it at the end, so output appears only when complete and the wait below
    // cannot read half of it.
    script(QStringLiteral("record.sh"), true,
        "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + output.toUtf8() + ".part' && mv '"
            + output.toUtf8() + ".part' '" + output.toUtf8() + "'\n");
    controller.buildMenu();
    // Holds quotes, both forms of command substitution, a backslash, a semicolon and a wildcard.
    // If any step passed the path through a shell as text, the argument would change or a pwned
    // file would be created.
    const QString tricky
        = work.path() + QStringLiteral("/it's \"a\" $(touch pwned) `touch pwned2` \\n; *.txt");
    content.relevant = { row(tricky) };
    platform::Services replacement;
    replacement.terminalLauncher
        = std::make_shared<platform::SystemTerminalLauncher>(QStringList { terminalPath });
    platform::ScopedServices realLauncher(std::move(replacement));

    menu.actions()[3]->trigger();
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(QString()).toStdString();
    // The menu action does not wait for the script to finish, so the result is polled for up to
    // five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 5000);
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The leading 1 matters as much as the text: it shows that the space in the path did not split
    // it into several arguments.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("1|") + tricky);
    // The terminal runs in the home folder.
    EXPECT_FALSE(QFile::exists(QDir::homePath() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(QDir::homePath() + QStringLiteral("/pwned2")));
}

// A name that is not UTF-8 cannot pass through text: the script gets the file system's bytes.
TEST_F(ScriptsMenuTest, APathThatIsNotUtf8ReachesTheScriptAsItsBytes)
{
    QTemporaryDir work;
    const QString output = work.path() + QStringLiteral("/argument");
    const QString terminalPath = work.path() + QStringLiteral("/terminal");
    ASSERT_TRUE(writeFile(terminalPath, fakeTerminal, true));
    script(QStringLiteral("record.sh"), true,
        "#!/bin/sh\nprintf '%s' \"$1\" > '" + output.toUtf8() + ".part' && mv '" + output.toUtf8()
            + ".part' '" + output.toUtf8() + "'\n");
    controller.buildMenu();
    const std::string name = work.path().toStdString() + "/caf\xe9.txt"; // Latin-1, not UTF-8
    // Built directly, not with row(), because a conversion to QString would replace the invalid
    // byte and the name would no longer be that of the file.
    content.relevant = { std::make_shared<UINode>(QStringList(), name, true, 0, 0, 0) };
    platform::Services replacement;
    replacement.terminalLauncher
        = std::make_shared<platform::SystemTerminalLauncher>(QStringList { terminalPath });
    platform::ScopedServices realLauncher(std::move(replacement));

    menu.actions()[3]->trigger();
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(QString()).toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 5000);
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as bytes for the same reason: decoding both sides could make two different names
    // look equal.
    EXPECT_EQ(file.readAll().toStdString(), name);
}

TEST_F(ScriptsMenuTest, TheExamplesAreCopiedOnceAndNeverReplaced)
{
    controller.createExamples();
    const QStringList examples
        = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(examples.isEmpty());
    for (const QString& name : examples)
        EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + name).isExecutable())
            << name.toStdString();

    // An edited example stays; a deleted one comes back.
    const QString edited = folder + QLatin1Char('/') + examples[0];
    ASSERT_TRUE(writeFile(edited, "#!/bin/sh\necho mine\n", true));
    const QString deleted = folder + QLatin1Char('/') + examples.constLast();
    QFile::remove(deleted);
    controller.createExamples();
    QFile file(edited);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("#!/bin/sh\necho mine\n"));
    EXPECT_TRUE(QFile::exists(deleted));
}

// ---- Share ----

class RecordingSharing final : public platform::SharingServices {
public:
    std::vector<platform::SharingService> sharingServicesForItems(const QList<QUrl>&) override
    {
        // An empty list stands for a machine with no way to share; the menu then takes its text
        // from whyNoService.
        if (unavailable)
            return {};
        return { { QStringLiteral("email"), QStringLiteral("Email"), QString() } };
    }
    QString whyNoService(const QList<QUrl>&) override
    {
        return QStringLiteral("No e-mail program (install xdg-utils)");
    }
    bool perform(
        const platform::SharingService& service, const QList<QUrl>& items, QString&) override
    {
        // Records the service and the first item only. value(0) yields an empty URL for an empty
        // list, where an index would be out of range.
        performed.append(service.identifier + QLatin1Char(' ') + items.value(0).toLocalFile());
        return true;
    }
    QStringList performed;
    bool unavailable = false;
};

TEST(ShareMenu, OffersTheFirstRelevantRowAndSharesTheOneChosenAtThatMoment)
{
    const auto sharing = std::make_shared<RecordingSharing>();
    platform::Services replacement;
    replacement.sharingServices = sharing;
    platform::ScopedServices services(std::move(replacement));
    QMenu selection;
    // A submenu made by addMenu has the outer menu as its parent, unlike the top-level menu
    // further down. The controller fills this one from its first position and keeps the first item
    // of the other.
    QMenu* share = selection.addMenu(QStringLiteral("Share"));
    RecordingContentController content;
    SharingMenuController controller;
    controller.delegate.reset(&content);
    controller.becomeDelegateOf(share);

    // Nothing selected: an empty submenu.
    Q_EMIT share->aboutToShow();
    EXPECT_TRUE(share->actions().isEmpty());

    content.relevant = { row(QStringLiteral("/a")), row(QStringLiteral("/b")) };
    // Opened twice in a row: each opening must replace the items of the one before.
    Q_EMIT share->aboutToShow();
    Q_EMIT share->aboutToShow();
    ASSERT_EQ(share->actions().size(), 1) << "openings never add up";
    EXPECT_EQ(share->actions()[0]->text(), QStringLiteral("Email"));

    // The rows change after the menu was filled for /a. The item has to ask for them when it is
    // triggered, so /c is shared and not the row seen at opening.
    content.relevant = { row(QStringLiteral("/c")) };
    share->actions()[0]->trigger();
    EXPECT_EQ(sharing->performed, QStringList { QStringLiteral("email /c") });

    // A top-level menu keeps its first item.
    QMenu topLevel;
    topLevel.addAction(QStringLiteral("Share"));
    controller.menuNeedsUpdate(&topLevel);
    controller.menuNeedsUpdate(&topLevel);
    EXPECT_EQ(
        titles(topLevel, 0), (QStringList { QStringLiteral("Share"), QStringLiteral("Email") }));

    // No way to share on this machine: the submenu says so, in an item that does nothing.
    sharing->unavailable = true;
    Q_EMIT share->aboutToShow();
    ASSERT_EQ(share->actions().size(), 1);
    EXPECT_EQ(share->actions()[0]->text(), QStringLiteral("No e-mail program (install xdg-utils)"));
    EXPECT_FALSE(share->actions()[0]->isEnabled());
    // Qt ignores a trigger on a disabled action, so the count stays at the one share made earlier.
    share->actions()[0]->trigger();
    EXPECT_EQ(sharing->performed.size(), 1);
    controller.menuNeedsUpdate(&topLevel);
    EXPECT_EQ(titles(topLevel, 0),
        (QStringList {
            QStringLiteral("Share"), QStringLiteral("No e-mail program (install xdg-utils)") }));
}

TEST(ShareMenu, EmailNeedsTheMailProgramAndAttachesEachFileAsItsOwnArgument)
{
    QTemporaryDir work;
    // The name contains an apostrophe, spaces and a command substitution, so passing it through a
    // shell would alter it.
    const QString file = work.path() + QStringLiteral("/it's a $(file).txt");
    ASSERT_TRUE(writeFile(file, "x", false));
    const QList<QUrl> items { QUrl::fromLocalFile(file) };

    // The path given here is that of the mail program. As nothing exists there, no service is
    // offered and the reason names the package to install.
    platform::SystemSharingServices none(work.path() + QStringLiteral("/no-xdg-email"));
    EXPECT_TRUE(none.sharingServicesForItems(items).empty());
    EXPECT_EQ(none.whyNoService(items), QStringLiteral("No e-mail program (install xdg-utils)"));

    const QString record = work.path() + QStringLiteral("/arguments");
    const QString mail = work.path() + QStringLiteral("/xdg-email");
    ASSERT_TRUE(writeFile(mail,
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + ".part' && mv '"
            + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n",
        true));
    platform::SystemSharingServices email(mail);
    const auto services = email.sharingServicesForItems(items);
    ASSERT_EQ(services.size(), 1u);
    // Folders are not mailed.
    EXPECT_TRUE(email.sharingServicesForItems({ QUrl::fromLocalFile(work.path()) }).empty());
    // The mail program exists this time, so the reason must speak of the items and not of a
    // missing program.
    EXPECT_EQ(email.whyNoService({ QUrl::fromLocalFile(work.path()) }),
        QStringLiteral("Only files can be shared"));
    QString error;
    ASSERT_TRUE(email.perform(services[0], items, error)) << error.toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);
    QFile arguments(record);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // The option and the path are two arguments, each on its own line, with the file name
    // unchanged.
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), QStringLiteral("--attach\n") + file + "\n");
}

} // namespace
