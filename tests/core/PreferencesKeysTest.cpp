/*
 * Checks what PreferencesKeys sets up at startup and what remains of it between runs. Each launch
 * opens new settings over the same temporary folder, installs them as the current services and
 * calls startup, so stored values carry over while registrations start afresh. The tests keep two
 * layers apart: registered defaults, which answer reads but are not in the file, and stored
 * values, which another process can see.
 */
#include "Dragnet/core/PreferencesKeys.h"

#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/Services.h"
#include "Platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using trawler::PreferencesKeys;

namespace {

using testsupport::fakeServices;

class PreferencesKeysTest : public ::testing::Test {
protected:
    // Every call gives a separate object over the same folder, so a second one sees what has been
    // stored and not what was registered in the first.
    std::shared_ptr<platform::UserDefaults> openDefaults()
    {
        return std::make_shared<platform::UserDefaults>(
            QStringLiteral("com.bluepine.Trawler"), false, folder.path());
    }

    // A new run of the application: fresh registrations over the same stored file.
    void launch()
    {
        // The old services must go before the new ones are installed. Plain assignment would build
        // the new object first and tear down the old one afterwards.
        scoped.reset();
        defaults = openDefaults();
        scoped
            = std::make_unique<platform::ScopedServices>(fakeServices(clock, mainQueue, defaults));
        // Comes last because startup takes no arguments and reaches the settings through the
        // installed services.
        PreferencesKeys::startup();
    }

    QTemporaryDir folder;
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    std::shared_ptr<platform::UserDefaults> defaults;
    // A pointer, unlike the plain member in other fixtures, because launch() has to replace it
    // within a test.
    std::unique_ptr<platform::ScopedServices> scoped;
};

TEST_F(PreferencesKeysTest, FirstLaunchStoresOnlyTheAgentKeys)
{
    launch();

    // Reads on the launched object do not show whether a value is stored or just registered; the
    // second object below settles that.
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_FALSE(defaults->boolForKey(PreferencesKeys::BringToFrontHotKey));
    EXPECT_FALSE(defaults->boolForKey(PreferencesKeys::UseFinderKindField));
    EXPECT_EQ(defaults->stringForKey(PreferencesKeys::LastSearchlocationPopupSelectedItemName),
        QStringLiteral("on Linux disks"));

    // What another process (the agent) finds in the file.
    const auto onDisk = openDefaults();
    EXPECT_TRUE(onDisk->hasStoredValue(QStringLiteral("showInMenuBar")));
    EXPECT_TRUE(onDisk->boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_TRUE(onDisk->hasStoredValue(PreferencesKeys::BringToFrontHotKey));
    // Stored as false. Reading alone would not tell this from a missing key, so the check for a
    // stored value above is needed as well.
    EXPECT_FALSE(onDisk->boolForKey(PreferencesKeys::BringToFrontHotKey));
    // Also reads as false, but from the registered default, so nothing may be in the file.
    EXPECT_FALSE(onDisk->hasStoredValue(PreferencesKeys::UseFinderKindField));
    EXPECT_FALSE(onDisk->hasStoredValue(PreferencesKeys::LastSearchlocationPopupSelectedItemName));
    EXPECT_FALSE(onDisk->hasStoredValue(PreferencesKeys::MoveItemsStartingWithQueryToTop));
}

TEST_F(PreferencesKeysTest, RegistersExactlyTheTwelveDefaultsWithTheirTypes)
{
    launch();
    const QVariantMap registered = defaults->registeredDefaults();
    const QVariantMap expected {
        { QStringLiteral("moveItemsStartingWithQueryToTop"), true },
        { QStringLiteral("firstIgnoreItemsLoad"), false },
        { QStringLiteral("firstRememberedItemsLoad"), false },
        { QStringLiteral("useFinderKindField"), false },
        { QStringLiteral("dateModifiedIsVisible"), true },
        { QStringLiteral("dateCreatedIsVisible"), false },
        { QStringLiteral("sizeIsVisible"), true },
        { QStringLiteral("kindIsVisible"), true },
        { QStringLiteral("insideIsVisible"), true },
        { QStringLiteral("showAppsFoundAnywhere"), true },
        { QStringLiteral("lastSearchlocationPopupSelectedItemName"),
            QStringLiteral("on Linux disks") },
        { QStringLiteral("highlightFoundWords"), true },
    };
    // The keys of a QVariantMap come sorted, so this finds both missing and additional entries
    // whatever the order of registration.
    ASSERT_EQ(registered.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // QVariant compares numbers of different types by value, so a registered 1 would pass as
        // true without this check.
        EXPECT_EQ(registered.value(it.key()).typeId(), it.value().typeId()) << qPrintable(it.key());
        EXPECT_EQ(registered.value(it.key()), it.value()) << qPrintable(it.key());
    }
}

TEST_F(PreferencesKeysTest, UserChoicesSurviveLaterLaunches)
{
    launch();
    // Each choice is the opposite of what the first launch gives, so a second launch that wrote
    // its own values again would be noticed.
    defaults->setBool(false, QStringLiteral("showInMenuBar"));
    defaults->setBool(true, PreferencesKeys::BringToFrontHotKey);
    defaults->setBool(false, PreferencesKeys::MoveItemsStartingWithQueryToTop);

    launch();
    // Startup stores a value for this key on a first launch, so it has to respect one that is
    // already there, even when it is false.
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("showInMenuBar")));
    EXPECT_TRUE(defaults->boolForKey(PreferencesKeys::BringToFrontHotKey));
    EXPECT_FALSE(defaults->boolForKey(PreferencesKeys::MoveItemsStartingWithQueryToTop));

