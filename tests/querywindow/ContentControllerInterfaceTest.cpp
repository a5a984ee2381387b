/*
 * Checks a weak reference to a search controller: it reaches the controller while that object
 * lives, turns null once it is deleted, and stays null for an object without the interface. A
 * controller that counts its searches shows that a call made through the reference arrives.
 */
#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

class RecordingController : public QObject, public QueryWindowContentControllerInterface {
    Q_OBJECT
    Q_INTERFACES(trawler::QueryWindowContentControllerInterface)
public:
    int searches = 0;
    void performSearch() override { ++searches; }
    void performSearchAfterTyping() override { }
    void showQuickLookPanel() override { }
    void resultsDoubleClick() override { }
    void selectionDidChange() override { }
    void changeCurrentSearchTextAndSearch(const QString&) override { }
    std::vector<std::shared_ptr<UINode>> relevantItems() const override { return {}; }
};

} // namespace

TEST(WeakContentController, ReachesTheControllerWhileItLivesAndNothingAfter)
{
    // Created without a parent, so that the test alone decides when it is deleted.
    auto* controller = new RecordingController;
    WeakContentController weak(controller);
    ASSERT_TRUE(weak);
    weak->performSearch();
    EXPECT_EQ(controller->searches, 1);

    delete controller;
    EXPECT_FALSE(weak);
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(WeakContentController, AnObjectWithoutTheInterfaceIsNoController)
{
    // A live QObject is not enough: the reference also needs the interface.
    QObject plain;
    EXPECT_FALSE(WeakContentController(&plain));
    EXPECT_FALSE(WeakContentController());
}

#include "ContentControllerInterfaceTest.moc"
