#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kits/weakref/HoldR.h"

namespace {
// Marks its own destruction so a reader can tell a live object from a dead one.
class Probe : public Object {
public:
    static Ref<Probe> make() { return makeObject<Probe>(); }
    ~Probe() override { magic = 0; }
    std::atomic<int> magic{0x5eed};

protected:
    Probe() = default;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST(HoldR, ExportsItsVersion) {
    EXPECT_EQ(HoldRVersionNumber, 1.0);
    EXPECT_STREQ(reinterpret_cast<const char*>(HoldRVersionString), "@(#)PROGRAM:HoldR  PROJECT:JEXO-1\n");
}

TEST(HoldR, ReferenceZeroesAndNeverRetains) {
    EXPECT_EQ(HoldRef::initWithObject(nullptr)->object(), nullptr);
    EXPECT_EQ(HoldRef::make()->object(), nullptr);

    auto first = Probe::make();
    auto second = Probe::make();
    auto ref = HoldRef::initWithObject(first);
    EXPECT_EQ(ref->object(), first);
    EXPECT_EQ(first.use_count(), 1);

    ref->setObject(second);
    EXPECT_EQ(ref->object(), second);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 1);

    WeakRef<Probe> watch = second;
    second.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ref->object(), nullptr);

    // Dropping the holder leaves the object alone.
    ref->setObject(first);
    ref.reset();
    EXPECT_EQ(first->magic.load(), 0x5eed);
}

// Readers race the release of the only owner and a writer that swaps the target: every
// read answers nullptr or a live object that stays alive while the reader holds it.
TEST(HoldR, ReadsRaceDestructionOnAnotherThread) {
    constexpr int kRounds = 300;
    constexpr int kReaders = 4;
    auto ref = HoldRef::make();
    std::atomic<bool> stop{false};
    std::atomic<long> deadReads{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto obj = std::dynamic_pointer_cast<Probe>(ref->object());
                if (!obj) continue;
                if (obj->magic.load() != 0x5eed) deadReads++;
            }
        });
    }
    std::thread swapper([&] {
        auto spare = Probe::make();
        for (int i = 0; i < kRounds; ++i) ref->setObject(i % 2 ? spare : nullptr);
    });
    for (int i = 0; i < kRounds; ++i) {
        auto owner = Probe::make();
        ref->setObject(owner);
        std::thread killer([owner = std::move(owner)]() mutable { owner.reset(); });
        killer.join();
    }
    swapper.join();
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(deadReads.load(), 0);
    // Every target is gone by now.
    EXPECT_EQ(ref->object(), nullptr);
}
