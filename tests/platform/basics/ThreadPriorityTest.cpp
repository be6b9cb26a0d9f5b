// Background threads keep a share of a busy machine.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/basics/ThreadPriority.h"

namespace {
double threadCPUSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

// Two busy threads per processor at the ordinary priority; a background thread must still get
// 50 ms of processor time. At SCHED_IDLE's weight that takes about half a minute, at the ordinary
// share well under a second; the limit sits far from both.
TEST(ThreadPriority, ABackgroundThreadIsNotStarvedByABusyMachine) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        busy.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {}
        });
    std::atomic<bool> done{false};
    std::thread background([&] {
        threadpriority::background();
        const double start = threadCPUSeconds();
        while (threadCPUSeconds() - start < 0.05) {}
        threadpriority::normal();
        done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    for (std::thread& t : busy) t.join();
    const bool finishedInTime = done.load();
    background.join();
    EXPECT_TRUE(finishedInTime) << "a background thread got no processor time beside busy threads";
}
