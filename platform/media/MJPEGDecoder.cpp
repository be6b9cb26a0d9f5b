#include "platform/media/MJPEGDecoder.h"

#include <algorithm>
#include <climits>

#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace capture {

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
        error = "a frame of " + std::to_string(f->width) + " x " + std::to_string(f->height) + ", not " +
                std::to_string(width) + " x " + std::to_string(height);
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
