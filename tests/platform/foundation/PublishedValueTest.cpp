#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/PublishedValue.h"

namespace {

TEST(PublishedValue, AReplacedValueLivesUntilItsReaderEndsAndIsFreedByTheEditor) {
    PublishedValue<std::shared_ptr<std::string>> slot(std::make_shared<std::string>("first"));
    std::weak_ptr<std::string> first = slot.load();
    std::weak_ptr<std::string> second;
    {
        auto reader = slot.read();
        slot.store(std::make_shared<std::string>("second"));
        second = slot.load();
        EXPECT_EQ(**reader, "first");  // the reader keeps what it took
        EXPECT_FALSE(first.expired());
        EXPECT_EQ(slot.retiredCount(), 1u);
        EXPECT_EQ(*slot.load(), "second");
    }
    EXPECT_FALSE(first.expired());  // readers free nothing
    EXPECT_EQ(slot.exchange(std::make_shared<std::string>("third")).get(), second.lock().get());
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(slot.retiredCount(), 0u);

    // An edit that answers nothing publishes nothing.
    EXPECT_FALSE(slot.update([](const auto&) { return std::optional<std::shared_ptr<std::string>>(); }));
    EXPECT_EQ(*slot.load(), "third");
}

// On release, reads and writes the slot it sat in: under the write lock this would deadlock.
struct Probe;
using Slot = PublishedValue<std::shared_ptr<Probe>>;
struct Probe {
    Probe(Slot* s, std::string n) : slot(s), name(std::move(n)) {}
    Slot* slot;
    std::string name;
    std::string sawOnRelease;
    std::string* report = nullptr;
    ~Probe() {
        if (!slot) return;
        auto now = slot->load();
        if (report) *report = now ? now->name : "(empty)";
        if (!now) slot->store(std::make_shared<Probe>(nullptr, "refill"));
    }
};

TEST(PublishedValue, FreedValuesMayUseTheirSlot) {
    Slot slot;
    std::string saw;
    auto old = std::make_shared<Probe>(&slot, "old");
    old->report = &saw;
    slot.store(std::move(old));
    slot.store(nullptr);
    EXPECT_EQ(saw, "(empty)");
    ASSERT_TRUE(slot.load());
    EXPECT_EQ(slot.load()->name, "refill");
}

// Run under ThreadSanitizer too: every value a reader takes must be fully written and alive.
TEST(PublishedValue, ReadersSeeWholeLiveValuesWhileWritersReplaceThem) {
    struct Pair {
        long a = 0;
        std::vector<long> b;
    };
    PublishedValue<Pair> slot;
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                auto p = slot.read();
                if (!p->b.empty() && p->b.back() != p->a) ++torn;
                ++reads;
            }
        });
    // The writers start once the readers read, so that on a loaded machine the two overlap.
    while (reads.load() < 3) std::this_thread::yield();
    std::thread second([&] {
        for (long i = 1; i <= 5000; ++i) slot.update([&](const Pair& now) { return std::optional<Pair>(now); });
    });
    for (long i = 1; i <= 5000; ++i) slot.store({i, std::vector<long>(8, i)});
    second.join();
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(slot.load().a, 5000);
}

}  // namespace
