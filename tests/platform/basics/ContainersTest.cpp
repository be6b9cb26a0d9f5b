/*
 * Tests pin down the contract of the locking arrays and dictionaries, strong and weak, and of the
 * holder class that keeps one object either way. Small objects with an id and a teardown hook go
 * in, and the tests then check ids, pointer identity, counts and reference counts. Methods with
 * the lock prefix are called bare, while the plain ones and the inner container are used between
 * rdlock or wrlock and unlock; count() is also read without a lock. Weak entries outlive their
 * objects as empty holders, so counts can exceed the live members until a purge. Two tests run
 * threads against a shared array and check its invariants.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/basics/MutNRLockDict.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/Value.h"

namespace {
// Test member whose hook runs at the start of its teardown, before the base class's part. The
// constructor is protected, so tests get instances through make(), already owned by a Ref.
class Item : public Object {
public:
    static Ref<Item> make(int id = 0) { return makeObject<Item>(id); }
    int id;
    std::function<void(Item*)> onTeardown;
    void prepareToBeDeleted() override {
        // Keeps the hook from running again on an object that already counts as deleted.
        if (objectDeleted()) return;
        if (onTeardown) onTeardown(this);
        Object::prepareToBeDeleted();
    }

protected:
    explicit Item(int i) : id(i) {}
    friend struct ::ObjectFactory;
};

// An interface that does not derive from Object, implemented by an Object.
class Listener {
public:
    virtual ~Listener() = default;
    virtual int heard() const = 0;
};
// Has two polymorphic bases, so a Listener pointer to it need not hold the same address as an
// Object pointer. The holder and weak array tests use it to check that identity and lifetime still
// work through the interface.
class ListeningItem : public Object, public Listener {
public:
    static Ref<ListeningItem> make() { return makeObject<ListeningItem>(); }
    int heard() const override { return 7; }

protected:
    ListeningItem() = default;
    friend struct ::ObjectFactory;
};

// Dereferences the elements unchecked, so the sequence must not contain null. For a weak array,
// pass the copy made from objects, which leaves dead members out.
template <class A>
std::vector<int> ids(const A& items) {
    std::vector<int> out;
    for (auto& item : items) out.push_back(item->id);
    return out;
}
}  // namespace

TEST(MutLockArray, IndexesOutsideTheArrayFindNothing) {
    struct Case {
        long index;
        bool inserts;
        bool hasObject;
    };
    // With two members, objects exist at 0 and 1, while insertion also accepts 2, the end
    // position. Index 3 would leave a gap and is refused, as are negative indexes and kNotFound.
    const Case cases[] = {{-1, false, false}, {kNotFound, false, false}, {0, true, true},
                          {1, true, true},    {2, true, false},          {3, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // A new array per case, because a successful insertion changes which indexes are valid.
        auto arr = MutLockArray<Item>::make();
        arr->lockAddObjectsFromArray({Item::make(1), Item::make(2)});
        EXPECT_EQ(arr->lockObjectAtIndex(c.index) != nullptr, c.hasObject);
        EXPECT_EQ(arr->lockInsertObject(Item::make(9), c.index), c.inserts);
        EXPECT_EQ(arr->count(), c.inserts ? 3u : 2u);
        // Removal succeeds exactly when the insertion did: at index 2 the inserted object is now
        // there to remove, but at index 3 the array still has two members.
        EXPECT_EQ(arr->lockRemoveObjectAtIndex(c.index), c.inserts);
    }
    auto arr = MutLockArray<Item>::make();
    EXPECT_EQ(arr->lockFirstObject(), nullptr);
    EXPECT_EQ(arr->lockLastObject(), nullptr);
    // Index 0 is a valid insertion point even in an empty array, so the refusal here comes from
    // the null object. Adding null is likewise ignored and leaves the count at 0.
    EXPECT_FALSE(arr->lockInsertObject(nullptr, 0));
    arr->lockAddObject(nullptr);
    EXPECT_EQ(arr->lockCount(), 0u);
}

TEST(MutLockArray, IdentityOperationsComparePointers) {
    // The twin has the same id as a but is another object, so a comparison by content would
    // wrongly find it.
    auto a = Item::make(1), b = Item::make(2), twinOfA = Item::make(1);
    auto arr = MutLockArray<Item>::initWithCapacity(4);
    arr->lockAddObjectsFromArray({a, b, a});
    EXPECT_EQ(arr->lockIndexOfIdenticalPtr(a), 0);
    EXPECT_EQ(arr->lockIndexOfIdenticalPtr(b), 1);
    EXPECT_EQ(arr->lockIndexOfIdenticalPtr(twinOfA), kNotFound);
    EXPECT_EQ(arr->lockIndexOfIdenticalPtr(nullptr), kNotFound);
    EXPECT_FALSE(arr->lockContainsIdenticalPtr(twinOfA));
    EXPECT_FALSE(arr->lockRemoveIdenticalPtr(twinOfA));

    EXPECT_TRUE(arr->lockRemoveIdenticalPtr(a));  // the first occurrence only
    EXPECT_EQ(ids(arr->lockCreateArrayCopy()), (std::vector<int>{2, 1}));
    EXPECT_EQ(arr->lockIndexOfIdenticalPtr(a), 1);

    // A member found through another static type (an Object-typed reference).
    Ref<Object> asObject = b;
    auto objects = MutLockArray<Object>::make();
    objects->lockAddObject(a);
    objects->lockAddObject(b);
    // The argument is a Ref<Item> and the array holds Ref<Object>; the search must match the
    // object behind both types. The next check does the reverse, and finds b at 0 because the
    // first a was removed.
    EXPECT_EQ(objects->lockIndexOfIdenticalPtr(b), 1);
    EXPECT_EQ(arr->lockIndexOfIdenticalPtr(asObject), 0);

    arr->lockReplaceWithObjectsFromArray({b, b, a});
    // Unlike lockRemoveIdenticalPtr, this removes all occurrences and returns how many: {b, b, a}
    // gives 2 and leaves a.
    EXPECT_EQ(arr->lockRemoveObject(b), 2u);
    EXPECT_EQ(ids(arr->lockCreateArrayCopy()), (std::vector<int>{1}));
    EXPECT_TRUE(arr->lockReplaceObjectAtIndex(0, b));
    // Replacing never appends: with one member, index 1 is refused, although an insertion there
    // would be accepted.
    EXPECT_FALSE(arr->lockReplaceObjectAtIndex(1, b));
    EXPECT_EQ(arr->lockFirstObject(), b);
}

TEST(MutLockArray, SortsStablyWithEitherComparatorForm) {
    auto arr = MutLockArray<Item>::make();
    for (int id : {3, 1, 2, 1}) arr->lockAddObject(Item::make(id));
    // Remembers the earlier of the two members with id 1. Ids alone cannot show stability, so its
    // position is checked after both sorts.
    auto firstOne = arr->lockObjectAtIndex(1);
    arr->lockSortUsingComparator([](const Ref<Item>& a, const Ref<Item>& b) { return a->id < b->id; });
    EXPECT_EQ(ids(arr->lockCreateArrayCopy()), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(arr->lockFirstObject(), firstOne);
    // Three-way result, descending.
    arr->lockSortUsingComparator([](const Ref<Item>& a, const Ref<Item>& b) { return b->id - a->id; });
    // For ids 1 and 3 the comparator returns 2, and a positive number puts the first argument
    // after the second. A bool true means the opposite, so the sort has to tell the two forms
    // apart by return type.
    EXPECT_EQ(ids(arr->lockCreateArrayCopy()), (std::vector<int>{3, 2, 1, 1}));
    EXPECT_EQ(arr->lockObjectAtIndex(2), firstOne);
}

TEST(MutLockArray, WalksAndDirectEditsUnderTheLock) {
    auto arr = MutLockArray<Item>::make();
    for (int id = 0; id < 5; ++id) arr->lockAddObject(Item::make(id));
    std::vector<int> seen;
    // A callback that returns bool ends the walk with false, after the member has been visited: 0
    // and 1 return true, 2 is recorded and then stops it.
    arr->lockForEach([&](const Ref<Item>& item) {
        seen.push_back(item->id);
        return item->id < 2;  // stop after the third
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    seen.clear();
    // The plain reverseForEach is called with the read lock already held, and the caller has to
    // release it afterwards.
    arr->rdlock();
    arr->reverseForEach([&](const Ref<Item>& item) { seen.push_back(item->id); });
    arr->unlock();
    EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1, 0}));

    // Edits made on the inner array show in count() once the write lock is released.
    arr->wrlock();
    arr->array().push_back(Item::make(5));
    arr->array().erase(arr->array().begin());
    arr->array().push_back(Item::make(6));
    arr->unlock();
    // Five members, plus one, minus one, plus one makes 6. Reading count() without the lock checks
    // that it was brought up to date after the direct edits.
    EXPECT_EQ(arr->count(), 6u);
    EXPECT_EQ(arr->lockCount(), 6u);
}

// A member's teardown runs after the lock is given up, so it may use the same array.
TEST(MutLockArray, MemberTeardownMayUseTheArray) {
    auto arr = MutLockArray<Item>::make();
    std::vector<size_t> countsSeen;
    auto addItem = [&] {
        auto item = Item::make();
        // The hook takes the array's lock itself, so a removal that destroyed the member while
        // still holding the lock could deadlock here.
        item->onTeardown = [&](Item*) { countsSeen.push_back(arr->lockCount()); };
        arr->lockAddObject(item);
    };
    for (int i = 0; i < 4; ++i) addItem();
    EXPECT_TRUE(arr->lockRemoveObjectAtIndex(0));
    EXPECT_TRUE(arr->lockRemoveIdenticalPtr(arr->lockLastObject().get()));
    // The replacement has no hook. That leaves one hooked member for the final clearing, which is
    // why the expected list ends in a single 0.
    EXPECT_TRUE(arr->lockReplaceObjectAtIndex(0, Item::make()));
    arr->lockRemoveAllObjects();
    // Counts seen by the four hooks: 3 after the first removal, 2 after the second, still 2 after
    // a replacement, and 0 when the array is cleared.
    EXPECT_EQ(countsSeen, (std::vector<size_t>{3, 2, 2, 0}));
}

// Writers insert, remove, replace and sort while readers walk: under the read lock the
// array is always whole, count() agrees with it, and the final count adds up.
TEST(MutLockArray, ConcurrentReadersAndWritersKeepInvariants) {
    auto arr = MutLockArray<Item>::make();
    constexpr int kWriters = 3, kReaders = 3, kOps = 2000;
    // Successful insertions minus successful removals over all writers. It must equal the array's
    // count once the threads have joined.
    std::atomic<long> net{0};
    std::atomic<int> writersLeft{kWriters};
    std::atomic<long> readerFaults{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            // Seeding by writer number repeats the same random draws on each run, though the
            // interleaving of the threads still varies.
            std::mt19937 rng(w);
            for (int i = 0; i < kOps; ++i) {
                switch (rng() % 5) {
                    case 0:
                    case 1:
                        arr->lockAddObject(Item::make(i));
                        net++;
                        break;
                    case 2:
                        // The index can reach count() + 1, one past the last valid position, so
                        // refusals occur too. Other writers may also change the count before the
                        // insertion, so the return value decides whether net changes.
                        if (arr->lockInsertObject(Item::make(i), static_cast<long>(rng() % (arr->count() + 2)))) net++;
                        break;
                    case 3:
                        // Adding 1 avoids a remainder by zero on an empty array, and lets the
                        // index equal the count, which must be refused.
                        if (arr->lockRemoveObjectAtIndex(static_cast<long>(rng() % (arr->count() + 1)))) net--;
                        break;
                    case 4:
                        if (i % 50 == 0)
                            arr->lockSortUsingComparator([](auto& a, auto& b) { return a->id < b->id; });
                        else
                            arr->lockReplaceObjectAtIndex(0, Item::make(-1));
                        break;
                }
            }
            writersLeft--;
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            while (writersLeft.load() > 0) {
                arr->rdlock();
                // Both numbers are read under one read lock; without it a writer could change the
                // array between the two reads.
                if (arr->count() != arr->array().size()) readerFaults++;
                for (auto& item : arr->array())
                    if (!item) readerFaults++;
                arr->unlock();
                // The copy is walked with no lock held, so writers can carry on, and its
                // references keep the members alive.
                for (auto& item : arr->lockCreateArrayCopy())
                    if (!item) readerFaults++;
                arr->lockForEach([&](const Ref<Item>& item) { readerFaults += item ? 0 : 1; });
                (void)arr->lockObjectAtIndex(static_cast<long>(arr->count()) - 1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(readerFaults.load(), 0);
    EXPECT_EQ(static_cast<long>(arr->count()), net.load());
    EXPECT_EQ(arr->lockCount(), arr->count());
}

TEST(MutNRLockArray, HoldsStronglyUntilTheFlagThenWeakly) {
    auto arr = MutNRLockArray<Item>::make();
    WeakRef<Item> strongOne;
    {
        auto item = Item::make(1);
        strongOne = item;
        arr->lockAddObject(item);
    }
    // Added before the flag was set, the item is held strongly and survives the end of its block.
    EXPECT_FALSE(strongOne.expired());

    arr->setHoldrFlag(true);
    auto kept = Item::make(2);
    {
        auto gone = Item::make(3);
        arr->lockAddObject(gone);
        // Inserting at 0 shifts the others, giving ids 2, 1, 3. Object 3 then dies with the block,
        // leaving an empty holder at index 2.
        arr->lockInsertObject(kept, 0);
        EXPECT_EQ(arr->lockObjectAtIndex(2), gone);
    }
    EXPECT_EQ(arr->lockCount(), 3u);
    EXPECT_EQ(arr->lockObjectAtIndex(2), nullptr);
    // Item 1 is still alive although nothing outside the array owns it: setting the flag does not
    // weaken holders added earlier. The copy of holders below still has 3 entries, this one just
    // the 2 live objects.
    EXPECT_EQ(ids(arr->lockCreateArrayCopyFromObjects()), (std::vector<int>{2, 1}));
    EXPECT_EQ(arr->lockCreateArrayCopy().size(), 3u);
    EXPECT_EQ(arr->lockPurgeEmptyHolders(), 1u);
    EXPECT_EQ(arr->count(), 2u);
    EXPECT_EQ(arr->lockIndexOfIdenticalPtr(kept), 0);
    EXPECT_TRUE(arr->lockRemoveIdenticalPtr(kept));
    EXPECT_FALSE(arr->lockContainsIdenticalPtr(kept));
    // The test's own reference is the sole owner, so the weak array never kept a strong one.
    EXPECT_EQ(kept.use_count(), 1);
}

// The registry pattern: an object removes itself from a weak array in its teardown, which
// runs when its last owner lets go (its weak references already read nullptr by then).
TEST(MutNRLockArray, ObjectRemovesItselfDuringTeardown) {
    auto registry = MutNRLockArray<Item>::make();
    registry->setHoldrFlag(true);
    bool removed = false;
    auto item = Item::make(1);
    // The raw pointer is needed because weak references to the object have already expired.
    // Removal and purge share one write lock, and so use the plain methods rather than those that
    // lock for themselves.
    item->onTeardown = [&](Item* self) {
        registry->wrlock();
        removed = registry->removeIdenticalPtr(self);
        registry->purgeEmptyHolders();
        registry->unlock();
    };
    registry->lockAddObject(item);
    registry->lockAddObject(Item::make(2));  // gone at once, purged by the teardown above
    const Item* oldAddress = item.get();
    item.reset();
    EXPECT_TRUE(removed);
    EXPECT_EQ(registry->lockCount(), 0u);

    // A stale holder never matches a new object, even one at the same address.
    auto stale = Item::make(3);
    registry->lockAddObject(stale);
    oldAddress = stale.get();
    stale.reset();
    // The allocator may hand out the address just freed. The trace message records whether it did,
    // since only then is the address comparison really put to the test.
    auto fresh = Item::make(4);
    SCOPED_TRACE(fresh.get() == oldAddress ? "address reused" : "new address");
    EXPECT_FALSE(registry->lockContainsIdenticalPtr(fresh));
    EXPECT_FALSE(registry->lockRemoveIdenticalPtr(fresh));
    // The empty holder still counts until it is purged.
    EXPECT_EQ(registry->lockCount(), 1u);
}

// Members die on other threads while readers walk: a walked member is alive for its call.
TEST(MutNRLockArray, ConcurrentTeardownWhileWalking) {
    auto arr = MutNRLockArray<Item>::make();
    arr->setHoldrFlag(true);
    constexpr int kRounds = 400;
    std::atomic<bool> done{false};
    std::atomic<long> faults{0};
    std::thread reader([&] {
        while (!done.load()) {
            // Live items all have id 42, so a different value would mean that a member was read
            // outside its lifetime.
            arr->lockForEach([&](const Ref<Item>& item) { faults += item->id == 42 ? 0 : 1; });
            for (auto& item : arr->lockCreateArrayCopyFromObjects()) faults += item->id == 42 ? 0 : 1;
        }
    });
    std::thread purger([&] {
        while (!done.load()) arr->lockPurgeEmptyHolders();
    });
    for (int i = 0; i < kRounds; ++i) {
        auto item = Item::make(42);
        arr->lockAddObject(item);
        // Moving the reference gives the new thread the test's sole ownership, so the release
        // happens off this thread. If the reader holds a reference at that moment, the item dies
        // when the reader lets go.
        std::thread([item = std::move(item)]() mutable { item.reset(); }).join();
    }
    done = true;
    reader.join();
    purger.join();
    // The purger may have made its last pass before the final item died, so one more purge is
    // needed before expecting 0.
    arr->lockPurgeEmptyHolders();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(arr->count(), 0u);
}

TEST(MutLockDict, StoresRefsAndValues) {
    auto refs = MutLockDict<Ref<Item>>::make();
    auto one = Item::make(1);
    refs->lockSetObject(one, "one");
    refs->lockSetObject(Item::make(2), "two");
    EXPECT_EQ(refs->lockObjectForKey("one"), one);
    EXPECT_EQ(refs->lockObjectForKey("missing"), nullptr);
    refs->lockSetObject(nullptr, "two");  // nullptr removes
    EXPECT_EQ(refs->lockAllKeys(), (std::vector<std::string>{"one"}));
    EXPECT_FALSE(refs->lockRemoveObjectForKey("two"));
    refs->lockAddEntriesFromDictionary({{"b", Item::make(3)}, {"a", one}});
    // Keys come back sorted, not in the order they were added: "b" was listed before "a", and
    // "one" was there first.
    EXPECT_EQ(refs->lockAllKeys(), (std::vector<std::string>{"a", "b", "one"}));
    auto copy = refs->lockCreateDictCopy();
    refs->lockRemoveAllObjects();
    EXPECT_EQ(refs->count(), 0u);
    EXPECT_EQ(copy.size(), 3u);

    auto values = MutLockDict<Value>::make();
    values->lockSetObject(Value(3), "n");
    values->lockSetObject(Value(), "null");  // a null Value is a value
    EXPECT_EQ(values->lockCount(), 2u);
    EXPECT_EQ(values->lockObjectForKey("n").toInt(), 3);
    EXPECT_TRUE(values->lockObjectForKey("missing").isNull());
    values->rdlock();
    // Lookup returns a null Value both for a stored null and for a missing key, so the inner
    // dictionary is asked whether the key exists.
    EXPECT_EQ(values->dict().count("null"), 1u);
    values->unlock();
}

TEST(MutNRLockDict, ValuesAreWeak) {
    auto dict = MutNRLockDict<Item>::make();
    auto kept = Item::make(1);
    dict->lockSetObject(kept, "kept");
    dict->lockSetObject(Item::make(2), "gone");
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(dict->lockObjectForKey("kept"), kept);
    EXPECT_EQ(dict->lockObjectForKey("gone"), nullptr);
    // The copy leaves out the dead entry, while lockCount() includes it until the purge.
    EXPECT_EQ(dict->lockCreateDictCopy().size(), 1u);
    EXPECT_EQ(dict->lockCount(), 2u);
    EXPECT_EQ(dict->lockPurgeEmptyHolders(), 1u);
    EXPECT_EQ(dict->lockAllKeys(), (std::vector<std::string>{"kept"}));
    dict->lockSetObject(nullptr, "kept");
    EXPECT_EQ(dict->count(), 0u);
}

TEST(ObjectHolder, HoldsStronglyOrWeakly) {
    // A null object gives no holder at all in the strong form, but an empty holder in the weak
    // form.
    EXPECT_EQ(ObjectHolder::initWithObject(nullptr), nullptr);
    auto empty = ObjectHolder::initWithHoldRObject(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isEmpty());

    auto item = Item::make(5);
    auto strong = ObjectHolder::initWithObject(item);
    auto weak = ObjectHolder::initWithHoldRObject(item);
    // One reference is the test's and one the strong holder's; the weak holder adds none.
    EXPECT_EQ(item.use_count(), 2);
    EXPECT_EQ(weak->objectAs<Item>(), item);
    EXPECT_EQ(weak->objectAs<ListeningItem>(), nullptr);  // not that type
    EXPECT_TRUE(weak->holdsIdenticalPtr(item.get()));

    WeakRef<Item> watch = item;
    item.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_NE(weak->object(), nullptr);
    // The temporary returned by object() keeps the item alive while the holder switches to weak.
    // It is released at the end of the statement, and the item dies then.
    strong->setHoldRObject(strong->object());  // now nothing holds it strongly
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(weak->object(), nullptr);
    EXPECT_TRUE(strong->isEmpty());

    // An interface reference is held through the object behind it.
    auto listener = ListeningItem::make();
    Ref<Listener> asListener = listener;
    auto holder = ObjectHolder::make();
    holder->setHoldRObject(asListener);
    ASSERT_NE(holder->objectAs<Listener>(), nullptr);
    EXPECT_EQ(holder->objectAs<Listener>()->heard(), 7);

    EXPECT_FALSE(holder->deleted());
    holder->prepareToBeDeleted();
    EXPECT_TRUE(holder->deleted());
    holder->setDeleted(false);
    EXPECT_FALSE(holder->deleted());
}

TEST(ObjectHolder, InterfaceMembersInWeakContainers) {
    auto arr = MutNRLockArray<Listener>::make();
    arr->setHoldrFlag(true);
    auto listener = ListeningItem::make();
    arr->lockAddObject(listener);
    // Searches by the interface pointer, whose address may differ from that of the Object part.
    EXPECT_EQ(arr->lockIndexOfIdenticalPtr(static_cast<Listener*>(listener.get())), 0);
    int total = 0;
    arr->lockForEach([&](const Ref<Listener>& l) { total += l->heard(); });
    EXPECT_EQ(total, 7);
    listener.reset();
    EXPECT_EQ(arr->lockObjectAtIndex(0), nullptr);
}
