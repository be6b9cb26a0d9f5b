// Display and window capture at 1920 x 1080: milliseconds per one-off display grab (a connection
// and an image each time), the frames a second a display stream asked for 60 delivers (goal 60)
// with its milliseconds a grab, and milliseconds a grab of a 1920 x 1080 window of another
// client (goal at most 8). Run under an X server of that size:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" capture_bench [--seconds=N]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/capture/X11DisplayStream.h"
#include "platform/capture/X11Windows.h"

#include <X11/Xlib.h>

int main(int argc, char** argv) {
    int seconds = 10;
    if (!bench::readOptions(argc, argv, {{"--seconds=", &seconds, 1}}, "capture_bench [--seconds=N]")) return 2;
    const int w = 1920, h = 1080;
    using Clock = std::chrono::steady_clock;

    std::vector<uint8_t> bgra;
    std::vector<double> ms;
    std::string error;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (!x11capture::DisplayStream::grabOnce(0, 0, w, h, bgra, error)) {
            std::fprintf(stderr, "no grab: %s\n", error.c_str());
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("display grab %dx%d (connection and image each time): median %.2f ms, p95 %.2f ms, %zu grabs\n", w, h,
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.size());

    std::atomic<uint64_t> frames{0};
    auto stream = x11capture::DisplayStream::start(
        0, 0, w, h, 60, [&](const uint8_t*, int, int, size_t) { ++frames; }, error);
    if (!stream) {
        std::fprintf(stderr, "no stream: %s\n", error.c_str());
        return 1;
    }
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    const bool shm = stream->usesSharedMemory();
    const double perGrab = stream->framesGrabbed() ? stream->grabSeconds() * 1000 / double(stream->framesGrabbed()) : 0;
    stream.reset();
    std::printf("display stream %dx%d at 60 asked (%s): %.1f frames a second (goal 60), %.2f ms a grab\n", w, h,
                shm ? "shared memory" : "plain images", double(frames.load()) / elapsed, perGrab);

    // A window of another client (this program's own connection), grabbed back to back.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, 0, 0x3366cc);
    XStoreName(d, win, "Bench Window");
    XMapRaised(d, win);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // mapped and drawn
    x11windows::WindowGrabber grabber;
    std::vector<double> grabs;
    int gw = 0, gh = 0;
    const auto windowEnd = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < windowEnd) {
        const auto g0 = Clock::now();
        if (!grabber.grab(int32_t(win), bgra, gw, gh, error)) {
            std::fprintf(stderr, "no window grab: %s\n", error.c_str());
            return 1;
        }
        grabs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - g0).count());
    }
    std::sort(grabs.begin(), grabs.end());
    std::printf("window grab %dx%d: median %.2f ms, p95 %.2f ms, %zu grabs (goal at most 8 ms)\n", gw, gh,
                grabs[grabs.size() / 2], grabs[grabs.size() * 95 / 100], grabs.size());
    XDestroyWindow(d, win);
    XCloseDisplay(d);
    return 0;
}
