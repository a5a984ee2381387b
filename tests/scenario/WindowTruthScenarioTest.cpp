// What the window says after a search, in the real Trawler on an X server with a file manager on
// the bus whose front window's folder is the search location: the finished line counts the
// folders that could not be read, the area shown matches the count, the location menu gives the
// keyboard back and keeps a chosen folder, and a card passes shortcuts on to the menus.
#include "ScenarioDesktop.h"
#include "ScenarioFileManager.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace scenario;

namespace {

const QString projectsItem = QStringLiteral("in \u201CProjects\u201D");

// Folders nobody may list while the object lives (then listable again, so they can be removed).
class LockedFolders {
public:
    explicit LockedFolders(QStringList folders)
        : folders(std::move(folders))
    {
        for (const QString& folder : this->folders)
            locked = ::chmod(QFile::encodeName(folder).constData(), 0) == 0 && locked;
    }
    ~LockedFolders()
    {
        for (const QString& folder : folders)
            ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    LockedFolders(const LockedFolders&) = delete;
    LockedFolders& operator=(const LockedFolders&) = delete;

    const QStringList folders;
    bool locked = true;
};

class WindowTruthScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "the scenarios run on a session bus of their own (dbus-run-session)";
        ASSERT_TRUE(session.prepare());
        ASSERT_TRUE(fileManager.start());
        fileManager.showFolders({ session.folder });
    }
    void TearDown() override
    {
        if (trawler && HasFailure()) {
            trawler->readOutput();
            ADD_FAILURE() << "last state seen:\n" << qPrintable(trawler->describe());
        }
    }

    // Trawler on the folder of the file manager's window, chosen in the location menu.
    void startTrawler(bool readsEverything = true)
    {
        ASSERT_TRUE(session.writeSettings(
            { { QStringLiteral("lastSearchlocationPopupSelectedItemName"), projectsItem },
                { QStringLiteral("lastSearchlocationPopupSelectedItemNameWasFinderSelection"),
                    true } }));
        desktop.emplace(session.environment());
        ASSERT_TRUE(desktop->isRunning()) << desktop->whyNotRunning();
        trawler.emplace(session, *desktop);
        trawler->readsEverything = readsEverything;
        ASSERT_TRUE(trawler->start());
        ASSERT_TRUE(trawler->waitUntilReady()) << qPrintable(trawler->describe());
        ASSERT_TRUE(trawler->waitFor([](const State& state) {
            return Trawler::queryWindow(state)[QStringLiteral("location")] == projectsItem;
        })) << "the file manager's folder is the location";
    }

    // Selects the query field's text, types the new one and presses Return.
    bool search(const QString& text)
    {
        return desktop->key(XK_a, { XK_Control_L }) && desktop->type(text)
            && desktop->key(XK_Return);
    }

    // The search has ended: no search waits and the line says no "Searching...".
    bool waitUntilIdle()
    {
        return trawler->waitFor(
            [](const State& state) { return Trawler::isIdle(Trawler::queryWindow(state)); });
    }

    Session session;
    FileManager fileManager;
    std::optional<Desktop> desktop;
    std::optional<Trawler> trawler;
};

