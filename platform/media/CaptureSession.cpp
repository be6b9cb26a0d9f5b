/*
 * Streams BGRA frames from a capture device, either drawn in memory for a synthetic device or read
 * from a V4L2 node through memory-mapped buffers. Both kinds of session follow one pattern:
 * start() launches a thread that calls the frame handler, stop() signals and joins it, and a
 * format change on a running session is a stop followed by a start. For V4L2, start() first
 * negotiates the format and maps and queues the buffers; the thread then takes a filled buffer,
 * converts or decodes it into its own BGRA array, calls the handler and queues the buffer again.
 * Handlers run on the session's thread, so they must not call stop(), which joins that thread.
 */
#include "platform/media/CaptureSession.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/media/MJPEGDecoder.h"

namespace capture {

std::string Format::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d x %d, %.2f fps", width, height, fps);
    std::string s = buf;
    if (pixelFormat) {
        // The code holds its first character in the lowest byte: 0x56595559 gives 0x59, 0x55,
        // 0x59, 0x56, which reads "YUYV".
        char code[5] = {char(pixelFormat & 0xff), char((pixelFormat >> 8) & 0xff), char((pixelFormat >> 16) & 0xff),
                        char((pixelFormat >> 24) & 0xff), 0};
        s += std::string(" (") + code + ")";
    }
    return s;
}

namespace {

// ----- the synthetic device: a pattern at the format's rate

class SyntheticSession : public CaptureSession {
public:
    explicit SyntheticSession(const capturedevices::Device& d) : device_(d) { active_ = formats().front(); }
    // Stops here because the thread uses the members below, and destroying a std::thread that is
    // still joinable ends the process.
    ~SyntheticSession() override { stop(); }

