/*
 * Handles the byte level of WebSocket: the handshake's accept key and the frames. acceptKey chains
 * sha1 and base64. FrameReader::feed collects bytes and runs parseOne until no complete frame is
 * left, and finished messages queue in ready_ until next() takes them. After a protocol error the
 * reader ignores further input, though messages already queued can still be taken. encodeFrame
 * writes one unfragmented frame.
 */
#include "platform/net/WebSocket.h"

#include <cstring>

namespace websocket {
namespace {
// n must be between 1 and 31, because shifting a 32-bit value by 32 is undefined.
uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
}  // namespace

std::array<uint8_t, 20> sha1(const uint8_t* data, size_t size) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<uint8_t> msg(data, data + size);
    const uint64_t bits = uint64_t(size) * 8;
    // The padding is a 0x80 byte, zeros up to 56 modulo 64, then the length in bits as 8
    // big-endian bytes. A 3-byte input fills one block (3 + 1 + 52 + 8 = 64), while 56 bytes
    // already need two.
    msg.push_back(0x80);
    while (msg.size() % 64 != 56) msg.push_back(0);
    for (int i = 7; i >= 0; --i) msg.push_back(uint8_t(bits >> (i * 8)));
    for (size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(msg[chunk + 4 * i]) << 24) | (uint32_t(msg[chunk + 4 * i + 1]) << 16) |
                   (uint32_t(msg[chunk + 4 * i + 2]) << 8) | msg[chunk + 4 * i + 3];
        // Stretches the block's 16 words to the 80 that the rounds use, each from four earlier
        // ones.
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
    return out;
}

std::string base64(const uint8_t* data, size_t size) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four characters; missing bytes count as zero and show as '='. The single
    // byte 0x4D gives "TQ==".
    for (size_t i = 0; i < size; i += 3) {
        uint32_t v = uint32_t(data[i]) << 16;
        if (i + 1 < size) v |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) v |= data[i + 2];
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += i + 1 < size ? t[(v >> 6) & 63] : '=';
        out += i + 2 < size ? t[v & 63] : '=';
    }
    return out;
}

