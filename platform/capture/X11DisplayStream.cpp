#include "platform/capture/X11DisplayStream.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/foundation/Retry.h"

namespace x11capture {

// One connection and one image of the region; used by one thread at a time.
struct DisplayStream::Grabber {
    Display* display = nullptr;
    Window root = 0;
    int x = 0, y = 0, width = 0, height = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool usesShm = false;

    ~Grabber() {
        if (usesShm) {
            XShmDetach(display, &shm);
            XSync(display, False);
        }
        if (image) XDestroyImage(image);  // frees the data of a plain image only
        if (usesShm) {
            shmdt(shm.shmaddr);
            shmctl(shm.shmid, IPC_RMID, nullptr);
        }
        if (display) XCloseDisplay(display);
    }

    bool open(int rx, int ry, int w, int h, std::string& error) {
        const char* name = std::getenv("DISPLAY");
        // A server refuses a connection now and then when clients come and go quickly.
        display = name && *name ? retry::briefly([&] { return XOpenDisplay(name); }) : nullptr;
        if (!display) {
            error = "no X server to capture";
            return false;
        }
        root = DefaultRootWindow(display);
        const int sw = DisplayWidth(display, DefaultScreen(display)),
                  sh = DisplayHeight(display, DefaultScreen(display));
        x = std::max(0, rx);
        y = std::max(0, ry);
        width = std::min(rx + w, sw) - x;
        height = std::min(ry + h, sh) - y;
        if (w <= 0 || h <= 0 || width <= 0 || height <= 0) {
            error = "the region is empty or off the screen";
            return false;
        }
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        const int depth = DefaultDepth(display, DefaultScreen(display));
        if (XShmQueryExtension(display)) {
            image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &shm, unsigned(width),
                                    unsigned(height));
            if (image) {
                shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
                shm.shmaddr = image->data = shm.shmid >= 0 ? static_cast<char*>(shmat(shm.shmid, nullptr, 0)) : nullptr;
                shm.readOnly = False;
                if (shm.shmaddr && shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &shm)) {
                    XSync(display, False);
                    usesShm = true;
                } else {
                    if (shm.shmid >= 0) shmctl(shm.shmid, IPC_RMID, nullptr);
                    image->data = nullptr;
                    XDestroyImage(image);
                    image = nullptr;
                }
            }
        }
        return true;
    }

    // The region's pixels now, or nullptr; rows of bytes_per_line.
    const XImage* grab() {
        if (usesShm) return XShmGetImage(display, root, image, x, y, AllPlanes) ? image : nullptr;
        if (image) XDestroyImage(image);
        image = XGetImage(display, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        return image;
    }
};

namespace {
// 32-bit images of a 24-bit TrueColor screen are BGRX in memory; alpha is made opaque.
void copyBGRA(const XImage& image, std::vector<uint8_t>& out) {
    const size_t row = size_t(image.width) * 4;
    out.resize(row * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        uint8_t* d = out.data() + size_t(y) * row;
        if (image.bits_per_pixel == 32) {
            std::memcpy(d, image.data + size_t(y) * size_t(image.bytes_per_line), row);
            for (size_t i = 3; i < row; i += 4) d[i] = 255;
        } else {
            for (int x = 0; x < image.width; ++x) {
                const unsigned long p = XGetPixel(const_cast<XImage*>(&image), x, y);
                d[x * 4 + 0] = uint8_t(p & 0xff);
                d[x * 4 + 1] = uint8_t((p >> 8) & 0xff);
                d[x * 4 + 2] = uint8_t((p >> 16) & 0xff);
                d[x * 4 + 3] = 255;
            }
        }
    }
}
}  // namespace

std::unique_ptr<DisplayStream> DisplayStream::start(int x, int y, int width, int height, double fps, Handler handler,
                                                    std::string& error) {
    auto grabber = std::make_unique<Grabber>();
    if (!grabber->open(x, y, width, height, error)) return nullptr;
    std::unique_ptr<DisplayStream> stream(new DisplayStream());
    stream->shm_ = grabber->usesShm;
    stream->grabber_ = std::move(grabber);
    const double rate = std::clamp(std::isfinite(fps) ? fps : 30.0, 1.0, 240.0);
    stream->thread_ = std::thread([s = stream.get(), rate, handler = std::move(handler)] { s->run(rate, handler); });
    return stream;
}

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
            grabNanos_.fetch_add(uint64_t(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count()));
            frames_.fetch_add(1);
            if (handler) handler(bgra.data(), image->width, image->height, size_t(image->width) * 4);
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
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
