/*
 * Covers locale-aware number text, raw byte appending, bundle entries, the fallback of
 * untranslated text and the log lines of the performance timer. Timing is exact because the timer
 * reads a fake clock that moves only when a test advances it, and its output goes to a vector
 * instead of a log. The default locale, the main bundle, the log sink and the timer switch are
 * global, so the tests put them back when they finish.
 */
#include "Toolbelt/FoundationExtensions.h"
#include "Toolbelt/MainBundle.h"
#include "Toolbelt/PerfTimer.h"

#include "FakeClock.h"
#include "Platform/Services.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace toolbelt;

TEST(FoundationExtensions, DecimalFromGroupsForTheLocale)
{
    // A default-constructed QLocale captures the current default, which is restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(decimalFrom(1234567), "1,234,567");
    EXPECT_EQ(decimalFrom(0), "0");
    EXPECT_EQ(decimalFrom(-1234567), "-1,234,567");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(decimalFrom(1234567), "1.234.567");
    // Qt's C locale leaves out group separators by default, so this expects grouping even there.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(decimalFrom(1234567), "1,234,567");
    QLocale::setDefault(saved);
}

TEST(FoundationExtensions, AppendsInMachineOrder)
{
    QByteArray data;
    appendUInt32(data, 0x01020304);
    appendUInt16(data, 0xABCD);
    appendUInt8(data, 0x7F);
    // The low byte comes first, as on a little-endian machine: 0xABCD is stored as CD AB. The
    // explicit length makes the comparison cover exactly the seven appended bytes.
    EXPECT_EQ(data, QByteArray("\x04\x03\x02\x01\xCD\xAB\x7F", 7));
}

TEST(FoundationExtensions, BundleEntries)
{
    struct Case {
        QVariant version;
        long long expected;
    };
    // Only text holding a whole number counts as a version: "412" gives 412, while "1.2", the
    // number 412 and a missing entry all give 0.
    for (const Case& c :
        { Case { "412", 412 }, Case { "1.2", 0 }, Case { 412, 0 }, Case { QVariant(), 0 } }) {
        QVariantMap info { { "CFBundleShortVersionString", "2.1" },
            { "NSHumanReadableCopyright", 5 } };
        // An invalid variant stands for an absent key, so nothing is inserted for it.
        if (c.version.isValid())
            info.insert("CFBundleVersion", c.version);
        ScopedMainBundle bundle(BundleInfo { "com.example", info });
        EXPECT_EQ(bundleVersion(), c.expected) << c.version.toString().toStdString();
        EXPECT_EQ(bundleVersionShort(), "2.1");
        EXPECT_EQ(bundleCopyright(), ""); // not text
    }
    ScopedMainBundle none(BundleInfo {});
    EXPECT_EQ(bundleVersion(), 0);
    EXPECT_EQ(bundleVersionShort(), "");
}

TEST(FoundationExtensions, LocalizedTextFallsBackToTheKey)
{
    EXPECT_EQ(LSFK("No Such Key Translated"), "No Such Key Translated");
    EXPECT_EQ(LSFK("Key", "what it is for"), "Key");
    EXPECT_EQ(Date::oneDayInSeconds, 86400.0);
}

// Gives each timer test a fake clock and collects the logged lines. The clock must stay declared
// before `services_`, whose initializer calls fakes() and reads it.
class PerfTimerTest : public testing::Test {
protected:
    PerfTimerTest()
        : services_(fakes())
    {
        PerfTimer::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~PerfTimerTest() override
    {
        // The sink captured `this`, so it has to be dropped before the fixture's members are
        // destroyed.
        PerfTimer::setLogSink({});
        PerfTimer_On = true;
    }
    platform::Services fakes()
    {
        platform::Services services;
        services.clock = clock;
        return services;
    }

    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    platform::ScopedServices services_;
    std::vector<std::string> lines;
};

TEST_F(PerfTimerTest, FinishedMeasuresFromTheSameStart)
{
    // finished() leaves the start alone, so the second line reports 0.25 + 0.5 = 0.75 seconds in
    // total.
    PerfTimer timer;
    clock->advance(0.25);
    timer.finished("Parse");
    clock->advance(0.5);
    timer.finished("Parse");
    EXPECT_EQ(lines,
        (std::vector<std::string> { "Parse takes 0.250 seconds.", "Parse takes 0.750 seconds." }));
}

TEST_F(PerfTimerTest, ContinuesTimesSuccessiveSteps)
{
    PerfTimer timer;
    clock->advance(1);
    // The label must come out literally, so it cannot be used as a format string. continues() also
    // restarts the timer, which is why the next step shows 2 seconds and not 3.
    timer.continues("one %s %n");
    clock->advance(2);
    timer.continues("two");
    EXPECT_EQ(lines,
        (std::vector<std::string> {
            "one %s %n takes 1.000 seconds.", "two takes 2.000 seconds." }));
}

TEST_F(PerfTimerTest, SwitchedOffRecordsAndLogsNothing)
{
    PerfTimer_On = false;
    // The switch is read at construction, so this timer has no start, and turning the switch on
    // later does not supply one.
    PerfTimer timer;
    EXPECT_FALSE(timer.start);
    timer.finished("x");
    timer.continues("x");
    EXPECT_FALSE(timer.start);
    PerfTimer_On = true;
    timer.finished("x"); // no start: nothing
    EXPECT_TRUE(lines.empty());
    timer.continues("x"); // still restarts
    EXPECT_TRUE(timer.start);
    EXPECT_TRUE(lines.empty());
}