    std::vector<Format> formats() const override {
        return {{640, 480, 30, 0}, {320, 240, 60, 0}, {1280, 720, 30, 0}, {1920, 1080, 30, 0}};
    }
    Format activeFormat() const override {
        std::lock_guard guard(lock_);
        return active_;
    }
    bool setActiveFormat(const Format& format, std::string& error) override {
        const auto all = formats();
        // Equality includes fps as an exact double, so callers should pass an entry taken from
        // formats() and not a rate they have rounded.
        if (std::find(all.begin(), all.end(), format) == all.end()) {
            error = "format not offered by the device: " + format.description();
            return false;
        }
        FrameHandler handler;
        {
            std::lock_guard guard(lock_);
            active_ = format;
            // Copied so that the restart below can hand the same handler back to start(), which
            // replaces handler_.
            handler = handler_;
        }
        if (running()) {
            stop();
            bool busy = false;
            return start(handler, error, busy);
        }
        return true;
    }
    bool start(FrameHandler handler, std::string& error, bool& busy) override {
        busy = false;
        if (device_.busy) {
            busy = true;
            error = "the device is used by another program";
            return false;
        }
        // A session already running keeps its present handler; the one passed in is ignored.
        if (running()) return true;
        {
            std::lock_guard guard(lock_);
            handler_ = std::move(handler);
            // Cleared before the thread exists; left set from an earlier stop(), it would make
            // run() return at its first wait.
            stopping_ = false;
        }
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() override {
        {
            // Set under the lock so that run() cannot test the flag, miss the change and then
            // sleep through the notification.
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        running_ = false;
    }
    bool running() const override { return running_.load(); }
    void setAudioHandler(AudioHandler handler) override {
        std::lock_guard guard(lock_);
        audioHandler_ = std::move(handler);
    }

private:
    void run() {
        // Read once: size and rate hold for the life of the thread, which is why setActiveFormat()
        // restarts a running session.
        Format f = activeFormat();
        const size_t rowBytes = size_t(f.width) * 4;
        std::vector<uint8_t> pixels(rowBytes * size_t(f.height));
        const uint32_t c = device_.colour;  // RGBA
        // The colour has red in its top byte: 0xff0000ff is opaque red and becomes the bytes 00 00
        // ff ff in B, G, R, A order.
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i + 0] = uint8_t(c >> 8);   // B
            pixels[i + 1] = uint8_t(c >> 16);  // G
            pixels[i + 2] = uint8_t(c >> 24);  // R
            pixels[i + 3] = uint8_t(c);        // A
        }
        const auto period = std::chrono::duration<double>(1.0 / std::max(1.0, f.fps));
        auto next = std::chrono::steady_clock::now();
        constexpr double kRate = 48000;
        // One block covers one frame period: 1600 sample frames at 30 fps, 800 at 60 fps.
        const uint32_t audioFrames = uint32_t(kRate / std::max(1.0, f.fps));
        std::vector<float> tone(size_t(audioFrames) * 2);
        uint64_t audioFrame = 0;
        for (uint64_t index = 0;; ++index) {
            FrameHandler handler;
            AudioHandler audio;
            {
                std::unique_lock guard(lock_);
                // next starts as the current time, so the first frame goes out at once. Later
                // waits last until the frame is due or stop() wakes them.
                if (wake_.wait_until(guard, next, [this] { return stopping_; })) return;
                // Copied under the lock but called outside it, so a handler can call
                // activeFormat() or setAudioHandler() without deadlock.
                handler = handler_;
                audio = audioHandler_;
            }
            // The frame counter, low byte first: frame 258 (0x0102) gives blue 2 and green 1. It
            // starts again after 65536 frames.
            pixels[0] = uint8_t(index & 0xff);
            pixels[1] = uint8_t((index >> 8) & 0xff);
            if (handler) handler(Frame{f.width, f.height, rowBytes, pixels.data(), index});
            if (audio && device_.muxed) {
                // audioFrame runs on across blocks, so the tone has no jump between them. The wrap
                // at 48000 is seamless too, since one second holds exactly 440 cycles.
                for (uint32_t i = 0; i < audioFrames; ++i, ++audioFrame)
                    tone[2 * i] = tone[2 * i + 1] =
                        float(0.25 * std::sin(2 * M_PI * 440 * double(audioFrame % 48000) / kRate));
                audio(AudioBlock{tone.data(), audioFrames, 2, kRate});
            }
            // Counted from the previous due time and not from now, so the time spent in handlers
            // does not add up as drift.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            const auto now = std::chrono::steady_clock::now();
            if (next < now) next = now;  // late frames are dropped, never caught up
        }
    }

