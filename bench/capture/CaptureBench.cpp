// Display capture of a 1920 x 1080 screen: milliseconds per one-off grab (a connection and an
// image each time), and the frames a second a display stream asked for 60 delivers (goal 60)
// with its milliseconds a grab. Run under an X server of that size:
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
    return 0;
}