TEST_F(WindowTruthScenario, AnEndedSearchCountsTheFoldersItCouldNotRead)
{
    ASSERT_TRUE(session.makeFiles({ QStringLiteral("report-2023.txt"),
        QStringLiteral("report-draft.md"), QStringLiteral("reports/"),
        QStringLiteral("locked/report-secret.txt"), QStringLiteral(".cache/locked/report.txt") }));
    const QString locked = session.folder + QStringLiteral("/locked");
    const LockedFolders folders({ locked, session.folder + QStringLiteral("/.cache/locked") });
    ASSERT_TRUE(folders.locked);
    if (!Trawler::cannotList(locked))
        GTEST_SKIP() << "this machine lets every process read every folder";
    ASSERT_NO_FATAL_FAILURE(startTrawler(false));

    ASSERT_TRUE(search(QStringLiteral("report")));
    // The first line that no longer says "Searching..." is the final one: the unreadable
    // folder came before the end. The one inside a hidden folder, whose items are not shown
    // anyway, is no error.
    ASSERT_TRUE(waitUntilIdle());
    const QJsonObject window = Trawler::queryWindow(trawler->last);
    EXPECT_EQ(window[QStringLiteral("progress")].toString(),
        QStringLiteral("3 items found \u2014 1 folder could not be read"));
    const QJsonObject error = window[QStringLiteral("progressError")].toObject();
    EXPECT_TRUE(error[QStringLiteral("shown")].toBool());
    EXPECT_TRUE(error[QStringLiteral("toolTip")].toString().contains(locked));
    EXPECT_FALSE(error[QStringLiteral("toolTip")].toString().contains(QStringLiteral(".cache")));
}

TEST_F(WindowTruthScenario, TheCardOfASingleResultStaysWhereItAppeared)
{
    ASSERT_TRUE(session.makeFiles({ QStringLiteral("budget.ods"), QStringLiteral("locked/") }));
    const LockedFolders folders({ session.folder + QStringLiteral("/locked") });
    ASSERT_TRUE(folders.locked);
    ASSERT_NO_FATAL_FAILURE(startTrawler(false));

    ASSERT_TRUE(search(QStringLiteral("budget")));
    // Every state from the card's first appearance to the end of the search, as the user sees
    // it: the card does not move when the line below reports the folder it could not read.
    QList<QRect> places;
    ASSERT_TRUE(trawler->waitFor([&](const State& state) {
        const QJsonObject window = Trawler::queryWindow(state);
        const QJsonArray cards = window[QStringLiteral("cards")][QStringLiteral("cards")].toArray();
        if (cards.size() == 1 && cards[0][QStringLiteral("shown")].toBool()) {
            const QRect place = rectOf(cards[0][QStringLiteral("rect")]);
            if (places.isEmpty() || places.last() != place)
                places.append(place);
        }
        return Trawler::isIdle(window) && !places.isEmpty();
    }));
    EXPECT_EQ(places.size(), 1) << "the card moved";
    if (Trawler::cannotList(folders.folders.first())) {
        EXPECT_TRUE(Trawler::queryWindow(
            trawler->last)[QStringLiteral("progressError")][QStringLiteral("shown")]
                        .toBool());
    }
}

TEST_F(WindowTruthScenario, TheAreaShownMatchesTheCountAfterEverySearch)
{
    ASSERT_TRUE(session.makeFiles({ QStringLiteral("trashtestZ.txt"),
        QStringLiteral("trashtest-a.txt"), QStringLiteral("trashtest-b.txt") }));
    ASSERT_NO_FATAL_FAILURE(startTrawler());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // One result: its card. The results cache keeps it for the next search, which then
        // brings it first and the other two a moment later.
        ASSERT_TRUE(search(QStringLiteral("trashtestZ")));
        ASSERT_TRUE(trawler->waitFor([](const State& state) {
            const QJsonObject window = Trawler::queryWindow(state);
            return Trawler::isIdle(window)
                && window[QStringLiteral("progress")] == QStringLiteral("1 item found");
        }));
        EXPECT_EQ(
            Trawler::queryWindow(trawler->last)[QStringLiteral("area")], QStringLiteral("cards"));

        ASSERT_TRUE(desktop->key(XK_Escape));
        ASSERT_TRUE(search(QStringLiteral("trashtest")));
        // The list takes its rows on a queue of its own: they may follow the count a moment
        // later.
        ASSERT_TRUE(trawler->waitFor([](const State& state) {
            const QJsonObject window = Trawler::queryWindow(state);
            return Trawler::isIdle(window)
                && window[QStringLiteral("progress")] == QStringLiteral("3 items found")
                && rowNames(window).size() == 3;
        }));
        EXPECT_EQ(
            Trawler::queryWindow(trawler->last)[QStringLiteral("area")], QStringLiteral("list"));
    }
}

