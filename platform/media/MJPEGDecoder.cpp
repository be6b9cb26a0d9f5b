#include "platform/media/MJPEGDecoder.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace capture {
namespace {

// The width and height the picture's frame header gives, found as the decoder finds its markers
// (a 0xFF byte and a marker code, segments skipped by their length), up to the picture's end: a
// frame of another size is refused before it decodes, with its size as the reason.
std::optional<std::pair<int, int>> frameHeaderSize(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 1 < size) {
        if (data[at] != 0xFF || data[at + 1] < 0xC0 || data[at + 1] == 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = data[at + 1];
        at += 2;
        if (marker == 0xD9) break;                                                             // end of the picture
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (at + 7 > size) return std::nullopt;
            return std::make_pair(int(data[at + 5]) << 8 | data[at + 6], int(data[at + 3]) << 8 | data[at + 4]);
        }
        if (marker == 0xDA || at + 2 > size) continue;  // a scan's data is read on, marker by marker
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length >= 2 && at + length <= size) at += length;
    }
    return std::nullopt;
}

std::string sizeMismatch(int width, int height, int expectedWidth, int expectedHeight) {
    return "a frame of " + std::to_string(width) + " x " + std::to_string(height) + ", not " +
           std::to_string(expectedWidth) + " x " + std::to_string(expectedHeight);
}

}  // namespace

struct MJPEGDecoder::State {
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    media::ffmpeg::Frame frame;
    media::ffmpeg::Packet packet;
    ~State() {
        sws_freeContext(sws);
        avcodec_free_context(&codec);
    }
};

MJPEGDecoder::MJPEGDecoder() : state_(std::make_unique<State>()) {
    media::ffmpeg::setUp();
    if (const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_MJPEG)) {
        state_->codec = avcodec_alloc_context3(c);
        if (state_->codec && avcodec_open2(state_->codec, c, nullptr) < 0) avcodec_free_context(&state_->codec);
    }
}

MJPEGDecoder::~MJPEGDecoder() = default;

bool MJPEGDecoder::decode(const uint8_t* data, size_t size, int width, int height, std::vector<uint8_t>& bgra,
                          std::string& error) {
    State& s = *state_;
    if (!s.codec) {
        error = "no JPEG decoder";
        return false;
    }
    if (!data || size < 4 || size > size_t(INT32_MAX) || width <= 0 || height <= 0) {
        error = "an empty or oversized frame";
        return false;
    }
    // A height of 0 is given later in the picture (a DNL segment): the decoder's own size is checked then.
    if (const auto header = frameHeaderSize(data, size);
        header && header->second != 0 && *header != std::make_pair(width, height)) {
        error = sizeMismatch(header->first, header->second, width, height);
        return false;
    }
    // The decoder sizes its buffers by the frame's header before it reads a pixel: a header far
    // larger than the stream's, which the check above did not find, would have it allocate
    // gigabytes for one frame. The decoder refuses a larger one itself.
    s.codec->max_pixels = int64_t(width) * height;
    AVPacket* p = s.packet.get();
    av_packet_unref(p);
    // The decoder reads a little past the end: a padded copy of the frame.
    if (av_new_packet(p, int(size)) < 0) {
        error = "out of memory";
        return false;
    }
    std::copy_n(data, size, p->data);
    AVFrame* f = s.frame.get();
    int r = avcodec_send_packet(s.codec, p);
    if (r >= 0) r = avcodec_receive_frame(s.codec, f);
    if (r < 0) {
        avcodec_flush_buffers(s.codec);
        error = "the frame does not decode: " + media::ffmpeg::errorString(r);
        return false;
    }
    if (f->width != width || f->height != height) {
        error = sizeMismatch(f->width, f->height, width, height);
        av_frame_unref(f);
        return false;
    }
    s.sws = sws_getCachedContext(s.sws, width, height, AVPixelFormat(f->format), width, height, AV_PIX_FMT_BGRA,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
    bgra.resize(size_t(width) * size_t(height) * 4);
    uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
    int lines[4] = {width * 4, 0, 0, 0};
    const bool ok = s.sws && sws_scale(s.sws, f->data, f->linesize, 0, height, dst, lines) == height;
    av_frame_unref(f);
    if (!ok) {
        error = "the frame's pixels do not convert";
        return false;
    }
    for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
    return true;
}

}  // namespace capture
