/*
 * Turns the messages of the source transport into bytes and back: a fixed-size header of
 * little-endian words, then a payload whose length the header states. The header builders serve
 * the sending side; on the receiving side Reader gathers the stream from chunks of any size, has
 * each header judged by refusalOf before its payload is stored, and passes complete messages to
 * the handlers. Reader keeps its place between calls, so one instance must see one stream's bytes
 * in order.
 */
#include "platform/ndi/NDIWire.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/Log.h"

namespace ndiwire {
namespace {
// Shifting gives the same byte order on every host: 0x01020304 is stored as 04 03 02 01.
void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(at[i]) << (8 * i);
    return v;
}
}  // namespace

// The field order is the wire format and must match the offsets in decodeHeader. Eight words fill
// bytes 0 to 31; the 64-bit payload length follows, low word first.
void encodeHeader(const Header& h, uint8_t out[kHeaderBytes]) {
    const uint32_t fields[8] = {h.magic, h.type, h.a, h.b, h.c, h.d, h.e, h.f};
    for (int i = 0; i < 8; ++i) put32(out + 4 * i, fields[i]);
    put32(out + 32, uint32_t(h.payloadBytes));
    put32(out + 36, uint32_t(h.payloadBytes >> 32));
}

Header decodeHeader(const uint8_t in[kHeaderBytes]) {
    Header h;
    h.magic = get32(in);
    h.type = get32(in + 4);
    h.a = get32(in + 8);
    h.b = get32(in + 12);
    h.c = get32(in + 16);
    h.d = get32(in + 20);
    h.e = get32(in + 24);
    h.f = get32(in + 28);
    h.payloadBytes = uint64_t(get32(in + 32)) | (uint64_t(get32(in + 36)) << 32);
    return h;
}

// Negative sizes become 0, which refusalOf turns down. The payload counts whole strides, padding
// included: 1080 rows of 7680 bytes make 8294400.
Header videoHeader(int width, int height, size_t stride, bool alpha) {
    Header h;
    h.type = uint32_t(MessageType::Video);
    h.a = uint32_t(std::max(width, 0));
    h.b = uint32_t(std::max(height, 0));
    h.c = uint32_t(stride);
    h.d = alpha ? 1 : 0;
    h.e = kFourCCBGRA;
    h.payloadBytes = uint64_t(stride) * h.b;
    return h;
}

// The rate is cut to whole hertz, so 44100.5 travels as 44100. Two channels of 480 samples give 2
// * 480 * 4 = 3840 payload bytes.
Header audioHeader(double sampleRate, int channels, int samplesPerChannel) {
    Header h;
    h.type = uint32_t(MessageType::Audio);
    h.a = uint32_t(std::max(sampleRate, 0.0));
    h.b = uint32_t(std::max(channels, 0));
    h.c = uint32_t(std::max(samplesPerChannel, 0));
    h.payloadBytes = uint64_t(h.b) * h.c * sizeof(float);
    return h;
}

Header nameHeader(size_t nameBytes) {
    Header h;
    h.type = uint32_t(MessageType::Name);
    h.payloadBytes = nameBytes;
    return h;
}

Header helloHeader(HelloKind kind, bool rgb) {
    Header h;
    h.type = uint32_t(MessageType::Hello);
    h.a = uint32_t(kind);
    h.b = rgb ? 1 : 0;
    return h;
}

// Returns the reason to drop a message, or an empty string to accept it. It needs the header
// alone, so a refused payload never has to be stored.
std::string refusalOf(const Header& h, const Limits& limits) {
    switch (MessageType(h.type)) {
        case MessageType::Hello:
            if (h.payloadBytes != 0) return "a hello with a payload";
            return "";
        case MessageType::Name:
            if (h.payloadBytes > limits.maxNameBytes) return "a name of " + std::to_string(h.payloadBytes) + " bytes";
            return "";
        case MessageType::Video: {
            if (h.a == 0 || h.b == 0) return "a frame with a zero dimension";
            if (h.a > uint32_t(limits.maxDimension) || h.b > uint32_t(limits.maxDimension))
                return "a frame of " + std::to_string(h.a) + " x " + std::to_string(h.b);
            if (h.e != kFourCCBGRA) return "a frame in an unknown pixel format";
            // Widened to 64 bits so that a large width times 4 cannot wrap and pass.
            if (uint64_t(h.c) < uint64_t(h.a) * 4) return "a frame whose stride is below its width";
            if (h.payloadBytes != uint64_t(h.c) * h.b) return "a frame whose payload does not match its size";
            return "";
        }
        case MessageType::Audio: {
            if (h.a < 1000 || h.a > 384000) return "audio at " + std::to_string(h.a) + " Hz";
            if (h.b == 0 || h.b > limits.maxChannels) return "audio with " + std::to_string(h.b) + " channels";
            if (h.c == 0 || h.c > limits.maxSamplesPerChannel)
                return "an audio block of " + std::to_string(h.c) + " samples";
            // Equality also makes the payload a whole number of floats, which the division in
            // finishPayload relies on.
            if (h.payloadBytes != uint64_t(h.b) * h.c * sizeof(float))
                return "an audio block whose payload does not match its size";
            return "";
        }
    }
    return "a message of unknown type";
}

