#pragma once
// WebSocket framing (RFC 6455): the handshake's accept key, a frame reader with a message
// size limit, and a frame writer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace websocket {
inline constexpr size_t kMaxMessageSize = 1024 * 1024;

enum Opcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// Base64 of the SHA-1 of the client's key and the protocol's GUID.
std::string acceptKey(std::string_view clientKey);
std::string base64(const uint8_t* data, size_t size);
std::array<uint8_t, 20> sha1(const uint8_t* data, size_t size);

struct Message {
    Opcode opcode = Text;  // Text, Binary, Close, Ping or Pong
    std::vector<uint8_t> payload;
};

// Feeds bytes in, takes whole messages out (fragments joined). After an error (a bad frame,
// an unmasked frame where masking is required, a message past the limit) it stays failed.
class FrameReader {
public:
    explicit FrameReader(bool requireMask, size_t maxMessage = kMaxMessageSize)
        : requireMask_(requireMask), maxMessage_(maxMessage) {}
    void feed(const uint8_t* data, size_t size);
    // false when no whole message is buffered yet (or after an error).
    bool next(Message& out);
    bool failed() const { return failed_; }
    // 1002 protocol error or 1009 too big, after an error.
    uint16_t closeCode() const { return closeCode_; }

private:
    bool parseOne();
    bool requireMask_;
    size_t maxMessage_;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> fragments_;
    uint8_t fragmentOpcode_ = 0;
    std::vector<Message> ready_;
    bool failed_ = false;
    uint16_t closeCode_ = 0;
};

// One final frame; with a mask key (clients) the payload is masked.
std::vector<uint8_t> encodeFrame(Opcode opcode, const uint8_t* data, size_t size, const uint8_t* maskKey = nullptr);
}  // namespace websocket
