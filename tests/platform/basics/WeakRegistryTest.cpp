#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/basics/DeferredPurges.h"
#include "platform/basics/WeakRefList.h"
#include "platform/basics/WeakRegistry.h"
#include "tests/support/TestEnvironment.h"

namespace {

// A member that leaves its registry in its own teardown, as the registered classes do.
class Member : public Object {
public:
    static Ref<Member> make(const Ref<MutNRLockArray<Member>>& registry) {
        Ref<Member> m = makeObject<Member>(registry);
        registry->lockAddObject(m);
        return m;
    }
    void prepareToBeDeleted() override {
        if (objectDeleted()) return;
        weakregistry::leave(registry_, this);
        Object::prepareToBeDeleted();
    }

protected:
    explicit Member(Ref<MutNRLockArray<Member>> registry) : registry_(std::move(registry)) {}
    friend struct ::ObjectFactory;

private:
    Ref<MutNRLockArray<Member>> registry_;
};

class Plain : public Object {
public:
    static Ref<Plain> make() { return makeObject<Plain>(); }

protected:
    Plain() = default;
    friend struct ::ObjectFactory;
};

// A registry of the test's own. make() answers a pointer meant for a static that lives to the
// end of the process; a test frees it so the leak check stays meaningful.
template <class T>
Ref<MutNRLockArray<T>> freshRegistryOf() {
    std::unique_ptr<const Ref<MutNRLockArray<T>>> made(weakregistry::make<T>());
    return *made;
}
Ref<MutNRLockArray<Member>> freshRegistry() { return freshRegistryOf<Member>(); }

TEST(WeakRegistry, HoldsMembersWeaklyAndTheyLeaveInTeardown) {
    auto registry = freshRegistry();
    Ref<Member> a = Member::make(registry);
    WeakRef<Member> weakB;
    {
        Ref<Member> b = Member::make(registry);
        weakB = b;
        EXPECT_EQ(registry->count(), 2u);
    }
    EXPECT_TRUE(weakB.expired());  // the registry kept nothing alive
    EXPECT_EQ(registry->count(), 1u);
    auto live = registry->lockCreateArrayCopyFromObjects();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], a);
}

TEST(WeakRegistry, LeavePurgesHoldersOfMembersAlreadyGone) {
    // Members gone without leaving (their holders stay, empty) are swept by the next leave.
    const Ref<MutNRLockArray<Plain>> registry = freshRegistryOf<Plain>();
    Ref<Plain> stays = Plain::make(), goes = Plain::make(), leaves = Plain::make();
    for (const Ref<Plain>& p : {stays, goes, leaves}) registry->lockAddObject(p);
    goes.reset();
    EXPECT_EQ(registry->count(), 3u);
    weakregistry::leave(registry, leaves.get());
    EXPECT_EQ(registry->count(), 1u);
    EXPECT_EQ(registry->lockCreateArrayCopyFromObjects().front(), stays);
}

TEST(WeakRegistry, AMemberThatLeavesIsGoneForWalksAndLookupsAtOnce) {
    // Members leave while alive, in an order of their own, one of them added twice: each leave
    // takes one entry, and walks, lookups and copies never see it after.
    const Ref<MutNRLockArray<Plain>> registry = freshRegistryOf<Plain>();
    std::vector<Ref<Plain>> members;
    for (int i = 0; i < 12; ++i) members.push_back(Plain::make());
    for (const Ref<Plain>& p : members) registry->lockAddObject(p);
    registry->lockAddObject(members[4]);
    auto walked = [&] {
        std::vector<Ref<Plain>> seen;
        registry->lockForEach([&](const Ref<Plain>& p) { seen.push_back(p); });
        EXPECT_EQ(seen, registry->lockCreateArrayCopyFromObjects());
        return seen;
    };
    std::vector<Ref<Plain>> expected = members;
    expected.push_back(members[4]);
    for (int i : {4, 0, 11, 4, 7, 1, 2, 3, 5, 6, 8, 9}) {
        weakregistry::leave(registry, members[i].get());
        expected.erase(std::find(expected.begin(), expected.end(), members[i]));
        EXPECT_EQ(walked(), expected) << i;
        EXPECT_EQ(registry->lockContainsIdenticalPtr(members[i]),
                  std::count(expected.begin(), expected.end(), members[i]) > 0)
            << i;
    }
    EXPECT_EQ(registry->lockCount(), 1u) << "holders of members that left are purged";
    EXPECT_EQ(registry->lockObjectAtIndex(0), members[10]);
}

