// Threads that open and close X connections of their own and use extensions on them, as the
// screen list, the screen watcher, the gamma ramps and the window and display grabbers do at
// once in the running application: none of them corrupts what the X libraries share.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/X11DisplayStream.h"
#include "platform/capture/X11ScreenWatcher.h"
#include "platform/capture/X11Windows.h"
#include "platform/gl/CrtcGamma.h"
#include "platform/gl/Screens.h"

TEST(X11ConnectionsXvfbTest, ThreadsOpeningClosingAndQueryingExtensionsAtOnceStayWhole) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "runs under xvfb-run";
    const gl::ScreenInfo main = gl::Screens::mainScreen();
    ASSERT_NE(main.displayID, gl::Screens::kVirtualDisplayID) << "no XRandR screen";
    const size_t screens = gl::Screens::list().size();

    std::atomic<int> wrong{0};
    const std::vector<std::function<void()>> uses = {
        [&] {  // XRandR on the screen list's kept connection
            if (gl::Screens::list().size() != screens) ++wrong;
        },
        [&] {  // XRandR's change events on the watcher's thread
            x11capture::ScreenWatcher watcher([] {});
            if (!watcher.watching()) ++wrong;
        },
        [&] {  // XRandR's gamma calls on two connections
            if (!gl::CrtcGamma::open(main.displayID)) ++wrong;
        },
        [&] {  // the composite extension
            x11windows::WindowGrabber grabber;
            x11windows::topLevelWindows();
        },
        [&] {  // shared memory
            std::vector<uint8_t> bgra;
            std::string error;
            if (!x11capture::DisplayStream::grabOnce(0, 0, 16, 16, bgra, error)) ++wrong;
        },
    };
    constexpr int kRounds = 60;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2 * uses.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) uses[(t + size_t(i)) % uses.size()]();
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
