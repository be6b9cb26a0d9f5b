/*
 * Drives display links on their own threads and checks the time stamps, the per-thread set-up,
 * stopping from inside and outside the callback, and the virtual screen used without an X server.
 * Callbacks record into Ticks, and the test thread waits there for a total number of them, with a
 * time limit so that a silent link fails the test and does not hang it. What the callbacks refer
 * to are locals of the test, so a link has to be stopped or gone before they are destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/gl/DisplayLink.h"
#include "platform/gl/Screens.h"

namespace {

using namespace std::chrono_literals;

// Counts callbacks and lets the test wait (bounded) for a number of them.
struct Ticks {
    // Guards count and stamps, which the link's thread writes while the test thread reads.
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    std::vector<std::pair<gl::DisplayLinkTime, gl::DisplayLinkTime>> stamps;

    void add(const gl::DisplayLinkTime& now, const gl::DisplayLinkTime& out) {
        std::lock_guard lock(mutex);
        ++count;
        stamps.emplace_back(now, out);
        cv.notify_all();
    }
    // Waits for n callbacks in total since the object was made, not for n more, and returns false
    // after five seconds without them.
    bool waitFor(int n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return count >= n; });
    }
    int current() {
        std::lock_guard lock(mutex);
        return count;
    }
};

// Polls for at most 500 x 10 ms, about five seconds: after a stop from within the callback the
// link's thread may still be finishing.
bool waitUntilStopped(const gl::DisplayLink& link) {
    for (int i = 0; i < 500 && link.isRunning(); ++i) std::this_thread::sleep_for(10ms);
    return !link.isRunning();
}

// Headless there is no display to pace by: the main screen's timer runs at its rate.
TEST(GLDisplayLink, TimerTicksWithOrderedStampsAndStops) {
    auto link = gl::DisplayLink::createWithDisplay(-1);
    ASSERT_TRUE(link);
    EXPECT_DOUBLE_EQ(link->refreshRate(), gl::Screens::mainScreen().refreshRate);
    Ticks ticks;
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    link->setCallback([&](gl::DisplayLink&, const gl::DisplayLinkTime& now, const gl::DisplayLinkTime& out) {
        if (stopped) ++late;
        ticks.add(now, out);
    });
    EXPECT_FALSE(link->isRunning());
    ASSERT_TRUE(link->start());
    EXPECT_TRUE(link->start()) << "starting a running link is harmless";
    ASSERT_TRUE(ticks.waitFor(4));
    link->stop();
    // Set after stop() has returned, so a callback that sees it true ran too late. The test thus
    // requires that stop() from another thread waits for a callback in progress.
    stopped = true;
    EXPECT_FALSE(link->isRunning());

    std::lock_guard lock(ticks.mutex);
    for (size_t i = 0; i < ticks.stamps.size(); ++i) {
        const auto& [now, out] = ticks.stamps[i];
        EXPECT_EQ(now.videoTimeScale, gl::DisplayLink::kVideoTimeScale);
        EXPECT_GT(now.videoRefreshPeriod, 0);
        // The output stamp lies exactly one refresh period after the current one, on the host
        // clock and the video clock alike.
        EXPECT_EQ(out.hostTime - now.hostTime, now.videoRefreshPeriod);
        EXPECT_EQ(out.videoTime - now.videoTime, now.videoRefreshPeriod);
        // Video time advances in whole periods, so it has no remainder; host time need only
        // increase from one callback to the next.
        EXPECT_EQ(now.videoTime % now.videoRefreshPeriod, 0);
        if (i > 0) {
            EXPECT_GT(now.hostTime, ticks.stamps[i - 1].first.hostTime);
        }
    }
    EXPECT_LE(ticks.stamps.back().first.hostTime, gl::DisplayLink::hostTime());
    EXPECT_EQ(late.load(), 0);
}

// Every start makes a new thread and runs the per-thread set-up on it again.
TEST(GLDisplayLink, RestartRunsThreadSetupPerThread) {
    // At 250 Hz a period is 4 ms, so the rounds finish quickly.
    auto link = gl::DisplayLink::createWithRefreshRate(250);
    ASSERT_TRUE(link);
    std::mutex m;
    std::vector<std::thread::id> setupThreads;
    // A thread-local is not captured: the lambdas reach the copy of the thread they run on. It
    // begins false on a new thread, so a callback that sees true proves that the handler ran on
    // that same thread.
    thread_local bool setUp = false;
    std::atomic<int> withoutSetup{0};
    link->setThreadStartHandler([&] {
        setUp = true;
        std::lock_guard lock(m);
        setupThreads.push_back(std::this_thread::get_id());
    });
    Ticks ticks;
    link->setCallback([&](gl::DisplayLink&, const gl::DisplayLinkTime& now, const gl::DisplayLinkTime& out) {
        if (!setUp) ++withoutSetup;
        ticks.add(now, out);
    });
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(link->start());
        // The count carries on over the rounds, so the target is relative to what has already been
        // counted.
        ASSERT_TRUE(ticks.waitFor(ticks.current() + 2));
        link->stop();
    }
    // Counts runs of the handler, not distinct ids, as the system may give an ended thread's id to
    // a later one.
    EXPECT_EQ(setupThreads.size(), 3u);
    EXPECT_EQ(withoutSetup.load(), 0);
}

// Stopping or releasing the link from its own callback neither deadlocks nor calls back again.
TEST(GLDisplayLink, StopOrReleaseFromTheCallback) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "last reference dropped in the callback" : "stop in the callback");
        Ref<gl::DisplayLink> holder = gl::DisplayLink::createWithRefreshRate(250);
        ASSERT_TRUE(holder);
        WeakRef<gl::DisplayLink> weak = holder;
        Ticks ticks;
        std::atomic<bool> acted{false};
        holder->setCallback([&](gl::DisplayLink& self, const gl::DisplayLinkTime& now, const gl::DisplayLinkTime& out) {
            ticks.add(now, out);
            // Callbacks 1 and 2 just count and the third acts. The exchange keeps later ones,
            // after the restart, from stopping the link again.
            if (ticks.current() < 3 || acted.exchange(true)) return;
            if (release) {
                // The test holds no other strong reference, so the link has to cope with losing
                // its last one while its own callback is running.
                holder.reset();
            } else {
                self.stop();
            }
        });
        ASSERT_TRUE(holder->start());
        ASSERT_TRUE(ticks.waitFor(3));
        if (release) {
            // The link may be destroyed a little after the callback returns, so its end is polled
            // for through the weak reference.
            for (int i = 0; i < 500 && !weak.expired(); ++i) std::this_thread::sleep_for(10ms);
            EXPECT_TRUE(weak.expired());
            EXPECT_EQ(ticks.current(), 3);
            continue;
        }
        ASSERT_TRUE(waitUntilStopped(*holder));
        EXPECT_EQ(ticks.current(), 3);
        ASSERT_TRUE(holder->start()) << "a link stopped from its callback starts again";
        // Three callbacks came before the stop, so a total of five means two new ones since the
        // restart.
        ASSERT_TRUE(ticks.waitFor(5));
        holder->stop();
    }
}

TEST(GLDisplayLink, RefusesBadRatesAndUnknownDisplays) {
    // Zero, a negative rate, one far too high and a NaN must all give no link. A NaN compares
    // false with everything, so a plain test for too low or too high would miss it.
    for (double hz : {0.0, -60.0, 1e6, std::nan("")}) EXPECT_EQ(gl::DisplayLink::createWithRefreshRate(hz), nullptr);
    EXPECT_EQ(gl::DisplayLink::createWithDisplay(0x7ffffff0), nullptr);
    auto idle = gl::DisplayLink::createWithRefreshRate(60);
    ASSERT_TRUE(idle);
    idle->stop();  // never started
    EXPECT_FALSE(idle->isRunning());
}

// Without an X server (none named, or none answering) there is one virtual screen.
TEST(GLScreens, VirtualScreenWithoutX) {
    const char* saved = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may not survive the changes to the variable below.
    const std::string previous = saved ? saved : "";
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile. Null stands for an unset variable.
    for (const char* value : {static_cast<const char*>(nullptr), "", ":4711"}) {
        SCOPED_TRACE(value ? value : "unset");
        if (value) {
            setenv("DISPLAY", value, 1);
        } else {
            unsetenv("DISPLAY");
        }
        auto screens = gl::Screens::list();
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(screens[0].displayID, gl::Screens::kVirtualDisplayID);
        EXPECT_EQ(screens[0].width, 1920);
        EXPECT_EQ(screens[0].height, 1080);
        EXPECT_EQ(screens[0].refreshRate, 60);
        EXPECT_TRUE(screens[0].isMain);
        EXPECT_TRUE(gl::Screens::screenWithID(gl::Screens::kVirtualDisplayID));
    }
    // A variable that was unset before is unset again, not left as an empty string.
    if (saved) {
        setenv("DISPLAY", previous.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace
