/*
 * Shares one memory segment with the X server so that a grab fills it in place, and converts
 * images to BGRA. The constructor either completes the whole setup or undoes its steps, and
 * attached_ tells grab() and the destructor which it was.
 */
#include "platform/capture/X11ShmImage.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/gl/XConnections.h"

namespace x11capture {

X11ShmImage::X11ShmImage(Display* display, int width, int height) : display_(display), width_(width), height_(height) {
    if (!display || width <= 0 || height <= 0 || !gl::xconnections::locked([&] { return XShmQueryExtension(display); }))
        return;
    const int screen = DefaultScreen(display);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap,
                             nullptr, &shm_, unsigned(width), unsigned(height));
    if (!image_) return;
    // Sized by bytes_per_line, not width * 4, since the server's row layout decides the length of
    // a row.
    shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = shm_.shmid >= 0 ? static_cast<char*>(shmat(shm_.shmid, nullptr, 0)) : nullptr;
    shm_.readOnly = False;
    if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &shm_)) {
        XSync(display, False);
        attached_ = true;
        return;
    }
    // shmat reports failure as -1, not null, so both are ruled out before detaching.
    if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
    if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
}

X11ShmImage::~X11ShmImage() {
    if (!attached_) return;
    XShmDetach(display_, &shm_);
    // Waits until the server has handled the detach before the memory is unmapped and removed.
    XSync(display_, False);
    image_->data = nullptr;
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
    shmctl(shm_.shmid, IPC_RMID, nullptr);
}

XImage* X11ShmImage::grab(Drawable drawable, int x, int y) {
    if (!attached_) return nullptr;
    // The same image is returned each time, so the next grab overwrites its pixels.
    return XShmGetImage(display_, drawable, image_, x, y, AllPlanes) ? image_ : nullptr;
}

void copyBGRA(const XImage& image, std::vector<uint8_t>& out) {
    const size_t row = size_t(image.width) * 4;
    out.resize(row * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        uint8_t* d = out.data() + size_t(y) * row;
        if (image.bits_per_pixel == 32) {
            // Source rows advance by bytes_per_line and output rows by width * 4, so any padding
            // is dropped. For width 3, 12 bytes are copied and alpha is set at 3, 7 and 11.
            std::memcpy(d, image.data + size_t(y) * size_t(image.bytes_per_line), row);
            for (size_t i = 3; i < row; i += 4) d[i] = 255;
            continue;
        }
        for (int x = 0; x < image.width; ++x) {
            const unsigned long p = XGetPixel(const_cast<XImage*>(&image), x, y);
            // A pixel value of 0x112233 is written as 0x33, 0x22, 0x11, 255.
            d[x * 4 + 0] = uint8_t(p & 0xff);
            d[x * 4 + 1] = uint8_t((p >> 8) & 0xff);
            d[x * 4 + 2] = uint8_t((p >> 16) & 0xff);
            d[x * 4 + 3] = 255;
        }
    }
}

}  // namespace x11capture