TEST_F(WindowTruthScenario, TheLocationMenuGivesTheKeyboardBackAndTypingChoosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(startTrawler());
    const QJsonObject before = Trawler::queryWindow(trawler->last);
    desktop->click(rectOf(before[QStringLiteral("locationRect")]).center());
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        return Trawler::queryWindow(state)[QStringLiteral("locationMenuOpen")].toBool();
    }));
    ASSERT_TRUE(desktop->key(XK_Escape));
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        const QJsonObject window = Trawler::queryWindow(state);
        return !window[QStringLiteral("locationMenuOpen")].toBool()
            && window[QStringLiteral("query")][QStringLiteral("hasFocus")].toBool();
    }));

    // "s" is the first letter of the switch's title.
    ASSERT_TRUE(desktop->type(QStringLiteral("sea")));
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        return Trawler::queryWindow(state)[QStringLiteral("query")][QStringLiteral("text")]
            == QStringLiteral("sea");
    }));
    const QJsonObject after = Trawler::queryWindow(trawler->last);
    EXPECT_FALSE(after[QStringLiteral("systemItemsShown")].toBool());
    EXPECT_EQ(after[QStringLiteral("location")], projectsItem);
}

TEST_F(WindowTruthScenario, AFolderChosenFromTheFileManagerStaysChosenWhenItShowsAnother)
{
    const QString music = session.home + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(music));
    ASSERT_NO_FATAL_FAILURE(startTrawler());

    // Another window of the file manager comes to the front.
    fileManager.showFolders({ session.folder, music });
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        return Trawler::queryWindow(state)[QStringLiteral("locationItems")].toArray().contains(
            QStringLiteral("in \u201CMusic\u201D"));
    }));
    EXPECT_EQ(Trawler::queryWindow(trawler->last)[QStringLiteral("location")], projectsItem);

    // And closes: the folder is still the location.
    fileManager.showFolders({});
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        return !Trawler::queryWindow(state)[QStringLiteral("locationItems")].toArray().contains(
            QStringLiteral("in \u201CMusic\u201D"));
    }));
    EXPECT_EQ(Trawler::queryWindow(trawler->last)[QStringLiteral("location")], projectsItem);
}

TEST_F(WindowTruthScenario, AltReturnOnASelectedCardShowsItsProperties)
{
    ASSERT_TRUE(session.makeFiles({ QStringLiteral("budget.ods") }));
    ASSERT_NO_FATAL_FAILURE(startTrawler());
    ASSERT_TRUE(search(QStringLiteral("budget")));
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        const QJsonObject window = Trawler::queryWindow(state);
        const QJsonArray cards = window[QStringLiteral("cards")][QStringLiteral("cards")].toArray();
        return Trawler::isIdle(window) && window[QStringLiteral("area")] == QStringLiteral("cards")
            && cards.size() == 1 && cards[0][QStringLiteral("shown")].toBool();
    }));
    const QRect card = rectOf(Trawler::queryWindow(trawler->last)[QStringLiteral(
        "cards")][QStringLiteral("cards")][0][QStringLiteral("rect")]);
    desktop->click(card.center());
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        return Trawler::queryWindow(
            state)[QStringLiteral("cards")][QStringLiteral("cards")][0][QStringLiteral("selected")]
            .toBool();
    }));

    ASSERT_TRUE(desktop->key(XK_Return, { XK_Alt_L }));
    const QString uri
        = QUrl::fromLocalFile(session.folder + QStringLiteral("/budget.ods")).toString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileManager.propertiesShown().contains(uri); }, 10000))
        << qPrintable(fileManager.propertiesShown().join(QLatin1Char(' ')));
}

} // namespace
