/*
 * Converts between bytes and Base64 text by regrouping bits: three bytes of 8 bits make four
 * values of 6 bits, and back. Both directions collect bits in a 32-bit integer and handle a short
 * last group separately. The functions keep no state between calls.
 */
#include "platform/foundation/Base64.h"

#include <algorithm>
#include <cstdint>

namespace base64 {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives a character's 0...63 position in kAlphabet, or -1 for anything else, including '=' and
// line breaks.
int sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string encode(const Value::Data& bytes, long lineLength) {
    std::string out;
    // Rounds up to whole groups of four: 4 bytes need (4 + 2) / 3 * 4 = 8 characters, plus room
    // for line breaks.
    out.reserve((bytes.size() + 2) / 3 * 4 + (lineLength > 0 ? bytes.size() / size_t(lineLength) + 1 : 0));
    long sinceBreak = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t left = bytes.size() - i;
        uint32_t triple = uint32_t(bytes[i]) << 16;
        // Absent bytes stay zero bits and their characters become '='. For "Ma" (0x4D 0x61) the
        // triple is 0x4D6100, which gives "TWE=".
        if (left > 1) triple |= uint32_t(bytes[i + 1]) << 8;
        if (left > 2) triple |= uint32_t(bytes[i + 2]);
        out += kAlphabet[(triple >> 18) & 63];
        out += kAlphabet[(triple >> 12) & 63];
        out += left > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[triple & 63] : '=';
        sinceBreak += 4;
        // Checked after whole groups, so a break never splits one. With 76, it follows every 19
        // groups, including a last group that completes a line.
        if (lineLength > 0 && sinceBreak >= lineLength) {
            out += '\n';
            sinceBreak = 0;
        }
    }
    return out;
}

Value::Data decode(std::string_view text) {
    Value::Data out;
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) return out;
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int pending = 0;
    for (char ch : text) {
        if (ch == '=') {
            // One or two pending values give one byte, three give two.
            if (pending == 1) out.push_back(uint8_t(group << 2));
            // Two values hold 12 bits, of which the low 4 are filler: "TQ==" gives 19 * 64 + 16 =
            // 1232, and 1232 >> 4 is 0x4D.
            if (pending == 2) out.push_back(uint8_t(group >> 4));
            if (pending == 3) {
                // Three values hold 18 bits, the low 2 being filler, so the bytes start at bits 10
                // and 2.
                out.push_back(uint8_t(group >> 10));
                out.push_back(uint8_t(group >> 2));
            }
            break;
        }
        int v = sextet(static_cast<unsigned char>(ch));
        // Skipped characters don't count towards the group, so a line break may fall anywhere,
        // even inside one.
        if (v < 0) continue;
        group = (group << 6) | uint32_t(v);
        if (++pending == 4) {
            out.push_back(uint8_t(group >> 16));
            out.push_back(uint8_t(group >> 8));
            out.push_back(uint8_t(group));
            group = 0;
            pending = 0;
        }
    }
    return out;
}
}  // namespace base64
