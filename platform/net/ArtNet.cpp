/*
 * Builds and parses Art-Net packets as plain byte vectors, with no socket and no state kept
 * between calls. The builders start from one shared ten-byte prefix of ID and opcode, and the
 * parsers pass through opCode before reading a field of their own packet. Fields sit at fixed
 * offsets from the packet's start, so the size is checked before bytes are indexed. Byte order
 * differs by field: opcode, port and port-address go low byte first, lengths and the protocol
 * version high byte first.
 */
#include "platform/net/ArtNet.h"

#include <algorithm>
#include <cstring>

namespace artnet {
namespace {
constexpr char kID[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};

// The low byte goes first: 0x5000 becomes 00 50 at bytes 8 and 9, the order opCode reads back.
std::vector<uint8_t> header(uint16_t op) {
    std::vector<uint8_t> out(kID, kID + 8);
    out.push_back(uint8_t(op & 0xFF));
    out.push_back(uint8_t(op >> 8));
    return out;
}

// At most `max` bytes, up to the first NUL, as text.
std::string boundedString(const uint8_t* p, size_t max) {
    // The bound is tested before the byte, so a field with no NUL ends at max and p[max] is not
    // read.
    size_t n = 0;
    while (n < max && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}
}  // namespace

std::optional<uint16_t> opCode(const uint8_t* data, size_t size) {
    if (!data || size < 10 || std::memcmp(data, kID, 8) != 0) return std::nullopt;
    return uint16_t(data[8] | (data[9] << 8));
}

std::optional<DmxPacket> parseDmx(const uint8_t* data, size_t size) {
    auto op = opCode(data, size);
    if (!op || *op != kOpDmx || size < kDmxHeaderSize) return std::nullopt;
    // Versions before 14 and the reserved top bit of the port-address are not this protocol.
    if (((data[10] << 8) | data[11]) < kProtocolVersion || (data[15] & 0x80)) return std::nullopt;
    // 02 00 means 512. The length must also fit in what arrived after the 18-byte header; bytes
    // past it are ignored.
    const size_t length = (size_t(data[16]) << 8) | data[17];
    if (length < 2 || length > 512 || length > size - kDmxHeaderSize) return std::nullopt;
    DmxPacket p;
    p.sequence = data[12];
    p.physical = data[13];
    // Bytes 15 and 14 holding 0x01 and 0x23 give 0x0123: net 1, sub-net 2, universe 3.
    p.portAddress = uint16_t((data[15] << 8) | data[14]);
    p.data.assign(data + kDmxHeaderSize, data + kDmxHeaderSize + length);
    return p;
}

std::optional<PollReply> parsePollReply(const uint8_t* data, size_t size) {
    auto op = opCode(data, size);
    constexpr size_t kMinSize = 198;  // through the output switches
    if (!op || *op != kOpPollReply || size < kMinSize) return std::nullopt;
    PollReply r;
    r.ip = (uint32_t(data[10]) << 24) | (uint32_t(data[11]) << 16) | (uint32_t(data[12]) << 8) | data[13];
    r.port = uint16_t(data[14] | (data[15] << 8));
    r.netSwitch = data[18] & 0x7F;
    r.subSwitch = data[19] & 0x0F;
    r.shortName = boundedString(data + 26, 18);
    r.longName = boundedString(data + 44, 64);
    // Types, input universes and output universes have four slots each, at 174, 186 and 190, so a
    // larger claimed count is cut to four.
    const size_t numPorts = std::min<size_t>(4, (size_t(data[172]) << 8) | data[173]);
    for (size_t i = 0; i < numPorts; ++i) {
        const uint8_t type = data[174 + i];
        if (type & 0x80) r.ports.push_back({1, uint8_t(data[190 + i] & 0x0F)});  // outputs DMX: takes it from us
        if (type & 0x40) r.ports.push_back({2, uint8_t(data[186 + i] & 0x0F)});  // inputs DMX: sends it to us
    }
    return r;
}

std::vector<uint8_t> buildDmx(uint8_t sequence, uint8_t physical, uint16_t portAddress, const uint8_t* data,
                              size_t length) {
    if (length > 512) length = 512;
    // Rounds up to even with a floor of 2: 3 becomes 4 and 0 becomes 2. The final resize adds the
    // zeros.
    size_t padded = length + (length & 1);
    if (padded < 2) padded = 2;
    auto out = header(kOpDmx);
    out.push_back(0);
    out.push_back(kProtocolVersion);
    out.push_back(sequence);
    out.push_back(physical);
    out.push_back(uint8_t(portAddress & 0xFF));
    // The mask clears bit 15, which parseDmx would refuse.
    out.push_back(uint8_t((portAddress >> 8) & 0x7F));
    out.push_back(uint8_t(padded >> 8));
    out.push_back(uint8_t(padded & 0xFF));
    out.insert(out.end(), data, data + length);
    out.resize(kDmxHeaderSize + padded, 0);
    return out;
}

std::vector<uint8_t> buildPoll() {
    auto out = header(kOpPoll);
    out.push_back(0);
    out.push_back(kProtocolVersion);
    out.push_back(0x02);  // send a reply whenever the node's state changes
    out.push_back(0x10);  // diagnostics priority: low
    return out;
}
}  // namespace artnet

namespace artnet {
std::vector<uint8_t> buildPollReply(const PollReply& reply, uint8_t bindIndex) {
    auto out = header(kOpPollReply);
    // Zeroing the whole packet first lets the code below write only the fields it sets.
    out.resize(kPollReplySize, 0);
    for (int i = 0; i < 4; ++i) out[size_t(10 + i)] = uint8_t(reply.ip >> (24 - 8 * i));
    out[14] = uint8_t(reply.port & 0xFF);
    out[15] = uint8_t(reply.port >> 8);
    out[17] = 1;  // firmware version
    out[18] = reply.netSwitch & 0x7F;
    out[19] = reply.subSwitch & 0x0F;
    // Copying at most 17 of 18 bytes, and 63 of 64 below, leaves a closing NUL in each name field.
    std::memcpy(&out[26], reply.shortName.data(), std::min<size_t>(17, reply.shortName.size()));
    std::memcpy(&out[44], reply.longName.data(), std::min<size_t>(63, reply.longName.size()));
    const size_t n = std::min<size_t>(4, reply.ports.size());
    out[173] = uint8_t(n);
    for (size_t i = 0; i < n; ++i) {
        const auto& p = reply.ports[i];
        // A port with another mode still counts in byte 173, but its slot stays zero.
        if (p.portMode == 1) {
            out[174 + i] = 0x80;  // outputs DMX: takes it from the network
            out[190 + i] = p.universe & 0x0F;
        } else if (p.portMode == 2) {
            out[174 + i] = 0x40;  // inputs DMX: sends it onto the network
            out[186 + i] = p.universe & 0x0F;
        }
    }
    out[200] = 0x00;  // style: a DMX to / from Art-Net node
    for (int i = 0; i < 4; ++i) out[size_t(207 + i)] = out[size_t(10 + i)];
    out[211] = bindIndex;
    return out;
}
}  // namespace artnet
