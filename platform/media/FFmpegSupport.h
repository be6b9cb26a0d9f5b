#pragma once
// Small owners of FFmpeg objects and the few steps the probe, the frame grab and the decode
// thread share. Included by platform/media sources only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace media::ffmpeg {

std::string errorString(int err);
// Once per process, before any FFmpeg call: FFmpeg logs only fatal errors unless JEXO_FFMPEG_LOG
// is set, and no single FFmpeg allocation may exceed kMaxAllocation (a damaged header can declare
// a chunk of gigabytes that FFmpeg would allocate and zero before finding the file too short).
constexpr size_t kMaxAllocation = size_t(768) << 20;  // above a 8192x8192 frame of 64-bit pixels
void setUp();

class StreamProbe;

class FormatContext {
public:
    FormatContext() = default;
    FormatContext(const FormatContext&) = delete;
    FormatContext& operator=(const FormatContext&) = delete;
    FormatContext(FormatContext&& other) noexcept : ctx_(other.ctx_) { other.ctx_ = nullptr; }
    FormatContext& operator=(FormatContext&& other) noexcept;
    ~FormatContext();
    // Opens and reads stream information; false with a reason.
    bool open(const std::string& path, std::string* error);
    // Opens the probed file again with what the probe learnt of its streams, without reading
    // them: only while the file is unchanged and its container's header describes every stream
    // (QuickTime and MPEG-4 files). False, with nothing open, otherwise.
    bool reopen(const StreamProbe& probe);
    AVFormatContext* get() const { return ctx_; }

private:
    AVFormatContext* ctx_ = nullptr;
};

// What reading a file's streams found: each stream's parameters and timing, with the file's
// size and change time. Immutable, so readers on other threads may share it.
class StreamProbe {
public:
    StreamProbe(const std::string& path, const AVFormatContext* probed);
    StreamProbe(const StreamProbe&) = delete;
    StreamProbe& operator=(const StreamProbe&) = delete;
    ~StreamProbe();

private:
    friend class FormatContext;
    struct Stream {
        AVCodecParameters* parameters = nullptr;
        AVRational timeBase{0, 1}, averageRate{0, 1}, realRate{0, 1};
        int64_t start = 0, duration = 0, frames = 0;
    };
    std::string path_;
    bool reusable_ = false;
    int64_t size_ = -1, changed_ = -1;
    int64_t start_ = 0, duration_ = 0, bitRate_ = 0;
    std::vector<Stream> streams_;
};

class CodecContext {
public:
    CodecContext() = default;
    CodecContext(const CodecContext&) = delete;
    CodecContext& operator=(const CodecContext&) = delete;
    ~CodecContext();
    // A decoder for the stream with `threads` worker threads (0: FFmpeg's choice).
    bool open(const AVStream* stream, int threads, std::string* error);
    AVCodecContext* get() const { return ctx_; }

private:
    AVCodecContext* ctx_ = nullptr;
};

class Frame {
public:
    Frame() : f_(av_frame_alloc()) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() { av_frame_free(&f_); }
    AVFrame* get() const { return f_; }

private:
    AVFrame* f_;
};

class Packet {
public:
    Packet() : p_(av_packet_alloc()) {}
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;
    ~Packet() { av_packet_free(&p_); }
    AVPacket* get() const { return p_; }

private:
    AVPacket* p_;
};

double nominalFrameRate(const AVStream* stream);
double durationInSeconds(const AVFormatContext* fmt);
// A frame's presentation time in seconds from the stream's start; NaN without one.
double frameSeconds(const AVStream* stream, const AVFrame* frame);
double packetSeconds(const AVStream* stream, const AVPacket* packet);
int64_t secondsToStreamTime(const AVStream* stream, double seconds);

// Seeks and decodes until the frame shown at `seconds`; the result lands in `best` (scratch
// is work space). False with a reason when no frame decodes.
bool decodeFrameAt(AVFormatContext* fmt, AVStream* stream, AVCodecContext* codec, double seconds, AVFrame* scratch,
                   AVFrame* best, std::string* error);

// Scales and converts to straight-alpha RGBA (top row first): bilinear, or point sampled (each
// pixel from its own samples, as a movie's frames are shown).
enum class Scaling { bilinear, point };
bool convertToRGBA(const AVFrame* frame, int width, int height, uint8_t* dst, int dstStride,
                   Scaling scaling = Scaling::bilinear);

}  // namespace media::ffmpeg
