/*
 * Grabs a screen region over a connection of its own and turns it into BGRA rows. start() opens
 * and checks the Grabber on the caller's thread, so a failure comes back through `error`, and only
 * then hands it to the new thread. run() grabs, converts, counts and calls the handler there,
 * paced against a steady clock. The stop flag and the two counters are atomic because other
 * threads touch them while run() works. grabOnce() takes the same path once, without a thread.
 */
#include "platform/capture/X11DisplayStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/capture/X11ShmImage.h"
#include "platform/gl/XConnections.h"

namespace x11capture {

// One connection and one image of the region; used by one thread at a time.
struct DisplayStream::Grabber {
    Display* display = nullptr;
    Window root = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::unique_ptr<X11ShmImage> shm;
    XImage* plain = nullptr;  // without shared memory
    bool usesShm = false;

    // The image goes before the connection, because its destructor still sends requests on the
    // display.
    ~Grabber() {
        shm.reset();
        if (plain) XDestroyImage(plain);
        if (display) gl::xconnections::locked([&] { XCloseDisplay(display); });
    }

    bool open(int rx, int ry, int w, int h, std::string& error) {
        const char* name = std::getenv("DISPLAY");
        display = name && *name ? gl::xconnections::open([&] { return XOpenDisplay(name); }) : nullptr;
        if (!display) {
            error = "no X server to capture";
            return false;
        }
        root = DefaultRootWindow(display);
        const int sw = DisplayWidth(display, DefaultScreen(display)),
                  sh = DisplayHeight(display, DefaultScreen(display));
        // Clips the region to the screen. With rx = -10 and w = 100, x becomes 0 and width min(90,
        // sw) - 0, so 90 on a wide screen; the part left of the screen is dropped, not shifted.
        x = std::max(0, rx);
        y = std::max(0, ry);
        width = std::min(rx + w, sw) - x;
        height = std::min(ry + h, sh) - y;
        if (w <= 0 || h <= 0 || width <= 0 || height <= 0) {
            error = "the region is empty or off the screen";
            return false;
        }
        shm = std::make_unique<X11ShmImage>(display, width, height);
        usesShm = shm->ok();
        return true;
    }

    // The region's pixels now, or nullptr.
    const XImage* grab() {
        if (usesShm) return shm->grab(root, x, y);
        if (plain) XDestroyImage(plain);
        plain = XGetImage(display, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        return plain;
    }
};

std::unique_ptr<DisplayStream> DisplayStream::start(int x, int y, int width, int height, double fps, Handler handler,
                                                    std::string& error) {
    auto grabber = std::make_unique<Grabber>();
    if (!grabber->open(x, y, width, height, error)) return nullptr;
    std::unique_ptr<DisplayStream> stream(new DisplayStream());
    stream->shm_ = grabber->usesShm;
    stream->grabber_ = std::move(grabber);
    // Finiteness is tested first because clamp would let a NaN through: NaN or infinity gives 30,
    // 0 gives 1.
    const double rate = std::clamp(std::isfinite(fps) ? fps : 30.0, 1.0, 240.0);
    stream->thread_ = std::thread([s = stream.get(), rate, handler = std::move(handler)] { s->run(rate, handler); });
    return stream;
}

// Joining in the body keeps grabber_ and the counters alive until run() has returned. The handler
// must not destroy the stream, since a thread cannot join itself.
DisplayStream::~DisplayStream() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void DisplayStream::run(double fps, Handler handler) {
    const auto period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
    auto next = std::chrono::steady_clock::now();
    std::vector<uint8_t> bgra;
    while (!stop_.load()) {
        const auto t0 = std::chrono::steady_clock::now();
        if (const XImage* image = grabber_->grab()) {
            copyBGRA(*image, bgra);
            // Taken before the handler runs, so its time is not counted. A failed grab adds to
            // neither counter and is tried again next period.
            grabNanos_.fetch_add(uint64_t(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count()));
            frames_.fetch_add(1);
            if (handler) handler(bgra.data(), image->width, image->height, size_t(image->width) * 4);
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        // At 30 fps the period is about 33 ms; if a frame took 50 ms, the next grab starts at once
        // and the schedule restarts from now.
        if (next < now) next = now;  // late: skip, never catch up
        // Sleep in short steps so that a stop is seen soon.
        while (!stop_.load() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                next - std::chrono::steady_clock::now(), std::chrono::milliseconds(5)));
    }
}

bool DisplayStream::grabOnce(int x, int y, int width, int height, std::vector<uint8_t>& bgra, std::string& error) {
    Grabber grabber;
    if (!grabber.open(x, y, width, height, error)) return false;
    const XImage* image = grabber.grab();
    if (!image) {
        error = "the server gave no image";
        return false;
    }
    copyBGRA(*image, bgra);
    return true;
}

}  // namespace x11capture
