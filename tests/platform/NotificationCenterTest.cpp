/*
 * Registers observers on a notification center, posts to them and removes them, from one thread
 * and from several. post() has run the observers by the time it returns, on the calling thread,
 * and the token from addObserver() is the handle for removal.
 */
#include "Platform/foundation/NotificationCenter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, DeliversByNameInOrderOnThePostingThread)
{
    NotificationCenter center;
    std::vector<QString> seen;
    std::thread::id deliveredOn;
    const int sender = 0;
    auto a = center.addObserver(QStringLiteral("A"), [&](const Notification& n) {
        seen.push_back(QStringLiteral("a:") + n.name);
        deliveredOn = std::this_thread::get_id();
        EXPECT_EQ(n.object, &sender);
        EXPECT_EQ(n.userInfo.value(QStringLiteral("k")).toInt(), 7);
    });
    // An empty name observes notifications of every name, which is why "B" reaches this observer
    // alone.
    center.addObserver(
        {}, [&](const Notification& n) { seen.push_back(QStringLiteral("*:") + n.name); });
    center.post(QStringLiteral("A"), &sender, { { QStringLiteral("k"), 7 } });
    center.post(QStringLiteral("B"));
    EXPECT_EQ(seen, (std::vector<QString> { "a:A", "*:A", "*:B" }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    center.removeObserver(a);
    seen.clear();
    center.post(QStringLiteral("A"), &sender, { { QStringLiteral("k"), 7 } });
    EXPECT_EQ(seen, (std::vector<QString> { "*:A" }));
}

TEST(NotificationCenter, ObserverMayRemoveItselfAndRegistryIsThreadSafe)
{
    NotificationCenter center;
    NotificationCenter::Token self = 0;
    int calls = 0;
    // The token is known only after addObserver() returns, so the callback captures self by
    // reference and reads it when the post arrives.
    self = center.addObserver(QStringLiteral("once"), [&](const Notification&) {
        ++calls;
        center.removeObserver(self);
    });
    center.post(QStringLiteral("once"));
    center.post(QStringLiteral("once"));
    EXPECT_EQ(calls, 1);

    std::atomic<int> delivered { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto token = center.addObserver(
                    QStringLiteral("x"), [&](const Notification&) { ++delivered; });
                center.post(QStringLiteral("x"));
                center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Four threads post 200 times each with their own observer registered, giving at least 800;
    // posts from other threads may reach it too.
    EXPECT_GE(delivered.load(), 800);
}
