#pragma once
// A stream of frames of a region of the X server's screen: grabbed through shared memory
// (MIT-SHM; a plain image request where the server has none) at a rate, on the stream's own
// thread, and handed over as 8-bit BGRA rows from the top. Late frames are skipped, never
// caught up.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace x11capture {

class DisplayStream {
public:
    // rows of `stride` bytes; valid during the call only.
    using Handler = std::function<void(const uint8_t* bgra, int width, int height, size_t stride)>;

    // Grabs (x, y, width, height) in root-window pixels (from the top left) `fps` times a second
    // (clamped to 1 to 240); nullptr with the reason in `error` without an X server, for an empty
    // region or one off the screen.
    static std::unique_ptr<DisplayStream> start(int x, int y, int width, int height, double fps, Handler handler,
                                                std::string& error);
    // Joins the thread: no handler call runs or follows once it returns.
    ~DisplayStream();
    uint64_t framesGrabbed() const { return frames_.load(); }
    // Seconds spent grabbing and converting, all frames together.
    double grabSeconds() const { return grabNanos_.load() / 1e9; }
    bool usesSharedMemory() const { return shm_; }

    // One grab of the region into `bgra` (width × height × 4 bytes), for measurements; false
    // without a server or for a bad region.
    static bool grabOnce(int x, int y, int width, int height, std::vector<uint8_t>& bgra, std::string& error);

private:
    DisplayStream() = default;
    void run(double fps, Handler handler);
    struct Grabber;
    std::unique_ptr<Grabber> grabber_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> grabNanos_{0};
    bool shm_ = false;
};

}  // namespace x11capture