std::string acceptKey(std::string_view clientKey) {
    std::string s(clientKey);
    // The WebSocket standard fixes this suffix. The raw 20-byte digest is encoded, not its hex
    // form, which gives 28 characters.
    s += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    auto digest = sha1(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    return base64(digest.data(), digest.size());
}

void FrameReader::feed(const uint8_t* data, size_t size) {
    if (failed_) return;
    buffer_.insert(buffer_.end(), data, data + size);
    while (!failed_ && parseOne()) {}
}

// Hands out messages oldest first; out stays unchanged when none is ready.
bool FrameReader::next(Message& out) {
    if (ready_.empty()) return false;
    out = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return true;
}

// Returns true when it consumed a frame, so feed() calls it again, and false when bytes are
// missing or the stream failed. An incomplete frame stays in buffer_ untouched, and its header is
// read afresh on the next feed().
bool FrameReader::parseOne() {
    auto fail = [this](uint16_t code) {
        failed_ = true;
        closeCode_ = code;
        buffer_.clear();
        fragments_.clear();
        return false;
    };
    if (buffer_.size() < 2) return false;
    const uint8_t b0 = buffer_[0], b1 = buffer_[1];
    const bool fin = b0 & 0x80;
    const uint8_t opcode = b0 & 0x0F;
    const bool masked = b1 & 0x80;
    // The three reserved bits belong to extensions, and none is supported here. 1002 is the close
    // code for a protocol error.
    if (b0 & 0x70) return fail(1002);
    if (requireMask_ && !masked) return fail(1002);
    uint64_t len = b1 & 0x7F;
    size_t pos = 2;
    // 126 and 127 announce a longer length in the next 2 or 8 bytes: 126, 1, 0 means 256 bytes.
    if (len == 126) {
        if (buffer_.size() < 4) return false;
        len = (uint64_t(buffer_[2]) << 8) | buffer_[3];
        pos = 4;
    } else if (len == 127) {
        if (buffer_.size() < 10) return false;
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | buffer_[2 + i];
        pos = 10;
        // The standard forbids the top bit. Refusing it also keeps the sum with fragments_.size()
        // and the casts to long below from overflowing.
        if (len >> 63) return fail(1002);
    }
    const bool control = opcode & 0x08;
    if (control && (len > 125 || !fin)) return fail(1002);
    // Tested on the announced length, before the payload has arrived, and counts the fragments
    // gathered so far, so many small frames cannot exceed the limit either. 1009 means message too
    // big.
    if (!control && len + fragments_.size() > maxMessage_) return fail(1009);
    if (control && opcode != Close && opcode != Ping && opcode != Pong) return fail(1002);
    if (!control && opcode != Continuation && opcode != Text && opcode != Binary) return fail(1002);
    uint8_t mask[4] = {0, 0, 0, 0};
    if (masked) {
        if (buffer_.size() < pos + 4) return false;
        std::memcpy(mask, &buffer_[pos], 4);
        pos += 4;
    }
    // Subtracts instead of adding pos to len; pos is within the buffer by now, so nothing wraps.
    if (buffer_.size() - pos < len) return false;
    std::vector<uint8_t> payload(buffer_.begin() + pos, buffer_.begin() + pos + static_cast<long>(len));
    if (masked)
        for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= mask[i % 4];
    buffer_.erase(buffer_.begin(), buffer_.begin() + pos + static_cast<long>(len));

    // Control frames may arrive between the fragments of a message, so they go out directly and
    // leave the fragment state alone.
    if (control) {
        ready_.push_back({static_cast<Opcode>(opcode), std::move(payload)});
        return true;
    }
    if (opcode == Continuation) {
        // fragmentOpcode_ is 0 while no message is open. Text "Hel" without fin followed by a
        // final Continuation "lo" gives one Text message "Hello"; a continuation with nothing
        // open, or a new message inside an open one, is an error.
        if (fragmentOpcode_ == 0) return fail(1002);
    } else {
        if (fragmentOpcode_ != 0) return fail(1002);
        fragmentOpcode_ = opcode;
    }
    fragments_.insert(fragments_.end(), payload.begin(), payload.end());
    if (fin) {
        ready_.push_back({static_cast<Opcode>(fragmentOpcode_), std::move(fragments_)});
        // A moved-from vector has no guaranteed content, so it is emptied explicitly for the next
        // message.
        fragments_.clear();
        fragmentOpcode_ = 0;
    }
    return true;
}

// Sets fin, so the frame is a whole message. maskKey is either null for an unmasked frame or
// points to 4 bytes, which are written before the payload.
std::vector<uint8_t> encodeFrame(Opcode opcode, const uint8_t* data, size_t size, const uint8_t* maskKey) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t(0x80 | opcode));
    const uint8_t maskBit = maskKey ? 0x80 : 0;
    // Uses the shortest length form: 125 fits the second byte, 126 is written as 126, 0, 126, and
    // sizes above 65535 take 8 bytes.
    if (size < 126) {
        out.push_back(uint8_t(maskBit | size));
    } else if (size <= 0xFFFF) {
        out.push_back(uint8_t(maskBit | 126));
        out.push_back(uint8_t(size >> 8));
        out.push_back(uint8_t(size));
    } else {
        out.push_back(uint8_t(maskBit | 127));
        for (int i = 7; i >= 0; --i) out.push_back(uint8_t(uint64_t(size) >> (8 * i)));
    }
    if (maskKey) out.insert(out.end(), maskKey, maskKey + 4);
    const size_t start = out.size();
    out.insert(out.end(), data, data + size);
    if (maskKey)
        for (size_t i = 0; i < size; ++i) out[start + i] ^= maskKey[i % 4];
    return out;
}
}  // namespace websocket
