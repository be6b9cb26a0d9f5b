#pragma once
// Small owners of FFmpeg objects and the few steps the probe, the frame grab and the decode
// thread share. Included by platform/media sources only.

#include <cstddef>
#include <string>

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
    AVFormatContext* get() const { return ctx_; }

private:
    AVFormatContext* ctx_ = nullptr;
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

// Scales and converts to straight-alpha RGBA (top row first).
bool convertToRGBA(const AVFrame* frame, int width, int height, uint8_t* dst, int dstStride);

}  // namespace media::ffmpeg
