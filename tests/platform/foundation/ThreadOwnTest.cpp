#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/ThreadOwn.h"

namespace {

// Counts the probes made and ended, and whether each ended on the thread that made it.
struct Probe {
    static inline std::atomic<int> made{0}, ended{0}, endedElsewhere{0};
    std::thread::id maker = std::this_thread::get_id();
    int uses = 0;
    Probe() { ++made; }
    ~Probe() {
        ++ended;
        if (maker != std::this_thread::get_id()) ++endedElsewhere;
    }
};
struct OtherProbe {
    int uses = 0;
};

// "mine" is a fresh thread's: the main thread's own would stay for the process, and a second run
// of the case in it would find it made already.
void eachThreadHasItsOwnUntilItEnds() {
    Probe::made = Probe::ended = Probe::endedElsewhere = 0;
    Probe& mine = threadOwn<Probe>();
    ++mine.uses;
    EXPECT_EQ(&threadOwn<Probe>(), &mine);
    EXPECT_EQ(threadOwn<Probe>().uses, 1);
    EXPECT_NE(static_cast<void*>(&threadOwn<OtherProbe>()), static_cast<void*>(&mine));
    EXPECT_EQ(threadOwn<OtherProbe>().uses, 0);
    EXPECT_EQ(Probe::made, 1);

    constexpr int kThreads = 8, kUsers = 5;
    std::vector<const Probe*> theirs(kThreads, nullptr);
    std::vector<int> uses(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            if (i >= kUsers) return;  // a thread that never asks makes none
            for (int n = 0; n < 3; ++n) ++threadOwn<Probe>().uses;
            theirs[size_t(i)] = &threadOwn<Probe>();
            uses[size_t(i)] = threadOwn<Probe>().uses;
        });
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(Probe::made, 1 + kUsers);
    EXPECT_EQ(Probe::ended, kUsers) << "each thread's own ends with it";
    EXPECT_EQ(Probe::endedElsewhere, 0);
    for (int i = 0; i < kUsers; ++i) {
        EXPECT_EQ(uses[size_t(i)], 3) << "thread " << i;
        EXPECT_NE(theirs[size_t(i)], &mine) << "thread " << i;
    }
    EXPECT_EQ(&threadOwn<Probe>(), &mine);
    EXPECT_EQ(mine.uses, 1);
}

TEST(ThreadOwn, EachThreadHasItsOwnUntilItEnds) {
    std::thread(eachThreadHasItsOwnUntilItEnds).join();
    EXPECT_EQ(Probe::ended, Probe::made) << "the asking thread's own ended with it too";
}

}  // namespace