TEST(WeakRegistry, MembersComeAndGoOnManyThreads) {
    auto registry = freshRegistry();
    Ref<Member> keeper = Member::make(registry);
    std::atomic<int> lookups{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                Ref<Member> m = Member::make(registry);
                for (const Ref<Member>& live : registry->lockCreateArrayCopyFromObjects())
                    if (live) ++lookups;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_GT(lookups.load(), 0);
    EXPECT_EQ(registry->count(), 1u);
    EXPECT_EQ(registry->lockCreateArrayCopyFromObjects().front(), keeper);
}

// A walk takes each member strongly. A member whose owner lets go meanwhile is then held only
// by the walk, and its teardown leaves the registry: released under the walk's read lock, that
// teardown would wait for the write lock for ever.
TEST(WeakRegistry, MembersDroppedDuringWalksAreReleasedAfterTheLock) {
    auto registry = freshRegistry();
    testenv::finishWithin(std::chrono::seconds(60), "a walk released a member under its read lock", [&] {
        std::atomic<bool> stop{false};
        std::atomic<long> walks{0};
        std::thread walker([&] {
            while (!stop.load()) {
                registry->lockForEach([](const Ref<Member>&) {});
                ++walks;
            }
        });
        for (int i = 0; i < 100000; ++i) Member::make(registry);  // dropped at once, no teardown call
        stop = true;
        walker.join();
        EXPECT_GT(walks.load(), 0);
    });
    EXPECT_EQ(registry->lockCount(), 0u);
}

TEST(WeakRegistry, MembersLeavingInTeardownCostAFewHolderVisitsEach) {
    // Each leave empties its holder in place; purges then look at the entries only, not at
    // every member's holder again (a purge looked at each live member twice before).
    auto registry = freshRegistry();
    constexpr size_t kMembers = 3000;
    std::vector<Ref<Member>> members;
    for (size_t i = 0; i < kMembers; ++i) members.push_back(Member::make(registry));
    members.clear();
    EXPECT_EQ(registry->lockCount(), 0u);
    EXPECT_LE(registry->holderVisits(), 3 * kMembers + 16);
    // A member taken out by the array's own removal, then gone: its holder is swept all the same.
    const Ref<MutNRLockArray<Plain>> plain = freshRegistryOf<Plain>();
    Ref<Plain> kept = Plain::make(), removed = Plain::make();
    plain->lockAddObject(kept);
    plain->lockAddObject(removed);
    EXPECT_TRUE(plain->lockRemoveIdenticalPtr(removed));
    const Plain* oldAddress = removed.get();
    removed.reset();
    weakregistry::leave(plain, kept.get());
    EXPECT_EQ(plain->lockCount(), 0u);
    Ref<Plain> fresh = Plain::make();
    SCOPED_TRACE(fresh.get() == oldAddress ? "address reused" : "new address");
    plain->lockAddObject(fresh);
    weakregistry::leave(plain, fresh.get());
    EXPECT_EQ(plain->lockCount(), 0u);
}

// Members leaving while a scope lives leave their holders to one purge when the outermost
// scope ends.
TEST(WeakRegistry, MembersLeavingInADeferredScopeArePurgedOnceWhenItEnds) {
    auto registry = freshRegistry();
    constexpr size_t kMembers = 3000;
    std::vector<Ref<Member>> members;
    for (size_t i = 0; i < kMembers; ++i) members.push_back(Member::make(registry));
    {
        basics::DeferredPurges outer;
        {
            basics::DeferredPurges inner;
            members.erase(members.begin() + 10, members.end());
        }
        // The emptied holders wait for the outer scope; walks and lookups skip them already.
        EXPECT_EQ(registry->lockCount(), kMembers);
        EXPECT_EQ(registry->lockCreateArrayCopyFromObjects().size(), 10u);
        EXPECT_EQ(registry->holderVisits(), 0u);
    }
    EXPECT_EQ(registry->lockCount(), 10u);
    EXPECT_LE(registry->holderVisits(), kMembers + 16);
    members.clear();
    EXPECT_EQ(registry->lockCount(), 0u);

    // A registry freed while it owes its purge is skipped when the scope ends.
    basics::DeferredPurges scope;
    auto gone = freshRegistry();
    for (int i = 0; i < 30; ++i) Member::make(gone);
    gone.reset();
}

TEST(WeakRegistry, MembersLeaveOnOtherThreadsWhileAScopeEnds) {
    auto registry = freshRegistry();
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            std::vector<Ref<Member>> batch;
            for (int i = 0; i < 64; ++i) batch.push_back(Member::make(registry));
        }
    });
    for (int i = 0; i < 200; ++i) {
        basics::DeferredPurges scope;
        std::vector<Ref<Member>> batch;
        for (int j = 0; j < 64; ++j) batch.push_back(Member::make(registry));
    }
    stop = true;
    churn.join();
    Member::make(registry);  // a leave outside any scope purges what is left
    EXPECT_EQ(registry->lockCount(), 0u);
}

// A member of a plain list of weak references takes only its own entries out, found also while
// it is torn down, and a new object at its old address is not taken for it.
TEST(WeakRefList, AMemberErasesItsOwnEntriesOnly) {
    std::vector<WeakRef<Object>> list;
    Ref<Plain> a = Plain::make(), b = Plain::make();
    WeakRef<Object> goneWithoutLeaving;
    {
        Ref<Plain> c = Plain::make();
        goneWithoutLeaving = c;
        list = {a, b, c, a};
    }
    weakrefs::erase(list, a.get());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].lock(), b);
    EXPECT_TRUE(list[1].expired());
    weakrefs::erase(list, nullptr);
    EXPECT_EQ(list.size(), 2u);

    class Leaver : public Object {
    public:
        std::vector<WeakRef<Object>>* list = nullptr;
        void prepareToBeDeleted() override {
            if (objectDeleted()) return;
            weakrefs::erase(*list, this);
            Object::prepareToBeDeleted();
        }
    };
    Ref<Leaver> leaver = makeObject<Leaver>();
    leaver->list = &list;
    list.push_back(leaver);
    leaver.reset();
    EXPECT_EQ(list.size(), 2u) << "a member in its teardown finds its entry";
    EXPECT_EQ(list[0].lock(), b);
}

}  // namespace
