#pragma once
// Private to platform/capture (it brings Xlib's names in): a shared-memory image (MIT-SHM) of
// the default visual on one connection, through which a drawable is grabbed without a copy
// through the socket, and the conversion of a grabbed image to BGRA rows.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <vector>

namespace x11capture {

class X11ShmImage {
public:
    // ok() is false where the server has no shared memory or it cannot be set up.
    X11ShmImage(Display* display, int width, int height);
    ~X11ShmImage();
    X11ShmImage(const X11ShmImage&) = delete;
    X11ShmImage& operator=(const X11ShmImage&) = delete;
    bool ok() const { return attached_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The drawable's pixels from (x, y) into the image; nullptr when the request failed.
    XImage* grab(Drawable drawable, int x, int y);

private:
    Display* display_;
    int width_, height_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
};

// BGRA rows from the top; 32-bit images of a 24-bit TrueColor screen are BGRX in memory, others
// are read pixel by pixel; alpha is made opaque.
void copyBGRA(const XImage& image, std::vector<uint8_t>& out);

}  // namespace x11capture
