/*
 * Checks that desktop entry files come out of ApplicationMetadataBackend as application items, and
 * that predicates about applications are told from others. The fixture writes two folders of
 * entries and puts a fake clock and main queue in place; names() then runs a query to its end and
 * returns the paths it found. The last test uses no files: it asks the predicate check directly
 * and watches which of two fake backends the router starts.
 */
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeMetadataBackend.h"
#include "Platform/Services.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/DefaultMetadataBackend.h"
#include "Platform/metadata/MetadataQuery.h"
#include "TempTree.h"

#include <gtest/gtest.h>
#include <set>

using platform::ApplicationMetadataBackend;
using platform::MetadataQuery;
using platform::Predicate;
using testsupport::TempTree;

namespace {

class MetadataApplicationBackendTest : public ::testing::Test {
protected:
    // Each entry covers one case. Hidden, NoDisplay, Type=Link and a name not ending in .desktop
    // each keep a file out, while the kde subfolder is searched as well. Chess has Name before
    // Type, so the order of keys must not matter. The Game category of mines stands under an
    // action group and so does not describe the application.
    MetadataApplicationBackendTest()
        : clock(std::make_shared<testsupport::FakeClock>())
        , mainQueue(std::make_shared<testsupport::FakeMainQueue>(clock))
        , scoped(services())
        , tree({
              "user/editor.desktop=[Desktop Entry]\nType=Application\nName=Editor\n"
              "Categories=Utility;TextEditor;\n",
              "user/chess.desktop=[Desktop Entry]\nName=Chess\nType=Application\n"
              "Categories=Game;BoardGame;\n",
              "user/hidden.desktop=[Desktop Entry]\nType=Application\nHidden=true\n",
              "user/helper.desktop=[Desktop Entry]\nType=Application\nNoDisplay=true\n",
              "user/link.desktop=[Desktop Entry]\nType=Link\nURL=https://example.org\n",
              "user/notes.txt=[Desktop Entry]\nType=Application\n",
              "user/kde/viewer.desktop=[Desktop Entry]\nType=Application\nName=Viewer\n",
              // The same id in a later folder is hidden by the user's entry.
              "system/editor.desktop=[Desktop Entry]\nType=Application\nName=Old Editor\n",
              "system/mines.desktop=[Desktop Entry]\nType=Application\n"
              "[Desktop Action New]\nCategories=Game;\n",
          })
    {
        // The order of the folders matters: user comes first, so its editor.desktop wins over the
        // one in system.
        backend = ApplicationMetadataBackend::make(
            { { tree.path("user"), tree.path("system") }, 30.0 });
    }
    platform::Services services()
    {
        platform::Services made;
        made.clock = clock;
        made.mainQueue = mainQueue;
        return made;
    }
    std::set<std::string> names(const std::string& predicate)
    {
        MetadataQuery query(backend);
        EXPECT_TRUE(query.setPredicateFromFormat(predicate));
        query.startQuery();
        // The main queue is run on both sides of the wait: first for what starting the query put
        // there, then for what the backend queued while it worked. Only after that can the query
        // be expected to have stopped gathering.
        mainQueue->runUntilIdle();
        backend->waitUntilIdle();
        mainQueue->runUntilIdle();
        EXPECT_FALSE(query.isGathering());
        std::set<std::string> found;
        for (const auto& item : *query.results())
            found.insert(item.path().substr(tree.path().size() + 1));
        return found;
    }

    // Members are initialised in the order they are declared, whatever the constructor's list
    // says. clock must precede mainQueue, and both must precede scoped, because services() copies
    // them.
    std::shared_ptr<testsupport::FakeClock> clock;
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue;
    platform::ScopedServices scoped;
    TempTree tree;
    std::shared_ptr<ApplicationMetadataBackend> backend;
};

using Paths = std::set<std::string>;

TEST_F(MetadataApplicationBackendTest, ApplicationsAndGamesFromDesktopEntries)
{
    // Four of the nine files remain. mines.desktop is among them although it has no Name.
    EXPECT_EQ(names("kMDItemContentType == 'com.apple.application-bundle'"),
        (Paths { "user/editor.desktop", "user/chess.desktop", "user/kde/viewer.desktop",
            "system/mines.desktop" }));
    // The pattern ignores case here: "*game*" finds the category Game.
    EXPECT_EQ(names("kMDItemAppStoreCategoryType like '*game*'"), (Paths { "user/chess.desktop" }));
}

TEST_F(MetadataApplicationBackendTest, EntriesCarryNameAndFileAttributes)
{
    // Asks the backend for its items directly, without a query or the main queue.
    const auto items = backend->applicationItems();
    const auto editor = std::find_if(items.begin(), items.end(),
        [](const auto& item) { return item.path().ends_with("editor.desktop"); });
    ASSERT_NE(editor, items.end());
    // "Editor" and not "Old Editor" shows that the item comes from the user's folder.
    EXPECT_EQ(
        std::get<std::string>(*editor->valueForAttribute(platform::kMDItemDisplayName)), "Editor");
    // Size and dates do not stand in the entry's text but belong to the file. Only their presence
    // is checked, as the dates depend on when the test runs.
    EXPECT_TRUE(editor->valueForAttribute(platform::kMDItemFSSize));
    EXPECT_TRUE(editor->valueForAttribute(platform::kMDItemFSCreationDate));
    EXPECT_TRUE(editor->valueForAttribute(platform::kMDItemFSContentChangeDate));
    EXPECT_EQ(editor->isDirectory, false);
}

TEST(MetadataDefaultBackend, RoutesApplicationPredicatesToTheApplications)
{
    auto applications = std::make_shared<testsupport::FakeMetadataBackend>();
    auto walk = std::make_shared<testsupport::FakeMetadataBackend>();
    // Only the first that can answer is asked; the fake answers everything, so use the real
    // test of application predicates to pick.
    EXPECT_TRUE(ApplicationMetadataBackend::isApplicationPredicate(
        *Predicate::fromFormat("kMDItemContentType == 'com.apple.application-bundle'")));
    EXPECT_TRUE(ApplicationMetadataBackend::isApplicationPredicate(
        *Predicate::fromFormat("kMDItemAppStoreCategoryType like '*game*'")));
    // The word "app" in a file name pattern does not make a predicate one about applications. Nor
    // does the attribute alone: the content type is accepted above with the application bundle's
    // value and refused below with public.text.
    EXPECT_FALSE(ApplicationMetadataBackend::isApplicationPredicate(
        *Predicate::fromFormat(R"(kMDItemFSName like[cd] "*app*")")));
    EXPECT_FALSE(ApplicationMetadataBackend::isApplicationPredicate(
        *Predicate::fromFormat("kMDItemContentType == 'public.text'")));
    // The walk is listed first and its fake accepts the size predicate, so the router starts it
    // once and never reaches the applications.
    platform::DefaultMetadataBackend router({ walk, applications });
    router.start(*Predicate::fromFormat("kMDItemFSSize > 1"), {}, [](platform::MetadataReport) {});
    EXPECT_EQ(walk->startCount(), 1u);
    EXPECT_EQ(applications->startCount(), 0u);
}

} // namespace
