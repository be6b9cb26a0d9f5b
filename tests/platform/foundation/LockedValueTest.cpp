/*
 * Checks a lock-guarded value that is read and replaced as a whole. The tests cover copies that
 * are independent of the slot, the release of a replaced value, and threads racing to fill or read
 * one slot. For the release, Probe's destructor goes back to its slot and records what it finds
 * there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/LockedValue.h"

namespace {

// Slot and Probe refer to each other, so the name comes first; shared_ptr accepts a type that is
// still incomplete.
struct Probe;
using Slot = LockedValue<std::shared_ptr<Probe>>;

// On release, reads and writes the slot it sat in: under the slot's lock this would deadlock.
struct Probe {
    Probe(Slot* s, std::string n, std::string* saw) : slot(s), name(std::move(n)), sawOnRelease(saw) {}
    Probe(const Probe&) = delete;
    Slot* slot;
    std::string name;
    std::string* sawOnRelease;
    ~Probe() {
        // A null slot makes a probe passive. The refill is built that way, so its own release does
        // not start another refill.
        if (!slot) return;
        std::shared_ptr<Probe> now = slot->get();
        if (sawOnRelease) *sawOnRelease = now ? now->name : "(empty)";
        if (!now) slot->set(std::make_shared<Probe>(nullptr, "refill", nullptr));
    }
};

TEST(LockedValue, GetHandsOutACopy) {
    LockedValue<std::vector<int>> slot(std::vector<int>{1, 2});
    std::vector<int> copy = slot.get();
    copy.push_back(3);
    EXPECT_EQ(slot.get(), (std::vector<int>{1, 2}));
    slot.set({7});
    EXPECT_EQ(copy, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(slot.get(), (std::vector<int>{7}));
}

TEST(LockedValue, ReplacedValueIsReleasedOutsideTheLock) {
    Slot slot;
    std::string saw;
    slot.set(std::make_shared<Probe>(&slot, "old", &saw));
    slot.set(std::make_shared<Probe>(nullptr, "new", nullptr));
    EXPECT_EQ(saw, "new");  // released after the new value went in
    EXPECT_EQ(slot.get()->name, "new");

    // A released value that refills the emptied slot: its write is kept.
    slot.set(std::make_shared<Probe>(&slot, "old2", &saw));
    // The empty value has to be in place before old2 is released. Clearing the slot after the
    // release would wipe out the refill that the destructor stores.
    slot.set(nullptr);
    EXPECT_EQ(saw, "(empty)");
    ASSERT_TRUE(slot.get());
    EXPECT_EQ(slot.get()->name, "refill");
}

TEST(LockedValue, SetIfEmptyMakesOnlyForAnEmptySlot) {
    LockedValue<std::shared_ptr<int>> slot;
    int made = 0;
    auto make = [&] {
        ++made;
        return std::make_shared<int>(made);
    };
    slot.setIfEmpty(make);
    slot.setIfEmpty(make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(*slot.get(), 1);
    slot.set(nullptr);
    slot.setIfEmpty(make);
    EXPECT_EQ(*slot.get(), 2);

    // Racing threads make one value between them.
    LockedValue<std::shared_ptr<int>> raced;
    // Counts factory calls across 8 threads. Testing for empty and storing must be one step, or
    // two threads could both find the slot empty and both make a value.
    std::atomic<int> makes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { raced.setIfEmpty([&] { return std::make_shared<int>(++makes); }); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(makes.load(), 1);
}

TEST(LockedValue, ReadersNeverSeeAHalfWrittenValue) {
    struct Pair {
        long a = 0, b = 0;
    };
    LockedValue<Pair> slot;
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                Pair p = slot.get();
                if (p.a != p.b) ++torn;
            }
        });
    // Both halves carry the same i, so a reader that sees 5 beside 4 has copied a value in the
    // middle of a write.
    for (long i = 1; i <= 20000; ++i) slot.set({i, i});
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
