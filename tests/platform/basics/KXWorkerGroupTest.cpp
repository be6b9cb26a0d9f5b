// The worker group: every job of a batch runs once on the workers, at the same time where
// there are workers for it, and run() returns only when all have finished; batches from
// two callers do not mix; torn down (also while a batch runs) it finishes the batch, joins,
// and later batches run on the caller. A caller may take jobs beside the workers. The usable
// CPUs are those of the affinity mask.

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/basics/KXWorkerGroup.h"

namespace {
// Every job waits here until `parties` jobs have arrived (false after a generous deadline).
struct Meeting {
    explicit Meeting(size_t n) : parties(n) {}
    bool arrive() {
        std::unique_lock g(lock);
        if (++arrived == parties) met.notify_all();
        return met.wait_for(g, std::chrono::seconds(30), [&] { return arrived >= parties; });
    }
    size_t parties, arrived = 0;
    std::mutex lock;
    std::condition_variable met;
};

TEST(KXWorkerGroupTest, EveryJobRunsOnceOnTheWorkersBeforeRunReturns) {
    auto group = KXWorkerGroup::initWithCount(4);
    ASSERT_EQ(group->workerCount(), 4u);
    const std::thread::id caller = std::this_thread::get_id();
    for (size_t count : {0u, 1u, 3u, 4u, 5u, 128u, 1000u}) {
        for (int batch = 0; batch < 20; ++batch) {
            std::vector<std::atomic<int>> runs(count);
            std::mutex lock;
            std::set<std::thread::id> threads;
            group->run(count, [&](size_t i) {
                ++runs[i];
                std::lock_guard g(lock);
                threads.insert(std::this_thread::get_id());
            });
            for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << " jobs, job " << i;
            EXPECT_EQ(threads.count(caller), 0u);
            EXPECT_LE(threads.size(), 4u);
        }
    }
}

TEST(KXWorkerGroupTest, JobsRunAtTheSameTime) {
    auto group = KXWorkerGroup::initWithCount(4);
    Meeting meeting(4);
    std::atomic<int> met{0};
    group->run(4, [&](size_t) { met += meeting.arrive(); });
    EXPECT_EQ(met.load(), 4) << "each of the four jobs met the other three";
}

TEST(KXWorkerGroupTest, ACallerThatTakesJobsRunsThemBesideTheWorkers) {
    auto group = KXWorkerGroup::initWithCount(4);
    // Five jobs at the same time on four workers: the fifth is the caller's.
    Meeting meeting(5);
    std::atomic<int> met{0};
    std::atomic<bool> callerRan{false};
    const std::thread::id caller = std::this_thread::get_id();
    group->run(
        5,
        [&](size_t) {
            if (std::this_thread::get_id() == caller) callerRan = true;
            met += meeting.arrive();
        },
        KXWorkerGroup::Caller::TakesJobs);
    EXPECT_EQ(met.load(), 5);
    EXPECT_TRUE(callerRan.load());
    for (size_t count : {1u, 2u, 7u, 1000u}) {
        std::vector<std::atomic<int>> runs(count);
        group->run(
            count, [&](size_t i) { ++runs[i]; }, KXWorkerGroup::Caller::TakesJobs);
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << " jobs, job " << i;
    }
}

TEST(KXWorkerGroupTest, BatchesOfTwoCallersDoNotMix) {
    auto group = KXWorkerGroup::initWithCount(3);
    std::atomic<int> wrong{0};
    auto caller = [&](int tag) {
        for (int batch = 0; batch < 200; ++batch) {
            std::vector<int> seen(17, 0);
            group->run(seen.size(), [&](size_t i) { seen[i] += tag; });
            for (int v : seen) wrong += v != tag;
        }
    };
    std::thread a(caller, 1), b(caller, 2);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(KXWorkerGroupTest, TeardownFinishesTheBatchThenTheCallerRunsTheJobs) {
    auto group = KXWorkerGroup::initWithCount(2);
    Meeting started(3);  // both workers in a job, and the test
    std::atomic<int> done{0};
    std::thread caller([&] {
        group->run(6, [&](size_t i) {
            if (i < 2) started.arrive();
            ++done;
        });
    });
    ASSERT_TRUE(started.arrive());
    group->prepareToBeDeleted();  // waits for the batch
    EXPECT_EQ(done.load(), 6);
    caller.join();
    EXPECT_EQ(group->workerCount(), 0u);

    std::set<std::thread::id> threads;
    group->run(3, [&](size_t) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    auto none = KXWorkerGroup::initWithCount(0);
    threads.clear();
    none->run(2, [&](size_t) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// The count follows the calling thread's affinity mask, not the machine's cores.
TEST(KXWorkerGroupTest, UsableCpusAreThoseTheAffinityMaskAllows) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    EXPECT_EQ(KXWorkerGroup::usableCpuCount(), unsigned(allowed.size()));
    for (size_t n : {size_t(1), size_t(2)}) {
        if (allowed.size() < n) continue;
        unsigned counted = 0;
        std::thread pinned([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &some);
            if (sched_setaffinity(0, sizeof some, &some) == 0) counted = KXWorkerGroup::usableCpuCount();
        });
        pinned.join();
        EXPECT_EQ(counted, n);
    }
}
}  // namespace
