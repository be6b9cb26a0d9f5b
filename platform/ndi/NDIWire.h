#pragma once
// The loopback transport's wire format: every message is a 40-byte little-endian header
// followed by its payload. A receiver opens with Hello (receive or probe); the sender answers
// with Name and then, for a receiver, sends Video and Audio messages.
//
//   Video: width, height, stride (bytes a row), flags (bit 0: alpha kept), fourcc "BGRA";
//          payload stride × height bytes, rows from the top.
//   Audio: sample rate, channels, samples per channel; payload channels × samples 32-bit
//          floats, one channel after the other.
//
// Reader takes the bytes of one connection in any slicing and hands on whole messages. Frames
// and blocks outside the limits (a zero dimension, one above the largest texture, a stride
// below width × 4, a payload that does not match, channels or samples out of bounds) are
// skipped with a log line; a header that is not ours, or a payload too large to skip, breaks
// the stream (the caller closes the connection).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ndiwire {

inline constexpr uint32_t kMagic = 0x464e444a;  // "JDNF" read as bytes
inline constexpr uint32_t kFourCCBGRA = 0x41524742;
inline constexpr size_t kHeaderBytes = 40;
// A broken stream: a payload above this is never read, nor skipped.
inline constexpr uint64_t kMaxPayloadBytes = uint64_t(1) << 31;

enum class MessageType : uint32_t { Hello = 1, Name = 2, Video = 3, Audio = 4 };
enum class HelloKind : uint32_t { Probe = 0, Receive = 1 };

struct Header {
    uint32_t magic = kMagic;
    uint32_t type = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    uint64_t payloadBytes = 0;
};
void encodeHeader(const Header& header, uint8_t out[kHeaderBytes]);
Header decodeHeader(const uint8_t in[kHeaderBytes]);

struct Limits {
    int maxDimension = 16384;  // the largest texture side
    uint32_t maxChannels = 64;
    uint32_t maxSamplesPerChannel = 192000;  // one second at the highest rate taken
    uint32_t maxNameBytes = 65536;
};

struct VideoFrame {
    int width = 0, height = 0;
    size_t stride = 0;
    bool alpha = false;
    std::vector<uint8_t> bgra;  // stride × height
};

struct AudioBlock {
    double sampleRate = 0;
    int channels = 0;
    int samplesPerChannel = 0;
    std::vector<float> planar;  // channels × samplesPerChannel
};

Header videoHeader(int width, int height, size_t stride, bool alpha);
Header audioHeader(double sampleRate, int channels, int samplesPerChannel);
Header nameHeader(size_t nameBytes);
Header helloHeader(HelloKind kind, bool rgb);

// Why a header's frame or block is refused; "" when it is within the limits.
std::string refusalOf(const Header& header, const Limits& limits);

class Reader {
public:
    struct Handlers {
        std::function<void(HelloKind kind, bool rgb)> hello;
        std::function<void(std::string name)> name;
        std::function<void(VideoFrame frame)> video;
        std::function<void(AudioBlock block)> audio;
    };
    explicit Reader(Limits limits = {}) : limits_(limits) {}
    // False once the stream is broken; later calls then do nothing.
    bool feed(const uint8_t* data, size_t size, const Handlers& handlers);
    uint64_t droppedMessages() const { return dropped_; }
    bool broken() const { return broken_; }

private:
    void finishPayload(const Handlers& handlers);

    Limits limits_;
    uint8_t header_[kHeaderBytes] = {};
    size_t headerFill_ = 0;
    Header current_;
    bool inPayload_ = false;
    bool skipping_ = false;
    uint64_t remaining_ = 0;
    std::vector<uint8_t> payload_;
    uint64_t dropped_ = 0;
    bool broken_ = false;
};

}  // namespace ndiwire
