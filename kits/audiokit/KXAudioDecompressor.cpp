/*
 * Gathers decoded audio as one growing float list per channel, then copies the lists into a new
 * buffer list. Both setters store their value and end in updateConverter, which closes the old
 * decoder and opens one for the new description and cookie. Linear PCM goes through PCMConverter
 * and leaves codec_ null, while AAC and ALAC go through the FFmpeg context held in codec_. If no
 * description was set, the first sample buffer supplies format and cookie, and the formats of
 * later buffers are not consulted. The decoder keeps its state between calls, so packets must
 * arrive in stream order.
 */
#include "kits/audiokit/KXAudioDecompressor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/audio/PCMConverter.h"
#include "platform/foundation/Log.h"

namespace {
AVCodecContext* ctx(void* p) { return static_cast<AVCodecContext*>(p); }

// Appends one decoded frame to the per-channel sample lists.
void appendFrame(const AVFrame* f, std::vector<std::vector<float>>& out) {
    const int channels = f->ch_layout.nb_channels;
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    // Channels the caller has no list for are dropped. If the frame has fewer channels than out,
    // the remaining lists do not grow.
    for (int c = 0; c < channels && c < int(out.size()); ++c) {
        // Planar formats keep one plane per channel, interleaved ones keep everything in plane 0.
        // extended_data is used because the frame's fixed data array has room for only eight
        // planes.
        const uint8_t* base = planar ? f->extended_data[c] : f->extended_data[0];
        for (int i = 0; i < f->nb_samples; ++i) {
            // In an interleaved stereo frame, sample 3 of channel 1 is at 3 * 2 + 1 = 7.
            const int idx = planar ? i : i * channels + c;
            float v = 0;
            // Asking for the packed form lets one case serve both the planar and interleaved
            // variants. Integers are divided by their full scale, so an S16 value of 16384 becomes
            // 0.5 and -32768 becomes -1. U8 is centred on 128, so 192 also becomes 0.5.
            switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(base)[idx]; break;
                case AV_SAMPLE_FMT_DBL: v = static_cast<float>(reinterpret_cast<const double*>(base)[idx]); break;
                case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(base)[idx] / 32768.0f; break;
                case AV_SAMPLE_FMT_S32:
                    // Divided as double because a float cannot hold every 32-bit integer exactly;
                    // only the quotient is narrowed.
                    v = static_cast<float>(reinterpret_cast<const int32_t*>(base)[idx] / 2147483648.0);
                    break;
                case AV_SAMPLE_FMT_U8: v = (base[idx] - 128) / 128.0f; break;
                // Sample formats without a case add zeros, so the channel still gets one value per
                // sample and keeps its length.
                default: break;
            }
            out[size_t(c)].push_back(v);
        }
    }
}
}  // namespace

Ref<KXAudioDecompressor> KXAudioDecompressor::make() { return makeObject<KXAudioDecompressor>(); }

KXAudioDecompressor::~KXAudioDecompressor() { closeCodec(); }

// Can be called repeatedly, because a null codec_ means nothing is open. FFmpeg clears only the
// local pointer it is given, so codec_ has to be reset separately. Freeing the context also frees
// its extradata.
void KXAudioDecompressor::closeCodec() {
    if (!codec_) return;
    AVCodecContext* c = ctx(codec_);
    avcodec_free_context(&c);
    codec_ = nullptr;
}

void KXAudioDecompressor::setInputStreamDescription(const AudioStreamBasicDescription& d) {
    input_ = d;
    inputSet_ = true;
    updateConverter();
}

// A null pointer or zero size removes the stored cookie. The decoder is reopened in either case,
// because extradata is read when the codec opens, and any state it had built up is lost.
void KXAudioDecompressor::setMagicCookieDecode(const void* cookie, uint32_t size) {
    cookie_.clear();
    if (cookie && size) cookie_.assign(static_cast<const uint8_t*>(cookie), static_cast<const uint8_t*>(cookie) + size);
    updateConverter();
}

