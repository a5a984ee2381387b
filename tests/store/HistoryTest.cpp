/*
 * Checks what the search history keeps, in which order it returns it and when it announces a
 * change. The fixture installs a fake clock and a defaults store in a temporary folder as the
 * platform services, and the static History calls work on those. Tests add through History and
 * read back through History::queries(), newest first, or from the stored array, oldest first. An
 * observer counts the HistoryChanged notifications in posted, which tests set back to 0 after
 * preparing entries.
 */
#include "Dragnet/store/History.h"

#include "FakeClock.h"
#include "Platform/Services.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>

using trawler::History;

namespace {

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_shared<platform::UserDefaults>(
            QStringLiteral("test.history"), false, folder.path());
        // Has to be on before anything is added: an absent setting reads as off, and then an
        // addition keeps nothing.
        defaults->setBool(true, QStringLiteral("historyEnabled"));
        platform::Services fakes;
        fakes.clock = clock;
        fakes.defaults = defaults;
        services = std::make_unique<platform::ScopedServices>(fakes);
        // The observer captures this while the notification center outlives the fixture, so
        // TearDown must remove it, or a later test's notification would reach a destroyed object.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            History::HistoryChanged, [this](const platform::Notification& note) {
                EXPECT_EQ(note.object, nullptr);
                ++posted;
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    }

    // The stored array as the user defaults file will read it back: oldest first.
    QStringList storedTexts()
    {
        QStringList texts;
        // A second store opened on the same name and folder, so the texts come from what was
        // written and not from values held by defaults.
        platform::UserDefaults reread(QStringLiteral("test.history"), true, folder.path());
        for (const QVariant& entry : reread.objectForKey(QStringLiteral("history")).toList())
            texts.push_back(entry.toMap().value(QStringLiteral("queryString")).toString());
        return texts;
    }

    void addNumbered(int from, int to)
    {
        // Both ends are included. The clock moves on after each addition, so the dates differ:
        // from 1, "query 1" gets 1000.5 and "query 2" gets 1001.5.
        for (int i = from; i <= to; ++i) {
            History::addQuery(QStringLiteral("query %1").arg(i));
            clock->advance(1);
        }
    }

    // Destroyed from the last to the first: the scoped services go before the clock and defaults
    // they refer to, and the folder is removed last.
    QTemporaryDir folder;
    std::shared_ptr<testsupport::FakeClock> clock
        = std::make_shared<testsupport::FakeClock>(1000.5);
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::ScopedServices> services;
    platform::NotificationCenter::Token token = 0;
    int posted = 0;
};

} // namespace

TEST_F(HistoryTest, StoresTrimmedTextWithTheTimeAndAnnouncesEveryWrite)
{
    History::addQuery(QStringLiteral("  \tholiday photos \n"));
    EXPECT_EQ(History::queries(), QStringList { "holiday photos" });
    const QVariantMap entry
        = defaults->objectForKey(QStringLiteral("history")).toList().at(0).toMap();
    // The text and the date, and nothing else.
    EXPECT_EQ(entry.size(), 2);
    EXPECT_DOUBLE_EQ(entry.value(QStringLiteral("performedDate")).toDouble(), 1000.5);
    EXPECT_EQ(posted, 1);

    History::addQuery(QStringLiteral(" \n\r\t "));
    EXPECT_EQ(posted, 1) << "an empty text reads, writes and posts nothing";
    History::addQuery(QStringLiteral("holiday photos"));
    EXPECT_EQ(posted, 2) << "posted also when nothing changed";
    EXPECT_EQ(History::queries().size(), 1);
}

TEST_F(HistoryTest, DisabledHistoryIsEmptiedByTheNextAddition)
{
    addNumbered(1, 10);
    defaults->setBool(false, QStringLiteral("historyEnabled"));
    posted = 0;
    History::addQuery(QStringLiteral("secret"));
    EXPECT_TRUE(History::queries().isEmpty());
    EXPECT_EQ(posted, 1);

    // The setting is removed rather than set to false, to test the default.
    defaults->removeObjectForKey(QStringLiteral("historyEnabled"));
    History::addQuery(QStringLiteral("still secret"));
    EXPECT_TRUE(History::queries().isEmpty()) << "an absent setting reads as off";
}

TEST_F(HistoryTest, KeepsTheLatestTwentyFiveNewestFirst)
{
    // One more than the cap of 25, so "query 1" drops out.
    addNumbered(1, 26);
    const QStringList stored = storedTexts();
    ASSERT_EQ(stored.size(), 25);
    EXPECT_EQ(stored.first(), "query 2");
    EXPECT_EQ(stored.last(), "query 26");
    const QStringList newestFirst = History::queries();
    EXPECT_EQ(newestFirst.first(), "query 26");
    EXPECT_EQ(newestFirst.last(), "query 2");
}

