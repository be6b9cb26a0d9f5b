// The screen watcher on the X server xvfb-run starts: a mode change of its output (what a display
// plugged in, out or reconfigured sends) is told once the events arrive, and the screen list
// reads the new size; top-level windows made, moved, retitled and unmapped are told, and windows
// gone before they are followed are no error; without a server nothing is watched. The screen
// list follows a mode change and a server that goes away by itself.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <condition_variable>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/capture/X11Errors.h"
#include "platform/capture/X11ScreenWatcher.h"
#include "platform/foundation/Retry.h"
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
    int now() {
        std::lock_guard guard(lock);
        return count;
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

// A window another client maps, moves, resizes, retitles (either title property) and unmaps is
// told each time; windows that close as soon as they are made stop nothing.
TEST(X11ScreenWatcherTest, TopLevelWindowsMappedMovedRetitledAndUnmappedAreTold) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "runs under xvfb-run";
    Calls calls;
    x11capture::ScreenWatcher watcher([&] { calls.note(); }, x11capture::ScreenWatcher::Follow::TopWindows);
    ASSERT_TRUE(watcher.watching());
    Display* other = retry::briefly([] { return XOpenDisplay(nullptr); });
    ASSERT_TRUE(other);
    const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 10, 120, 90, 0, 0, 0);
    XMapWindow(other, w);
    XSync(other, False);
    ASSERT_TRUE(calls.moreThan(0)) << "the mapped window was not told";
    const Atom netName = XInternAtom(other, "_NET_WM_NAME", False), utf8 = XInternAtom(other, "UTF8_STRING", False);
    struct Step {
        const char* what;
        std::function<void()> run;
    } steps[] = {
        {"move", [&] { XMoveWindow(other, w, 200, 150); }},
        {"resize", [&] { XResizeWindow(other, w, 300, 200); }},
        {"WM_NAME", [&] { XStoreName(other, w, "Retitled"); }},
        {"_NET_WM_NAME",
         [&] {
             const char title[] = "Retitled \xc3\xa9";
             XChangeProperty(other, w, netName, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                             int(sizeof title - 1));
         }},
        {"windows closed at once",
         [&] {
             for (int i = 0; i < 20; ++i)
                 XDestroyWindow(other, XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0));
         }},
        {"WM_NAME after them", [&] { XStoreName(other, w, "Again"); }},
        {"unmap", [&] { XUnmapWindow(other, w); }},
    };
    for (const Step& step : steps) {
        const int seen = calls.now();
        step.run();
        XSync(other, False);
        EXPECT_TRUE(calls.moreThan(seen)) << step.what;
    }
    XDestroyWindow(other, w);
    XCloseDisplay(other);
}

namespace {
struct Forwarded {
    static inline std::vector<std::pair<Display*, int>> errors;
    static int note(Display* d, XErrorEvent* e) {
        errors.emplace_back(d, e->error_code);
        return 0;
    }
};
}  // namespace

// A window listed, then closed by its client before its title changes are asked for: it is
// skipped (the BadWindow would end the process through Xlib's default handler), the others are
// followed. Errors outside a scope, or of another connection, still reach the handler before.
TEST(X11ScreenWatcherTest, AWindowClosedBetweenListingAndFollowingIsSkipped) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "runs under xvfb-run";
    // The server refuses a connection now and then when clients come and go in quick succession.
    Display* watching = retry::briefly([] { return XOpenDisplay(nullptr); });
    Display* owner = retry::briefly([] { return XOpenDisplay(nullptr); });
    ASSERT_TRUE(watching && owner);
    const XErrorHandler before = XSetErrorHandler(Forwarded::note);
    Forwarded::errors.clear();
    const Window gone = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 20, 20, 0, 0, 0);
    const Window kept = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 20, 20, 0, 0, 0);
    XSync(owner, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    ASSERT_TRUE(XQueryTree(watching, DefaultRootWindow(watching), &root, &parent, &children, &n));
    std::vector<unsigned long> listed(children, children + n);
    XFree(children);
    ASSERT_NE(std::find(listed.begin(), listed.end(), gone), listed.end());
    XDestroyWindow(owner, gone);
    XSync(owner, False);

    EXPECT_EQ(x11capture::followTitleChanges(watching, {gone, kept}), 1u);
    EXPECT_TRUE(Forwarded::errors.empty());
    XStoreName(owner, kept, "Kept");
    XSync(owner, False);
    XSync(watching, False);
    XEvent e;
    EXPECT_TRUE(XCheckTypedWindowEvent(watching, kept, PropertyNotify, &e)) << "the kept window is not followed";

    // Where an error goes: noted by the scope of its own connection on this thread, else forwarded.
    struct Case {
        const char* what;
        bool scoped;
        Display* scope;
        bool forwarded;
    } cases[] = {{"in its own connection's scope", true, owner, false},
                 {"in another connection's scope", true, watching, true},
                 {"outside any scope", false, nullptr, true}};
    for (const Case& c : cases) {
        Forwarded::errors.clear();
        int noted = 0;
        {
            std::optional<x11errors::Tolerated> scope;
            if (c.scoped) scope.emplace(c.scope);
            XSelectInput(owner, gone, PropertyChangeMask);
            XSync(owner, False);
            if (scope) noted = scope->error();
        }
        EXPECT_EQ(noted, c.forwarded ? 0 : BadWindow) << c.what;
        EXPECT_EQ(Forwarded::errors.size(), c.forwarded ? 1u : 0u) << c.what;
        if (!Forwarded::errors.empty()) {
            EXPECT_EQ(Forwarded::errors.front(), std::pair(owner, int(BadWindow)));
        }
    }
    XSetErrorHandler(before);
    XDestroyWindow(owner, kept);
    XCloseDisplay(owner);
    XCloseDisplay(watching);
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

// The screen list keeps a connection of its own: with nobody watching, the next list after a mode
// change has the new size; a server that goes away and comes back is read again, not held on to.
TEST(X11ScreenWatcherTest, TheScreenListFollowsAModeChangeAndAServerThatComesBack) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "runs under xvfb-run";
    const std::string display = std::getenv("DISPLAY");
    const gl::ScreenInfo before = gl::Screens::list().front();
    std::string error;
    ASSERT_TRUE(xrandrtest::setOutputSize(640, 480, error)) << error;
    EXPECT_EQ(gl::Screens::list().front().width, 640);
    ASSERT_TRUE(xrandrtest::setOutputSize(int(before.width), int(before.height), error)) << error;
    EXPECT_EQ(gl::Screens::list().front().width, before.width);

    // A server of the test's own, at a number xvfb-run -a does not reach.
    int number = 700 + int(getpid() % 200);
    while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
    const std::string own = ":" + std::to_string(number);
    auto start = [&](const char* size) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", own.c_str(), "-nolisten", "tcp", "-screen", "0", size, nullptr);
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return pid;
    };
    auto stop = [](pid_t pid) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    };
    setenv("DISPLAY", own.c_str(), 1);
    pid_t server = start("1024x768x24");
    EXPECT_EQ(gl::Screens::list().front().width, 1024);
    stop(server);
    EXPECT_EQ(gl::Screens::list().front().displayID, gl::Screens::kVirtualDisplayID);
    server = start("800x600x24");
    EXPECT_EQ(gl::Screens::list().front().width, 800);
    stop(server);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(gl::Screens::list().front().width, before.width);
}
