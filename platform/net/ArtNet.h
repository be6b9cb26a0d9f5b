#pragma once
// Art-Net packets on UDP port 6454: DMX data (ArtDmx), discovery (ArtPoll) and the replies
// of nodes (ArtPollReply). Parsing takes only well-formed packets and never reads past the
// bytes received; ArtDmx of a protocol version before 14 or with port-address bit 15 set is
// refused.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace artnet {
inline constexpr uint16_t kPort = 6454;
inline constexpr uint16_t kOpDmx = 0x5000;
inline constexpr uint16_t kOpPoll = 0x2000;
inline constexpr uint16_t kOpPollReply = 0x2100;
inline constexpr uint8_t kProtocolVersion = 14;
inline constexpr size_t kDmxHeaderSize = 18;

struct DmxPacket {
    uint8_t sequence = 0;
    uint8_t physical = 0;
    uint16_t portAddress = 0;   // net << 8 | sub-net << 4 | universe (15 bits)
    std::vector<uint8_t> data;  // 2 to 512 bytes
};

struct PollReply {
    uint32_t ip = 0;  // host order
    uint16_t port = 0;
    uint8_t netSwitch = 0;
    uint8_t subSwitch = 0;
    std::string shortName;
    std::string longName;
    struct Port {
        int portMode = 0;  // 1 takes DMX from the network, 2 sends DMX onto it
        uint8_t universe = 0;
    };
    std::vector<Port> ports;  // at most 4
};

// The opcode of an Art-Net packet, or nullopt when the ID is wrong or the packet is too short.
std::optional<uint16_t> opCode(const uint8_t* data, size_t size);
std::optional<DmxPacket> parseDmx(const uint8_t* data, size_t size);
std::optional<PollReply> parsePollReply(const uint8_t* data, size_t size);

// An ArtDmx packet; odd lengths are padded with a zero, lengths past 512 cut.
std::vector<uint8_t> buildDmx(uint8_t sequence, uint8_t physical, uint16_t portAddress, const uint8_t* data,
                              size_t length);
std::vector<uint8_t> buildPoll();
inline constexpr size_t kPollReplySize = 239;
// An ArtPollReply announcing up to four ports of one sub-net (more are left out); bindIndex
// numbers the replies of a node that needs several.
std::vector<uint8_t> buildPollReply(const PollReply& reply, uint8_t bindIndex = 1);
}  // namespace artnet
