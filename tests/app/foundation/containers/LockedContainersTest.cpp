/*
 * Exercises three lockable containers, first through calls that take the lock themselves and then
 * through plain calls made while the test holds it. The index set is probed from other threads to
 * tell exclusive from shared locking, then filled by several writers at once. The named arrays are
 * sorted and described by name, with and without one. The holder is switched between strong and
 * weak keeping of its object, with weak references in the test showing whether the object is still
 * alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "app/foundation/containers/LockObjectHolder.h"
#include "app/foundation/containers/MutLockIndexSet.h"
#include "app/foundation/containers/NamedMutLockArray.h"
#include "platform/foundation/Log.h"

namespace {

class Thing : public Object {
public:
    static Ref<Thing> make() { return makeObject<Thing>(); }

protected:
    Thing() = default;
    friend struct ::ObjectFactory;
};

TEST(MutLockIndexSet, LockedAndPlainFormsAgree) {
    auto set = MutLockIndexSet::make();
    set->lockAddIndexes({1, 5, 9});
    set->lockAddIndex(3);
    set->lockRemoveIndexes({5, 7});
    EXPECT_EQ(set->lockCreateIndexSetCopy(), (MutLockIndexSet::IndexSet{1, 3, 9}));
    EXPECT_TRUE(set->lockContainsIndex(9));
    EXPECT_EQ(set->lockCount(), 3u);

    // The attempt runs on a second thread, since the question is whether somebody other than the
    // holder gets in. A lock that was gained is released on that same thread, and the join makes
    // got readable here.
    auto tryFromOtherThread = [&] {
        bool got = false;
        std::thread([&] {
            got = set->tryRdLock();
            if (got) set->unlock();
        }).join();
        return got;
    };
    set->wrlock();
    EXPECT_FALSE(tryFromOtherThread());
    // The plain removeIndex runs inside the write lock this thread already holds; count below does
    // the same under the read lock.
    set->removeIndex(1);
    set->unlock();
    set->rdlock();
    EXPECT_TRUE(tryFromOtherThread());  // readers share
    EXPECT_EQ(set->count(), 2u);
    set->unlock();

    std::vector<std::thread> writers;
    // Thread t adds 1000 + t * 500 up to 499 more: 1000 to 1499 for the first, 2500 to 2999 for
    // the last. The ranges don't overlap or touch the 3 and 9 left in the set, so 4 * 500 + 2
    // gives 2002, and a lost insertion would lower the count.
    for (uint64_t t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (uint64_t i = 0; i < 500; ++i) set->lockAddIndex(1000 + t * 500 + i);
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(set->lockCount(), 2002u);
    set->lockRemoveAllIndexes();
    EXPECT_EQ(set->lockCount(), 0u);
}

TEST(NamedMutLockArray, SortsByNameWithUnnamedLast) {
    using List = NamedMutLockArray<Thing>;
    auto named = [](std::optional<std::string> name) {
        auto list = List::create();
        list->setName(name);
        return list;
    };
    std::vector<Ref<List>> lists{named("beta"), named(std::nullopt), named("Alpha"), named("\u00c9t\u00e9"),
                                 named("gamma")};
    std::stable_sort(lists.begin(), lists.end(),
                     [](const Ref<List>& a, const Ref<List>& b) { return a->nameCompare(*b) < 0; });
    std::vector<std::optional<std::string>> order;
    for (auto& l : lists) order.push_back(l->name());
    EXPECT_EQ(order,
              (std::vector<std::optional<std::string>>{"Alpha", "beta", "gamma", "\u00c9t\u00e9", std::nullopt}));
    EXPECT_EQ(named("ABC")->nameCompare(*named("abc")), 0);

    auto list = named("favourites");
    list->lockAddObject(Thing::make());
    // Finding the prefix at position 0 is a starts-with test, so the text after it, which depends
    // on the object, stays open.
    EXPECT_EQ(list->description().rfind("<NamedMutLockArray: favourites, (<", 0), 0u);
    list->setName(std::nullopt);
    EXPECT_EQ(list->description().rfind("<NamedMutLockArray: (null), ", 0), 0u);
}

TEST(LockObjectHolder, HoldsStronglyOrWeakly) {
    logging::Capture log;
    EXPECT_EQ(LockObjectHolder::createWithObject(nullptr), nullptr);
    EXPECT_TRUE(log.contains("\t\terr: -[LockObjectHolder initWithObject:] - BAIL"));

    auto thing = Thing::make();
    auto holder = LockObjectHolder::createWithObject(thing);
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(holder->deleted());
    EXPECT_EQ(holder->lockObject(), thing);

    WeakRef<Thing> weak = thing;
    // The same object is handed over again, now to be held weakly. Once thing is reset, weak
    // expires, which it couldn't do if the holder had kept its earlier strong reference.
    holder->lockSetHoldRObject(thing);
    thing.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(holder->lockObject(), nullptr);

    auto other = Thing::make();
    holder->lockSetObject(other);
    WeakRef<Thing> weakOther = other;
    other.reset();
    EXPECT_FALSE(weakOther.expired());  // held strongly
    holder->rdlock();
    EXPECT_NE(holder->object(), nullptr);
    holder->unlock();
}

}  // namespace