    // Removing the stored value brings the registered one back.
    defaults->removeObjectForKey(PreferencesKeys::MoveItemsStartingWithQueryToTop);
    // The second launch registered true again, and this shows through once the stored false is
    // gone.
    EXPECT_TRUE(defaults->boolForKey(PreferencesKeys::MoveItemsStartingWithQueryToTop));
}

TEST_F(PreferencesKeysTest, KeysWithoutDefaultsReadAsNothing)
{
    launch();
    // A flag with neither a stored nor a registered value reads as false.
    EXPECT_FALSE(defaults->boolForKey(PreferencesKeys::SearchInsideSystemAndAppsPrefsKey));
    EXPECT_FALSE(defaults->boolForKey(
        PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection));
    // Texts and lists come back as absent, so callers have to handle that case themselves.
    EXPECT_FALSE(
        defaults->stringForKey(PreferencesKeys::PreviousSearchlocationPopupSelectedItemName));
    EXPECT_FALSE(defaults->arrayForKey(PreferencesKeys::ContentsOfSearchLocationPopupPrefsKey));
    EXPECT_FALSE(defaults->arrayForKey(PreferencesKeys::IgnoreExtensions));
}

TEST(PreferencesKeysTexts, KeepTheStoredTextsWhereTheyDifferFromTheMemberNames)
{
    // Stored settings and the agent depend on these exact texts.
    EXPECT_EQ(QString(PreferencesKeys::SearchInsideSystemAndAppsPrefsKey),
        QStringLiteral("searchInsideSystemAndApps"));
    // The member name ends in PrefsKey, the stored text does not.
    EXPECT_EQ(QString(PreferencesKeys::ContentsOfSearchLocationPopupPrefsKey),
        QStringLiteral("contentsOfSearchLocationPopup"));
    // The text has a small "l" in "location" and an additional "Name". Making it match the member
    // name would lose the value users already have stored.
    EXPECT_EQ(QString(PreferencesKeys::LastSearchLocationPopupSelectedItemWasFinderSelection),
        QStringLiteral("lastSearchlocationPopupSelectedItemNameWasFinderSelection"));
    EXPECT_EQ(QString(PreferencesKeys::PreferencesDidChangeNotification),
        QStringLiteral("preferencesDidChange"));
}

} // namespace
