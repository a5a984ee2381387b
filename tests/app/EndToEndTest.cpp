// The whole application on a generated tree: the real start-up, a real query window with every
// real source, a query typed key by key; the test waits on the event loop for the end of the
// search and checks the rows the list shows.
#include "Dragnet/app/ApplicationStartup.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"
#include "Platform/Services.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"
#include "Platform/metadata/DefaultMetadataBackend.h"
#include "Platform/metadata/WalkingMetadataBackend.h"
#include "Toolbelt/FoundationExtensions.h"
#include "tools/treegen/TreeGenerator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace trawler;

namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return text;
}

} // namespace

TEST(EndToEnd, ATypedQueryShowsEveryMatchingItemOfTheChosenFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string top = root.path().toStdString();
    treegen::TreeOptions options;
    options.entries = 2000;
    options.seed = 11;
    options.maxDepth = 6;
    const auto plan = treegen::TreePlan::make(options);
    std::string error;
    ASSERT_TRUE(plan.write(top, &error)) << error;

    // A word found in a few dozen names, and the paths that hold it.
    std::string word;
    std::set<std::string> expected;
    for (const std::string& candidate : treegen::TreePlan::vocabulary()) {
        if (static_cast<unsigned char>(candidate[0]) >= 0x80)
            continue;
        std::set<std::string> hits;
        plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
            if (lowered(entry.name).find(candidate) != std::string::npos)
                hits.insert(top + "/" + entry.relativePath);
        });
        if (hits.size() >= 10 && hits.size() <= 120) {
            word = candidate;
            expected = std::move(hits);
            break;
        }
    }
    ASSERT_FALSE(word.empty());

    // The metadata engines walk the tree only, not the whole machine.
    platform::Services replacement;
    replacement.metadataBackend = std::make_shared<platform::DefaultMetadataBackend>(
        std::vector<std::shared_ptr<platform::MetadataBackend>> {
            platform::ApplicationMetadataBackend::make({ { top + "/no-applications" }, 30.0 }),
            platform::WalkingMetadataBackend::make(
                { [top] { return std::vector<std::string> { top }; } }) });
    platform::ScopedServices services(std::move(replacement));

    ApplicationStartup::applicationDidFinishLaunching();
    QueryWindowController* window = QueryWindowController::newQueryWindow();
    QueryWindowContentController* content = window->contentController();
    // The menu is rebuilt from the mounted volumes once the window is there; the tree's item
    // goes into the rebuilt menu.
    QTRY_VERIFY_WITH_TIMEOUT(!content->parts().searchLocationVC->rebuildIsPending(), 10000);
    QComboBox* locations = content->parts().searchLocationVC->searchLocationPopup;
    locations->addItem(QStringLiteral("in tree"), QUrl::fromLocalFile(root.path()));
    locations->setCurrentIndex(locations->count() - 1);
    // The temporary tree lies below /tmp, a system folder.
    content->parts().searchLocationVC->searchInsideSystemAndApps = true;

    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    QTest::keyClicks(field, QString::fromStdString(word));
    QTest::keyClick(field, Qt::Key_Return);

    const QString finished = toolbelt::decimalFrom(static_cast<long long>(expected.size()))
        + QStringLiteral(" items found");
    QTRY_COMPARE_WITH_TIMEOUT(content->parts().progressVC->progressText->text(), finished, 30000);
    const auto& rows = content->parts().resultsOutlineViewVC->displayContent();
    QTRY_COMPARE_WITH_TIMEOUT(rows.size(), expected.size(), 10000);
    // The switch from the cards to the list is queued: a slow build may not have run it yet.
    QTRY_VERIFY_WITH_TIMEOUT(!content->cardsAreShown(), 10000);
    EXPECT_EQ(window->window()->windowTitle(),
        QStringLiteral("Find \u201C") + QString::fromStdString(word) + QStringLiteral("\u201D"));

    std::set<std::string> shown;
    for (const auto& node : rows)
        shown.insert(node->path());
    EXPECT_EQ(shown, expected);

    window->window()->close();
    ApplicationStartup::applicationWillTerminate();
    // What the journal replay queued for the catalog uses the services that go next.
    DiskCatalogDataEngine::shared()->catalogsAccessQueue.waitUntilIdle();
}