TEST_F(HistoryTest, ReaddingIntoAFullHistoryDropsTheOldestAndTheOldCopy)
{
    addNumbered(1, 25);
    History::addQuery(QStringLiteral("query 10"));
    const QStringList stored = storedTexts();
    // 24 and not 25, because the cap is applied before the old copy is removed: 25 entries and the
    // new one make 26, dropping "query 1" leaves 25, and dropping the earlier "query 10" leaves
    // 24. The other order would have kept "query 1".
    ASSERT_EQ(stored.size(), 24);
    EXPECT_FALSE(stored.contains("query 1"));
    EXPECT_EQ(stored.count("query 10"), 1);
    EXPECT_EQ(stored.last(), "query 10");
}

TEST_F(HistoryTest, CaseCountsButCanonicalEquivalenceDoesNot)
{
    History::addQuery(QStringLiteral("Report"));
    History::addQuery(QStringLiteral("report"));
    EXPECT_EQ(History::queries(), (QStringList { "report", "Report" }));

    // The same word in two encodings: é as one code point, then as e with a combining accent. They
    // count as one query, so the list grows to three entries and not four, and the spelling added
    // last is the one kept.
    History::addQuery(QString::fromUtf8("caf\xc3\xa9"));
    History::addQuery(QString::fromUtf8("cafe\xcc\x81"));
    EXPECT_EQ(History::queries(),
        (QStringList { QString::fromUtf8("cafe\xcc\x81"), "report", "Report" }));
}

TEST_F(HistoryTest, UnreadableStoredValuesAreSkippedOrReadAsEmpty)
{
    // A date that is not a number and a text that is not a string each cost only their own entry.
    // The next addition writes the list without them.
    defaults->setObject(
        QVariantList { QVariantMap { { "queryString", "good" }, { "performedDate", 5.0 } },
            QVariantMap { { "queryString", "bad" }, { "performedDate", "yesterday" } },
            QVariantMap { { "queryString", 12 }, { "performedDate", 6.0 } } },
        QStringLiteral("history"));
    EXPECT_EQ(History::queries(), QStringList { "good" });
    History::addQuery(QStringLiteral("next"));
    EXPECT_EQ(storedTexts(), (QStringList { "good", "next" }));

    defaults->setObject(QStringLiteral("not a list"), QStringLiteral("history"));
    EXPECT_TRUE(History::queries().isEmpty());
    History::addQuery(QStringLiteral("fresh"));
    EXPECT_EQ(storedTexts(), QStringList { "fresh" });

    // Stricter than for a bad field: one element that is not a dictionary makes the whole array
    // read as empty, the valid "a" included.
    defaults->setObject(
        QVariantList { QVariantMap { { "queryString", "a" }, { "performedDate", 1.0 } },
            QStringLiteral("stray") },
        QStringLiteral("history"));
    EXPECT_TRUE(History::queries().isEmpty()) << "not an array of dictionaries";
}

TEST_F(HistoryTest, ClearEmptiesAndAnnounces)
{
    addNumbered(1, 3);
    posted = 0;
    History::clear();
    EXPECT_TRUE(History::queries().isEmpty());
    EXPECT_TRUE(defaults->objectForKey(QStringLiteral("history")).toList().isEmpty());
    EXPECT_EQ(posted, 1);
}

TEST_F(HistoryTest, AStoredHistoryLongerThanTheCapReadsAsItsNewestEntries)
{
    // Written by hand or by another program: one entry more than an addition ever keeps, the
    // newest of them unreadable.
    QVariantList stored;
    for (int i = 1; i <= History::maxHistoryItems + 1; ++i)
        stored.push_back(QVariantMap {
            { "queryString", QStringLiteral("query %1").arg(i) }, { "performedDate", double(i) } });
    stored.push_back(QVariantMap { { "queryString", "bad" }, { "performedDate", "never" } });
    defaults->setObject(stored, QStringLiteral("history"));

    // The unreadable entry is skipped before the cap is applied. Of 27 stored, 26 are readable and
    // the newest 25 remain, "query 2" to "query 26"; if the bad one took a place, only 24 would
    // come back.
    const QStringList read = History::queries();
    ASSERT_EQ(read.size(), History::maxHistoryItems);
    EXPECT_EQ(read.first(), "query 26");
    EXPECT_EQ(read.last(), "query 2");

    // The addition brings the stored array itself down to the cap: "query 3" to "query 26" are 24
    // entries, and "next" is the 25th.
    History::addQuery(QStringLiteral("next"));
    const QStringList written = storedTexts();
    ASSERT_EQ(written.size(), History::maxHistoryItems);
    EXPECT_EQ(written.first(), "query 3");
    EXPECT_EQ(written.last(), "next");
}