    const capturedevices::Device device_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    Format active_;
    FrameHandler handler_;
    AudioHandler audioHandler_;
    bool stopping_ = false;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// ----- V4L2

int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

bool compressed(uint32_t f) { return f == V4L2_PIX_FMT_MJPEG || f == V4L2_PIX_FMT_JPEG; }

// Each format accepted here needs a decoder or a matching branch in toBGRA(), whose last branch
// copies four bytes per pixel unchanged and so suits B, G, R, X order alone.
bool supportedPixelFormat(uint32_t f) {
    return compressed(f) || f == V4L2_PIX_FMT_YUYV || f == V4L2_PIX_FMT_RGB24 || f == V4L2_PIX_FMT_BGR24 ||
           f == V4L2_PIX_FMT_XBGR32 || f == V4L2_PIX_FMT_ABGR32 || f == V4L2_PIX_FMT_BGR32;
}

uint8_t clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Writes rows of w * 4 bytes without padding, whatever the source stride srcRow is. Compressed
// formats do not come through here.
void toBGRA(uint32_t fmt, const uint8_t* src, size_t srcRow, int w, int h, uint8_t* dst) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * srcRow;
        uint8_t* d = dst + size_t(y) * size_t(w) * 4;
        if (fmt == V4L2_PIX_FMT_YUYV) {
            // Four bytes Y0 U Y1 V make two pixels that share one colour sample.
            for (int x = 0; x + 1 < w; x += 2, s += 4, d += 8) {
                const int u = s[1] - 128, v = s[3] - 128;
                for (int k = 0; k < 2; ++k) {
                    // Video-range YUV to RGB in fixed point, scaled by 256, with 128 added for
                    // rounding. White, Y 235 with neutral U and V: (219 * 298 + 128) >> 8 = 255;
                    // black, Y 16, gives 0. Other inputs can leave 0 to 255, hence clamp8().
                    const int c = (s[k * 2] - 16) * 298;
                    d[k * 4 + 0] = clamp8((c + 516 * u + 128) >> 8);
                    d[k * 4 + 1] = clamp8((c - 100 * u - 208 * v + 128) >> 8);
                    d[k * 4 + 2] = clamp8((c + 409 * v + 128) >> 8);
                    d[k * 4 + 3] = 255;
                }
            }
        } else if (fmt == V4L2_PIX_FMT_RGB24 || fmt == V4L2_PIX_FMT_BGR24) {
            const bool rgb = fmt == V4L2_PIX_FMT_RGB24;
            for (int x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = rgb ? s[2] : s[0];
                d[1] = s[1];
                d[2] = rgb ? s[0] : s[2];
                d[3] = 255;
            }
        } else {
            std::memcpy(d, s, size_t(w) * 4);
            // The fourth source byte may be mere padding, so alpha is forced to opaque.
            for (int x = 0; x < w; ++x) d[x * 4 + 3] = 255;
        }
    }
}