// Consumes the chunk in steps, switching between header and payload. With 100 payload bytes due
// and chunks of 60 and 70, it takes 60, then 40, and the last 30 start the next header. Once
// broken_ is set, every later call returns false.
bool Reader::feed(const uint8_t* data, size_t size, const Handlers& handlers) {
    while (!broken_ && size > 0) {
        if (!inPayload_) {
            const size_t take = std::min(size, kHeaderBytes - headerFill_);
            std::memcpy(header_ + headerFill_, data, take);
            headerFill_ += take;
            data += take;
            size -= take;
            if (headerFill_ < kHeaderBytes) break;
            headerFill_ = 0;
            current_ = decodeHeader(header_);
            // Without a believable magic and length the next message cannot be located, so the
            // whole stream ends here rather than one message.
            if (current_.magic != kMagic || current_.payloadBytes > kMaxPayloadBytes) {
                KXLog("\t\terr: %s, not a stream of ours (or a payload of %llu bytes): closed", "ndiwire::Reader",
                      (unsigned long long)current_.payloadBytes);
                broken_ = true;
                break;
            }
            const std::string refusal = refusalOf(current_, limits_);
            skipping_ = !refusal.empty();
            if (skipping_) {
                ++dropped_;
                KXLog("\t\terr: %s, dropped %s", "ndiwire::Reader", refusal.c_str());
            }
            // Counted for refused messages too, since their bytes must still be passed over to
            // reach the next header.
            remaining_ = current_.payloadBytes;
            payload_.clear();
            inPayload_ = true;
            // An empty payload is finished at once; otherwise a hello ending the chunk would wait
            // for later bytes.
            if (remaining_ == 0) finishPayload(handlers);
            continue;
        }
        const size_t take = size_t(std::min<uint64_t>(size, remaining_));
        if (!skipping_) payload_.insert(payload_.end(), data, data + take);
        data += take;
        size -= take;
        remaining_ -= take;
        if (remaining_ == 0) finishPayload(handlers);
    }
    return !broken_;
}

// Runs the matching handler synchronously, inside feed. A message without a handler is discarded.
void Reader::finishPayload(const Handlers& handlers) {
    inPayload_ = false;
    if (skipping_) {
        skipping_ = false;
        return;
    }
    const Header& h = current_;
    switch (MessageType(h.type)) {
        case MessageType::Hello:
            if (handlers.hello) handlers.hello(HelloKind(h.a == 1 ? 1 : 0), h.b != 0);
            break;
        case MessageType::Name:
            if (handlers.name) handlers.name(std::string(payload_.begin(), payload_.end()));
            break;
        case MessageType::Video:
            if (handlers.video) {
                VideoFrame frame;
                frame.width = int(h.a);
                frame.height = int(h.b);
                frame.stride = h.c;
                frame.alpha = (h.d & 1) != 0;
                // Hands the pixels over without a copy; the clear at the end leaves the moved-from
                // vector empty for the next message.
                frame.bgra = std::move(payload_);
                handlers.video(std::move(frame));
            }
            break;
        case MessageType::Audio:
            if (handlers.audio) {
                AudioBlock block;
                block.sampleRate = double(h.a);
                block.channels = int(h.b);
                block.samplesPerChannel = int(h.c);
                block.planar.resize(payload_.size() / sizeof(float));
                std::memcpy(block.planar.data(), payload_.data(), block.planar.size() * sizeof(float));
                handlers.audio(std::move(block));
            }
            break;
    }
    payload_.clear();
}

}  // namespace ndiwire