// Leaves codec_ set only when a decoder was opened; on each other way out it stays null, and
// decompression of non-PCM input then returns nullptr.
void KXAudioDecompressor::updateConverter() {
    closeCodec();
    if (!inputSet_ || input_.mChannelsPerFrame == 0) return;
    // Filled in before the codec checks, so the output description is also available for linear
    // PCM and for formats that get no decoder.
    output_ = audio::floatDescription(input_.mSampleRate, input_.mChannelsPerFrame, true);
    output_.mFormatFlags |= kAudioFormatFlagIsPacked;
    output_.mReserved = input_.mReserved;
    if (audio::isLinearPCM(input_)) {
        if (!PCMConverter::supported(input_))
            KXLog("\t\terror AudioConverterNew:kAudioConverterErr_FormatNotSupported");
        return;  // converted without a decoder
    }
    AVCodecID id = input_.mFormatID == kAudioFormatMPEG4AAC        ? AV_CODEC_ID_AAC
                   : input_.mFormatID == kAudioFormatAppleLossless ? AV_CODEC_ID_ALAC
                                                                   : AV_CODEC_ID_NONE;
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    // The rate comes from the container; the decoder takes it as an int.
    const bool rateFits = input_.mSampleRate >= 0 && input_.mSampleRate <= double(INT_MAX);
    // A negative, NaN or too large rate fails the range test and is refused before the cast to
    // int, which would be undefined for it.
    if (!codec || !rateFits) {
        KXLog("\t\terror AudioConverterNew:kAudioConverterErr_FormatNotSupported");
        return;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return;
    c->sample_rate = static_cast<int>(input_.mSampleRate);
    av_channel_layout_default(&c->ch_layout, static_cast<int>(input_.mChannelsPerFrame));
    if (!cookie_.empty()) {
        // FFmpeg requires extradata to come from its own allocator, since the context frees it,
        // and to be followed by zeroed padding, since bitstream readers may read past the end. If
        // the allocation fails, the codec is opened without the cookie.
        c->extradata = static_cast<uint8_t*>(av_mallocz(cookie_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (c->extradata) {
            std::memcpy(c->extradata, cookie_.data(), cookie_.size());
            c->extradata_size = static_cast<int>(cookie_.size());
        }
    }
    if (avcodec_open2(c, codec, nullptr) < 0) {
        if (!cookie_.empty()) KXLog("\t\terror: set magic cookie sized");
        KXLog("\t\terror AudioConverterNew: %d", -1);
        avcodec_free_context(&c);
        return;
    }
    // Ownership passes to the object only after a successful open; until then the local pointer
    // has to be freed on failure.
    codec_ = c;
}

Ref<KXAudioBufferList> KXAudioDecompressor::decompressCMSampleBufferRefToAudioBufferList(const KXAudioSampleBuffer* b) {
    if (!b) return nullptr;
    if (!inputSet_) {
        // The cookie has to be stored first, because setInputStreamDescription opens the decoder
        // with whatever cookie_ holds at that moment. This adoption happens even if the buffer has
        // no data.
        if (!b->cookie.empty()) cookie_ = b->cookie;
        setInputStreamDescription(b->format);
    }
    if (b->data.empty() || input_.mChannelsPerFrame == 0) return nullptr;
    const uint32_t channels = input_.mChannelsPerFrame;
    std::vector<std::vector<float>> samples(channels);
    if (audio::isLinearPCM(input_)) {
        // mBytesPerFrame is the divisor for the frame count below, so zero has to be refused here.
        if (!PCMConverter::supported(input_) || !input_.mBytesPerFrame) return nullptr;
        AudioBufferList in;
        in.mBuffers.push_back({channels, static_cast<uint32_t>(b->data.size()), const_cast<uint8_t*>(b->data.data())});
        // A trailing partial frame is dropped: 4098 bytes of 4-byte frames give 1024 frames.
        const uint32_t frames = static_cast<uint32_t>(b->data.size() / input_.mBytesPerFrame);
        std::vector<float> interleaved(size_t(frames) * channels);
        PCMConverter::decode(in, input_, 0, frames, interleaved.data());
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t f = 0; f < frames; ++f) samples[c].push_back(interleaved[size_t(f) * channels + c]);
    } else {
        if (!codec_) return nullptr;
        AVCodecContext* c = ctx(codec_);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::vector<uint8_t> padded;
        // Copies each packet into a scratch buffer, because the decoder needs zeroed padding after
        // the data and a packet inside b->data is followed by the next packet's bytes. The scratch
        // buffer can be reused at once, since FFmpeg makes its own copy of a packet that is not
        // reference-counted.
        auto decodeOne = [&](const uint8_t* data, uint32_t size) {
            padded.assign(data, data + size);
            padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            pkt->data = padded.data();
            pkt->size = static_cast<int>(size);
            // A rejected packet is logged and skipped, and the following ones are still tried.
            // After an accepted packet, frames are read until none is ready, as one packet may
            // give none or several; this also makes room for the next packet.
            if (avcodec_send_packet(c, pkt) < 0) {
                KXLog("\t\terror AudioConverterFillComplexBuffer");
                return;
            }
            while (avcodec_receive_frame(c, frame) == 0) appendFrame(frame, samples);
        };
        // Without packet descriptions the whole data block is sent as a single packet.
        if (b->packets.empty()) {
            decodeOne(b->data.data(), static_cast<uint32_t>(b->data.size()));
        } else {
            for (const auto& p : b->packets) {
                // Descriptions come from outside: only packets inside the data are decoded.
                if (p.mStartOffset < 0 || uint64_t(p.mStartOffset) + p.mDataByteSize > b->data.size() ||
                    !p.mDataByteSize)
                    continue;
                decodeOne(b->data.data() + p.mStartOffset, p.mDataByteSize);
            }
        }
        // The packet never owned the scratch bytes, so freeing it leaves them to the vector.
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    // Channel 0 sets the length of the result. If it received nothing, for instance because the
    // decoder has not released a frame yet, the call returns nullptr.
    const uint32_t frames = static_cast<uint32_t>(samples.empty() ? 0 : samples[0].size());
    if (frames == 0) return nullptr;
    auto result = KXAudioBufferList::createWithFrameCapacity(frames, output_);
    AudioBufferList* abl = result->audioBufferList();
    for (uint32_t ch = 0; ch < channels && ch < abl->mNumberBuffers(); ++ch) {
        // Bounded by both the decoded samples and the room in the destination, which is counted in
        // 4-byte floats.
        const size_t n = std::min<size_t>(samples[ch].size(), abl->mBuffers[ch].mDataByteSize / 4);
        if (n) std::memcpy(abl->mBuffers[ch].mData, samples[ch].data(), n * 4);  // channels not decoded stay silent
    }
    return result;
}
