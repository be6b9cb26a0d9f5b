// The trimmer's passes: one at a time, and one more for what was asked while a pass ran.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/HeapTrim.h"

TEST(HeapTrimmer, RequestsDuringAPassMakeOneMorePassAndNeverTwoAtOnce) {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    int passes = 0, inside = 0, most = 0;
    heap::Trimmer trimmer([&] {
        std::unique_lock held(lock);
        ++passes;
        most = std::max(most, ++inside);
        changed.notify_all();
        if (passes == 1) changed.wait(held, [&] { return release; });
        --inside;
    });
    std::thread first([&] { trimmer.request(); });
    {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return passes == 1; });
    }
    std::vector<std::thread> others;
    for (int i = 0; i < 8; ++i) others.emplace_back([&] { trimmer.request(); });
    for (std::thread& t : others) t.join();  // each returns at once: a pass is running
    {
        std::lock_guard held(lock);
        EXPECT_EQ(passes, 1);
        release = true;
    }
    changed.notify_all();
    first.join();
    EXPECT_EQ(passes, 2) << "the requests made during the first pass make one more";
    EXPECT_EQ(most, 1);
    trimmer.request();
    EXPECT_EQ(passes, 3);
}
