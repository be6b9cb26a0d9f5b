// The Art-Net packets we send, read back field by field by Wireshark's dissector (tshark)
// from a capture written here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/ArtNet.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Network byte order, high byte first: 6454, or 0x1936, becomes 0x19, 0x36.
void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// One UDP datagram from and to 127.0.0.1:6454 as a raw IPv4 packet.
Bytes ipv4UDP(const Bytes& payload) {
    Bytes p;
    const uint16_t total = uint16_t(20 + 8 + payload.size());
    // Version 4 with a header of five 32-bit words, 64 hops to live, protocol 17 for UDP. Length
    // and checksum start at 0 and are filled in below.
    p = {0x45, 0, 0, 0, 0, 1, 0, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
    p[2] = uint8_t(total >> 8);
    p[3] = uint8_t(total);
    // The checksum is the complement of the sum of the ten 16-bit words, with carries folded back
    // in. It is taken after the length is set and while its own field is still 0.
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum += (p[i] << 8) | p[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    p[10] = uint8_t(~sum >> 8);
    p[11] = uint8_t(~sum);
    put16(p, artnet::kPort);
    put16(p, artnet::kPort);
    // The UDP length counts its own 8-byte header as well as the payload.
    put16(p, uint16_t(8 + payload.size()));
    put16(p, 0);  // no checksum
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// A classic pcap file of raw IPv4 packets (link type 101).
void writeCapture(const std::string& path, const std::vector<Bytes>& datagrams) {
    std::ofstream f(path, std::ios::binary);
    // Numbers go out in this machine's byte order; a pcap reader tells from the first four bytes
    // which order that is.
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // A file header of 24 bytes, written once. Then 16 bytes go before each packet: seconds,
    // microseconds, bytes stored and bytes on the wire, the last two equal because nothing is cut
    // off.
    u32(0xa1b2c3d4);
    u16(2);
    u16(4);
    u32(0);
    u32(0);
    u32(65535);
    u32(101);
    for (const auto& d : datagrams) {
        const Bytes packet = ipv4UDP(d);
        u32(1);
        u32(0);
        u32(uint32_t(packet.size()));
        u32(uint32_t(packet.size()));
        f.write(reinterpret_cast<const char*>(packet.data()), std::streamsize(packet.size()));
    }
}

// What the command printed (its output goes through a file beside the capture).
std::string output(const std::string& cmd, const std::string& file) {
    // Errors are sent to the same file, so what the command complains about shows up in the
    // failure text.
    std::system((cmd + " > " + file + " 2>&1").c_str());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(file.c_str());
    return text.str();
}
}  // namespace

TEST(ArtNetWireshark, TheDissectorReadsEveryFieldWeWrite) {
    // A machine without tshark fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_EQ(std::system("command -v tshark > /dev/null 2>&1"), 0)
        << "tshark is not installed (Debian package tshark, scripts/packages/net.txt)";
    const uint8_t levels[3] = {0, 128, 255};
    artnet::PollReply reply;
    reply.ip = 0x7F000001;
    reply.port = artnet::kPort;
    reply.netSwitch = 0x12;
    reply.subSwitch = 0x03;
    reply.shortName = "JEXO5";
    reply.longName = "JEXO5 Art-Net node";
    // Pairs of mode and universe: mode 1 is expected back as an output port (0x80) on 4, mode 2 as
    // an input port (0x40) on 5.
    reply.ports = {{1, 4}, {2, 5}};
    // The process number keeps test runs side by side from writing the same file.
    const std::string capture = ::testing::TempDir() + "/artnet-" + std::to_string(getpid()) + ".pcap";
    writeCapture(capture,
                 {artnet::buildDmx(7, 2, 0x0123, levels, 3), artnet::buildPollReply(reply, 2), artnet::buildPoll()});
    // -V prints the fields of each layer, and -d has UDP port 6454 read as Art-Net.
    const std::string out = output("tshark -r " + capture + " -V -d udp.port==6454,artnet", capture + ".txt");
    std::remove(capture.c_str());

    // Universe 291 is the 0x0123 passed in. The line ends after the two names make sure that
    // nothing trails them.
    const char* const expected[] = {
        // ArtDmx: odd lengths padded to even.
        "OpCode: ArtDMX (0x5000)",
        "ProtVer: 14",
        "Sequence: 7",
        "Physical: 2",
        "Universe: 291",
        "Length: 4",
        // ArtPollReply
        "OpCode: ArtPollReply (0x2100)",
        "IP Address: 127.0.0.1",
        "Port number: 6454",
        "NetSwitch: 0x12",
        "SubSwitch: 0x03",
        "Short Name: JEXO5\n",
        "Long Name: JEXO5 Art-Net node\n",
        "Number of Ports: 2",
        "Type of Port 1: Art-Net -> DMX512 (0x80)",
        "Type of Port 2: DMX512 -> Art-Net (0x40)",
        "Output Subswitch of Port 1: 0x04",
        "Input Subswitch of Port 2: 0x05",
        "Style: StNode",
        "Bind IP Address: 127.0.0.1",
        "Bind Index: 0x02",
        // ArtPoll
        "OpCode: ArtPoll (0x2000)",
    };
    for (const char* field : expected) EXPECT_NE(out.find(field), std::string::npos) << field << "\n" << out;
    // The fields could be right in a packet the dissector still objects to, so its marks of
    // complaint must be absent too.
    EXPECT_EQ(out.find("Malformed"), std::string::npos) << out;
    EXPECT_EQ(out.find("Expert Info"), std::string::npos) << out;
}
