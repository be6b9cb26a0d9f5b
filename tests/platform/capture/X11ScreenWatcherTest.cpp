// The screen watcher on the X server xvfb-run starts: a mode change of its output (what a display
// plugged in, out or reconfigured sends) is told once the events arrive, and the screen list
// reads the new size; without a server nothing is watched.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <chrono>
#include <condition_variable>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "platform/capture/X11ScreenWatcher.h"
#include "platform/gl/Screens.h"
#include "tests/platform/capture/XRandRSupport.h"

namespace {
struct Calls {
    std::mutex lock;
    std::condition_variable cv;
    int count = 0;
    void note() {
        std::lock_guard guard(lock);
        ++count;
        cv.notify_all();
    }
    // Waits (at most 20 s) for more than `seen` calls.
    bool moreThan(int seen) {
        std::unique_lock guard(lock);
        return cv.wait_for(guard, std::chrono::seconds(20), [&] { return count > seen; });
    }
};
}  // namespace

TEST(X11ScreenWatcherTest, AModeChangeIsToldAndTheScreenListFollowsIt) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "runs under xvfb-run";
    Calls calls;
    x11capture::ScreenWatcher watcher([&] { calls.note(); });
    ASSERT_TRUE(watcher.watching());
    const gl::ScreenInfo before = gl::Screens::list().front();
    std::string error;
    ASSERT_TRUE(xrandrtest::setOutputSize(800, 600, error)) << error;
    ASSERT_TRUE(calls.moreThan(0)) << "no change was told";
    const gl::ScreenInfo now = gl::Screens::list().front();
    EXPECT_EQ(now.width, 800);
    EXPECT_EQ(now.height, 600);
    const int seen = calls.count;
    ASSERT_TRUE(xrandrtest::setOutputSize(int(before.width), int(before.height), error)) << error;
    EXPECT_TRUE(calls.moreThan(seen)) << "going back was not told";
    EXPECT_EQ(gl::Screens::list().front().width, before.width);
}

// A window another client maps, moves and resizes, then unmaps, is told each time.
TEST(X11ScreenWatcherTest, TopLevelWindowsMappedMovedAndUnmappedAreTold) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "runs under xvfb-run";
    Calls calls;
    x11capture::ScreenWatcher watcher([&] { calls.note(); }, x11capture::ScreenWatcher::Follow::TopWindows);
    ASSERT_TRUE(watcher.watching());
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 10, 120, 90, 0, 0, 0);
    XMapWindow(other, w);
    XSync(other, False);
    ASSERT_TRUE(calls.moreThan(0)) << "the mapped window was not told";
    for (auto step : std::initializer_list<std::function<void()>>{[&] { XMoveWindow(other, w, 200, 150); },
                                                                  [&] { XResizeWindow(other, w, 300, 200); },
                                                                  [&] { XUnmapWindow(other, w); }}) {
        int seen;
        {
            std::lock_guard guard(calls.lock);
            seen = calls.count;
        }
        step();
        XSync(other, False);
        EXPECT_TRUE(calls.moreThan(seen));
    }
    XDestroyWindow(other, w);
    XCloseDisplay(other);
}

TEST(X11ScreenWatcherTest, WithoutAServerNothingIsWatched) {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    Calls calls;
    {
        x11capture::ScreenWatcher watcher([&] { calls.note(); });
        EXPECT_FALSE(watcher.watching());
    }
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(calls.count, 0);
}