class V4L2Session : public CaptureSession {
public:
    static std::unique_ptr<V4L2Session> open(const capturedevices::Device& d, std::string& error, bool& busy) {
        busy = false;
        int fd = ::open(d.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            busy = errno == EBUSY;
            error = d.node + ": " + std::strerror(errno);
            return nullptr;
        }
        // The session owns fd from here on, so the early return below closes it through the
        // destructor.
        auto s = std::unique_ptr<V4L2Session>(new V4L2Session(fd));
        s->formats_ = s->enumerate();
        if (s->formats_.empty()) {
            error = d.node + ": no capture format this program reads (YUYV, RGB24, BGR24, 32-bit RGB, MJPEG)";
            return nullptr;
        }
        s->active_ = s->formats_.front();
        return s;
    }
    ~V4L2Session() override {
        // The thread polls both descriptors, so it has to be joined before they are closed.
        stop();
        ::close(fd_);
        ::close(stopFd_);
    }
    std::vector<Format> formats() const override { return formats_; }
    Format activeFormat() const override {
        std::lock_guard guard(lock_);
        return active_;
    }
    bool setActiveFormat(const Format& format, std::string& error) override {
        if (std::find(formats_.begin(), formats_.end(), format) == formats_.end()) {
            error = "format not offered by the device: " + format.description();
            return false;
        }
        const bool wasRunning = running();
        FrameHandler handler = handler_;
        // Stopping comes first because it also releases the buffers: a V4L2 driver refuses a new
        // format while buffers are allocated. On a stopped session the format is just stored, and
        // configure() applies it at the next start.
        if (wasRunning) stop();
        {
            std::lock_guard guard(lock_);
            active_ = format;
        }
        bool busy = false;
        return !wasRunning || start(handler, error, busy);
    }
    bool start(FrameHandler handler, std::string& error, bool& busy) override {
        busy = false;
        if (running()) return true;
        handler_ = std::move(handler);
        if (!configure(error, busy)) {
            // configure() can fail halfway with some buffers already mapped; release() undoes
            // whatever was reached.
            release();
            return false;
        }
        // stop() writes this counter and run() only polls it, so it is still nonzero after an
        // earlier stop and would end the new thread at once. The descriptor is non-blocking, so
        // reading a zero counter returns immediately.
        uint64_t zero = 0;
        (void)::read(stopFd_, &zero, sizeof zero);  // clears a stop left from before
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() override {
        // Tests the thread and not running(), so a thread that ended by itself, for example
        // because the device went away, is still joined and its buffers are released.
        if (!thread_.joinable()) return;
        const uint64_t one = 1;
        (void)::write(stopFd_, &one, sizeof one);
        thread_.join();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
        release();
        running_ = false;
    }
    bool running() const override { return running_.load(); }

private:
    explicit V4L2Session(int fd) : fd_(fd), stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    std::vector<Format> enumerate() const {
        std::vector<Format> out;
        v4l2_fmtdesc desc{};
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Each enumeration counts its index up until the driver reports an error, which marks the
        // end of the list.
        for (desc.index = 0; xioctl(fd_, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
            if (!supportedPixelFormat(desc.pixelformat)) continue;
            v4l2_frmsizeenum size{};
            size.pixel_format = desc.pixelformat;
            for (size.index = 0; xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
                // For a range of sizes, one entry stands for the whole range: the largest size, at
                // a nominal 30 fps.
                if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
                    out.push_back({int(size.stepwise.max_width), int(size.stepwise.max_height), 30, desc.pixelformat});
                    break;
                }
                v4l2_frmivalenum ival{};
                ival.pixel_format = desc.pixelformat;
                ival.width = size.discrete.width;
                ival.height = size.discrete.height;
                bool any = false;
                for (ival.index = 0; xioctl(fd_, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0; ++ival.index) {
                    // An interval is seconds per frame, so the rate is its inverse: 1001/30000
                    // gives 29.97 fps. A zero numerator would divide by zero, and a range of
                    // intervals falls back to the 30 fps entry below.
                    if (ival.type != V4L2_FRMIVAL_TYPE_DISCRETE || ival.discrete.numerator == 0) break;
                    out.push_back({int(size.discrete.width), int(size.discrete.height),
                                   double(ival.discrete.denominator) / ival.discrete.numerator, desc.pixelformat});
                    any = true;
                }
                if (!any) out.push_back({int(size.discrete.width), int(size.discrete.height), 30, desc.pixelformat});
            }
        }
        return out;
    }

    bool configure(std::string& error, bool& busy) {
        const Format f = activeFormat();
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = uint32_t(f.width);
        fmt.fmt.pix.height = uint32_t(f.height);
        fmt.fmt.pix.pixelformat = f.pixelFormat;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) return fail("VIDIOC_S_FMT", error, busy);
        // The driver may adjust the request and writes back what it chose, so the conversion uses
        // these values and not those of active_.
        width_ = int(fmt.fmt.pix.width);
        height_ = int(fmt.fmt.pix.height);
        pixelFormat_ = fmt.fmt.pix.pixelformat;
        bytesPerLine_ = fmt.fmt.pix.bytesperline;
        if (f.fps > 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // The rate as a fraction with three decimals: 29.97 fps becomes 1000/29970 of a second
            // per frame.
            parm.parm.capture.timeperframe.numerator = 1000;
            parm.parm.capture.timeperframe.denominator = uint32_t(f.fps * 1000);
            xioctl(fd_, VIDIOC_S_PARM, &parm);  // a device without rate control keeps its own
        }
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0) return fail("VIDIOC_REQBUFS", error, busy);
        // The driver may grant a different number of buffers than asked for and writes it to
        // count. They are mapped in index order, so maps_[b.index] in run() is the right one.
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (xioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return fail("VIDIOC_QUERYBUF", error, busy);
            void* p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (p == MAP_FAILED) return fail("mmap", error, busy);
            // Recorded before the buffer is queued, so release() unmaps it even if queueing fails.
            maps_.push_back({p, b.length});
            if (xioctl(fd_, VIDIOC_QBUF, &b) < 0) return fail("VIDIOC_QBUF", error, busy);
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return fail("VIDIOC_STREAMON", error, busy);
        return true;
    }

    // Reads errno, so it has to be called straight after the failed call. It returns false so that
    // callers can return its result directly.
    bool fail(const char* what, std::string& error, bool& busy) {
        busy = errno == EBUSY;
        error = std::string(what) + ": " + std::strerror(errno);
        return false;
    }

    void release() {
        // The mappings go first; the request below, with its count left at 0, then asks the driver
        // to free its buffers.
        for (const auto& m : maps_) ::munmap(m.first, m.second);
        maps_.clear();
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        xioctl(fd_, VIDIOC_REQBUFS, &req);
    }

    void run() {
        std::vector<uint8_t> bgra(size_t(width_) * size_t(height_) * 4);
        for (uint64_t index = 0;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            // A timeout or a signal leaves revents at 0, and the loop simply polls again.
            if (::poll(fds, 2, 1000) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
            if (!(fds[0].revents & POLLIN)) {
                if (fds[0].revents & (POLLERR | POLLHUP)) return;  // the device went away
                continue;
            }
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            // Taking a buffer out makes it this thread's until the VIDIOC_QBUF at the end of the
            // loop. Dropped frames have to reach that line too, or the driver would run out of
            // buffers.
            if (xioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
                if (errno == EAGAIN) continue;
                return;
            }
            if (b.index < maps_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR) && compressed(pixelFormat_)) {
                std::string error;
                if (jpeg_.decode(static_cast<const uint8_t*>(maps_[b.index].first),
                                 std::min<size_t>(b.bytesused, maps_[b.index].second), width_, height_, bgra, error)) {
                    // index grows with delivered frames, so a dropped frame leaves no gap in the
                    // numbering.
                    if (handler_) handler_(Frame{width_, height_, size_t(width_) * 4, bgra.data(), index++});
                } else if (!jpegErrorLogged_) {
                    jpegErrorLogged_ = true;  // once a session: a camera can send many damaged frames
                    KXLog("\t\terr: a frame was dropped, %s in %s", error.c_str(), "capture::V4L2Session::run");
                }
            } else if (b.index < maps_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR)) {
                const size_t srcRow = bytesPerLine_ ? bytesPerLine_ : size_t(width_) * 4;
                // A short frame is dropped, except in YUYV, where the complete rows are converted:
                // with 1280 bytes a row, 128000 bytes give 100 rows. The rows below keep what bgra
                // held before.
                if (size_t(b.bytesused) >= srcRow * size_t(height_) || pixelFormat_ == V4L2_PIX_FMT_YUYV) {
                    toBGRA(pixelFormat_, static_cast<const uint8_t*>(maps_[b.index].first), srcRow, width_,
                           std::min<int>(height_, int(b.bytesused / std::max<size_t>(1, srcRow))), bgra.data());
                    if (handler_) handler_(Frame{width_, height_, size_t(width_) * 4, bgra.data(), index++});
                }
            }
            xioctl(fd_, VIDIOC_QBUF, &b);
        }
    }

    // handler_, the negotiated format and maps_ are set while no session thread runs and are read
    // by that thread, so lock_ guards active_ alone.
    const int fd_;
    const int stopFd_;
    std::vector<Format> formats_;
    mutable std::mutex lock_;
    Format active_;
    FrameHandler handler_;
    int width_ = 0, height_ = 0;
    uint32_t pixelFormat_ = 0, bytesPerLine_ = 0;
    std::vector<std::pair<void*, size_t>> maps_;
    MJPEGDecoder jpeg_;  // the session thread's
    bool jpegErrorLogged_ = false;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<CaptureSession> CaptureSession::open(const capturedevices::Device& device, std::string& error,
                                                     bool& busy) {
    busy = false;
    // Tested before the node, because a synthetic device has none. Its busy flag shows up at
    // start(), not here.
    if (device.synthetic) return std::make_unique<SyntheticSession>(device);
    if (device.node.empty()) {
        error = "the device has no node";
        return nullptr;
    }
    return V4L2Session::open(device, error, busy);
}

}  // namespace capture
