/*
 * Pins down a counting busy flag, a typed weak reference, a global keep-alive store and a list of
 * weakly held delegates. The flag is free at count 1 and taken at count 0, and its tests follow
 * that count through each call. The lifetime tests release the last shared_ptr they own and then
 * check what can still be reached. Two tests use real threads, repeating the contested step many
 * times because a single pass would rarely meet a race.
 */
#include "Toolbelt/DispatchSemaphore.h"
#include "Toolbelt/GlobalOwner.h"
#include "Toolbelt/MultiDelegates.h"
#include "Toolbelt/WeakObject.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using toolbelt::AnyObject;
using toolbelt::DispatchSemaphore;
using toolbelt::GlobalOwner;
using toolbelt::MultiDelegates;
using toolbelt::MultiDelegatesStorage;
using toolbelt::WeakObject;

TEST(BusyFlag, TryLockTakesAndGivesBack)
{
    // isBusy() and isIdle() are attempts to take the flag, not plain queries. The count starts at
    // 1, the first isBusy() takes it to 0 and the next two calls fail. Giving back restores 1, and
    // isIdle() then takes it again, leaving 0.
    DispatchSemaphore flag = DispatchSemaphore::SemaphoreNotBusy();
    EXPECT_FALSE(flag.isSet());
    EXPECT_FALSE(flag.isBusy()); // and now taken
    EXPECT_TRUE(flag.isBusy());
    EXPECT_FALSE(flag.isIdle());
    flag.nolongerBusy();
    EXPECT_TRUE(flag.isIdle()); // taken again
    EXPECT_EQ(flag.count(), 0);
}

TEST(BusyFlag, OneShotFlagIsPolledWithoutChange)
{
    DispatchSemaphore flag;
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(flag.isSet());
    EXPECT_EQ(flag.count(), 1);
    // The second set() finds the count already at 0 and leaves it there, so one give-back is
    // enough to clear the flag.
    flag.set();
    flag.set();
    EXPECT_TRUE(flag.isSet());
    EXPECT_EQ(flag.count(), 0);
    flag.nolongerBusy();
    EXPECT_FALSE(flag.isSet());
}

TEST(BusyFlag, UnpairedGiveBackIsDefinedButBreaksTheFlag)
{
    // The count goes from 1 to 0, then up to 2 with the two give-backs, and set() lowers it only
    // to 1. The flag therefore reads as not set right after set(), and isBusy() can still take the
    // last count.
    DispatchSemaphore flag;
    flag.set();
    flag.nolongerBusy();
    flag.nolongerBusy(); // count 2
    flag.set();
    EXPECT_FALSE(flag.isSet());
    EXPECT_FALSE(flag.isBusy());
    EXPECT_EQ(flag.count(), 0);
}

TEST(BusyFlag, OnlyOneThreadHoldsTheTryLock)
{
    DispatchSemaphore flag;
    std::atomic<int> inside { 0 }, overlaps { 0 }, ran { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // A failed attempt has taken nothing, so it must skip the give-back below;
                // otherwise the count would climb above 1 and let two threads in.
                if (flag.isBusy())
                    continue;
                // fetch_add returns the value before the addition, so anything but 0 means another
                // thread is between take and give-back.
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                ++ran;
                // This has to come before the give-back, or the next holder could still see 1 and
                // report an overlap that never happened.
                inside.fetch_sub(1);
                flag.nolongerBusy();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    // The number of successful runs depends on scheduling, so only a lower bound is checked. The
    // final count of 1 shows that takes and give-backs were paired.
    EXPECT_GT(ran.load(), 0);
    EXPECT_EQ(flag.count(), 1);
}

namespace {

// Not derived from AnyObject, so the tests can ask for a delegate by an interface that its common
// base does not know.
struct Listener {
    virtual ~Listener() = default;
    virtual int id() const = 0;
};

struct Delegate : AnyObject, Listener {
    explicit Delegate(int n)
        : n(n)
    {
    }
    int id() const override { return n; }
    int n;
};

struct Other : AnyObject { };

struct Owner : MultiDelegates {
    MultiDelegatesStorage storage;
    MultiDelegatesStorage& delegateStorage() override { return storage; }
};

} // namespace

TEST(WeakObject, EmptyAfterReleaseOrForAnotherType)
{
    auto delegate = std::make_shared<Delegate>(1);
    WeakObject<Listener> weak(delegate);
    WeakObject<Other> wrongType(delegate);
    // A target type unrelated to AnyObject is accepted too and simply yields nothing.
    WeakObject<std::string> unrelated(delegate);
    ASSERT_TRUE(weak.object());
    EXPECT_EQ(weak.object()->id(), 1);
    EXPECT_FALSE(wrongType.object());
    EXPECT_FALSE(unrelated.object());
    EXPECT_EQ(delegate.use_count(), 1); // does not keep it alive
    delegate.reset();
    EXPECT_FALSE(weak.object());
}

TEST(WeakObject, ReadWhileAnotherThreadReleases)
{
    for (int round = 0; round < 200; ++round) {
        auto delegate = std::make_shared<Delegate>(round);
        WeakObject<Listener> weak(delegate);
        // The release may land before, between or after the reads, so an empty result is allowed
        // in the loop. A non-empty one must stay usable for as long as `alive` holds it. Only
        // after the join is emptiness certain.
        std::thread releaser([&] { delegate.reset(); });
        for (int i = 0; i < 50; ++i) {
            if (auto alive = weak.object()) {
                EXPECT_EQ(alive->id(), round);
            }
        }
        releaser.join();
        EXPECT_FALSE(weak.object());
    }
}

TEST(GlobalOwner, KeepsAliveOncePerAdd)
{
    auto object = std::make_shared<int>(5);
    std::weak_ptr<int> watch = object;
    GlobalOwner::add(object);
    GlobalOwner::add(object);
    GlobalOwner::remove(object);
    EXPECT_EQ(GlobalOwner::count(object), 1);
    GlobalOwner::remove(std::make_shared<int>(5)); // equal value, other object: nothing
    EXPECT_EQ(GlobalOwner::count(object), 1);
    // The test's own reference goes away, so the one remaining add is what keeps the object alive.
    object.reset();
    EXPECT_FALSE(watch.expired());
    // The temporary from lock() identifies the object and is gone at the end of this statement, so
    // the next line sees the object expired.
    GlobalOwner::remove(watch.lock());
    EXPECT_TRUE(watch.expired());
}

TEST(MultiDelegates, ListsLivingDelegatesByTypeInOrder)
{
    Owner owner;
    auto first = std::make_shared<Delegate>(1);
    auto second = std::make_shared<Delegate>(2);
    auto third = std::make_shared<Delegate>(3);
    auto other = std::make_shared<Other>();
    owner.addDelegate(first);
    owner.addDelegate(other);
    owner.addDelegate(second);
    owner.addDelegate(third);
    // Released after it was added, so the listing has to skip it and keep the order of the others:
    // 1, then 3.
    second.reset();

    const auto listeners = owner.delegatesAs<Listener>();
    ASSERT_EQ(listeners.size(), 2u);
    EXPECT_EQ(listeners[0]->id(), 1);
    EXPECT_EQ(listeners[1]->id(), 3);
    EXPECT_EQ(owner.storage.size(), 3u); // the released one is gone, the other type stays
    EXPECT_EQ(owner.delegatesAs<Other>().size(), 1u);
}
