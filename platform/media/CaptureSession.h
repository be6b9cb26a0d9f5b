#pragma once
// A capture session on one capture device: its formats, the active one, and a stream of frames
// delivered as 8-bit BGRA rows on the session's own thread. V4L2 nodes are read by memory-mapped
// streaming (YUYV, RGB24, BGR24 and 32-bit RGB formats, converted); a synthetic device draws a
// pattern of its colour at the format's rate, a frame counter in its first pixel's blue and
// green bytes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/CaptureDevices.h"

namespace capture {

struct Format {
    int width = 0;
    int height = 0;
    double fps = 0;
    uint32_t pixelFormat = 0;  // the V4L2 four-character code; 0 for a synthetic device
    // "640 x 480, 30.00 fps (YUYV)"
    std::string description() const;
    bool operator==(const Format& o) const {
        return width == o.width && height == o.height && fps == o.fps && pixelFormat == o.pixelFormat;
    }
};

struct Frame {
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    const uint8_t* bgra = nullptr;  // valid during the handler call only
    uint64_t index = 0;             // counts from 0 at each start
};

// A block of the sound of a device with muxed audio: interleaved 32-bit float.
struct AudioBlock {
    const float* samples = nullptr;  // frames × channels, valid during the handler call only
    uint32_t frames = 0;
    uint32_t channels = 0;
    double sampleRate = 0;
};

class CaptureSession {
public:
    using FrameHandler = std::function<void(const Frame&)>;
    using AudioHandler = std::function<void(const AudioBlock&)>;
    // A session on the device, stopped, in its first format; nullptr with the reason in `error`
    // when it cannot be opened, `busy` set when another program holds the device.
    static std::unique_ptr<CaptureSession> open(const capturedevices::Device& device, std::string& error, bool& busy);
    virtual ~CaptureSession() = default;

    virtual std::vector<Format> formats() const = 0;
    virtual Format activeFormat() const = 0;
    // One of formats(); refused (false, `error` set) otherwise. A running session restarts.
    virtual bool setActiveFormat(const Format& format, std::string& error) = 0;
    // Starts delivering frames to the handler on the session's thread; `busy` as for open().
    virtual bool start(FrameHandler handler, std::string& error, bool& busy) = 0;
    // Joins the session's thread: no handler call runs or follows once it returns.
    virtual void stop() = 0;
    virtual bool running() const = 0;
    // A muxed device's sound, on the session's thread beside the frames (set before start();
    // devices without sound never call it). A synthetic muxed device plays a 440 Hz tone at a
    // quarter of full scale, stereo at 48 kHz, one block per frame.
    virtual void setAudioHandler(AudioHandler handler) { (void)handler; }
};

}  // namespace capture
