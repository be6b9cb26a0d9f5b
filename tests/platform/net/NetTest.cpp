/*
 * Checks the network layer's wire formats and sockets: OSC and Art-Net packets, the merging of
 * Art-Net sources, HTTP heads and responses, WebSocket frames, IPv4 addresses and UDP queues.
 * Bytes laid out by hand stand beside round trips, since a mistake shared by a writer and its
 * reader would cancel out in a round trip alone. Refusal tests set malformed input against good
 * input that differs little from it. The merge tests move time by hand through a local clock
 * variable, while the queue test uses real loopback sockets and the kernel's own count of drops.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/net/ArtNet.h"
#include "platform/net/ArtNetMerge.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/NetAddress.h"
#include "platform/net/OSCPacket.h"
#include "platform/net/Sockets.h"
#include "platform/net/WebSocket.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Builds OSC bytes by hand, independently of the writer under test.
struct OSCBytes {
    Bytes b;
    // An OSC string ends in at least one zero and fills up to a multiple of 4. The count of zeros
    // comes out as 1 to 4: "/a" gets two, "#bundle" gets one, and a text of four characters gets
    // four more bytes.
    OSCBytes& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.insert(b.end(), 4 - s.size() % 4, 0);
        return *this;
    }
    // High byte first. Taking unsigned bits lets the tests write a float's pattern or a negative
    // size with the same call.
    OSCBytes& i32(uint32_t v) {
        for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Appends without padding, for nested packets and for padding that is wrong on purpose.
    OSCBytes& raw(const Bytes& r) {
        b.insert(b.end(), r.begin(), r.end());
        return *this;
    }
};

// Collects the messages in the order the parser hands them out, those of bundles included, so a
// refused packet shows as an empty list. The parser's own verdict and its statistics are passed on
// when asked for.
std::vector<Ref<OSCMessage>> parseAll(const Bytes& b, bool* ok = nullptr, oscpacket::ParseStats* stats = nullptr) {
    std::vector<Ref<OSCMessage>> out;
    bool r = oscpacket::parse(
        b.data(), b.size(), [&](const Ref<OSCMessage>& m) { out.push_back(m); }, stats);
    if (ok) *ok = r;
    return out;
}
}  // namespace

// Writer and reader are tried against each other here; the hand-made packets of the next test pin
// down the bytes themselves.
TEST(OSCPacket, EveryArgumentTypeRoundTrips) {
    auto msg = OSCMessage::createWithAddress("/layer/1/opacity");
    msg->addInt(-7);
    msg->addFloat(0.25f);
    msg->addString("hello");
    msg->addValue(OSCValue::createWithTimeTag(0x0102030405060708ull));
    msg->addLongLong(-1234567890123ll);
    msg->addDouble(3.5);
    msg->addValue(OSCValue::createWithChar('x'));
    // An OSC colour has 8 bits a component. 51 / 255 is a whole step of that scale, so it comes
    // back as the same value.
    msg->addColor(OSCColor{1, 0, 51 / 255.0, 1});
    msg->addValue(OSCValue::createWithMIDI(OSCMIDIValue{1, 0x90, 60, 100}));
    // True, false, nil and infinity have no argument bytes: their type tags are all that is sent.
    msg->addBOOL(true);
    msg->addBOOL(false);
    msg->addValue(OSCValue::createWithNil());
    msg->addValue(OSCValue::createWithInfinity());
    // An array takes no argument bytes for itself either; brackets in the type tags mark where it
    // starts and ends.
    OSCValue array = OSCValue::createArray();
    array.addValue(OSCValue::createWithInt(1));
    array.addValue(OSCValue::createWithString("two"));
    msg->addValue(array);
    msg->addValue(OSCValue::createWithBlob({0, 1, 2, 0xFF, 0x80}));
    // An empty blob is a size of 0 with no data, and has to come back as a blob.
    msg->addValue(OSCValue::createWithBlob({}));
    const Bytes bytes = oscpacket::encodeMessage(*msg);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % 4, 0u);
    auto parsed = parseAll(bytes);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]->address(), "/layer/1/opacity");
    // Tags are compared as well as values, so an argument that kept its value but changed its type
    // would show.
    EXPECT_EQ(parsed[0]->typeTagString(), msg->typeTagString());
    ASSERT_EQ(parsed[0]->valueCount(), msg->valueCount());
    for (long i = 0; i < msg->valueCount(); ++i)
        EXPECT_TRUE(parsed[0]->valueAtIndex(i)->isEqual(*msg->valueAtIndex(i))) << "argument " << i;
}

TEST(OSCPacket, HandMadeMessageAndBundle) {
    OSCBytes m;
    // 0x3F800000 is the IEEE bit pattern of 1.0f.
    m.str("/a").str(",if").i32(5).i32(0x3F800000);
    auto parsed = parseAll(m.b);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]->valueAtIndex(0)->intValue(), 5);
    EXPECT_FLOAT_EQ(parsed[0]->valueAtIndex(1)->floatValue(), 1.0f);

    OSCBytes inner;
    inner.str("/b").str(",s").str("xy");
    OSCBytes bundle;
    // After the name come 8 bytes of time tag, where 0 and 1 mean "immediately", then each element
    // behind its size: 16 bytes for the first message, 12 for the second.
    bundle.str("#bundle").i32(0).i32(1).i32(uint32_t(m.b.size())).raw(m.b).i32(uint32_t(inner.b.size())).raw(inner.b);
    parsed = parseAll(bundle.b);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[1]->valueAtIndex(0)->stringValue(), "xy");

    // A blob keeps its bytes (padding dropped) and the argument after it reads from the right place.
    OSCBytes blob;
    // Five bytes and three zeros of padding take up 8. The zero among the data shows that a blob
    // is not cut off as a string would be.
    blob.str("/c").str(",bi").i32(5).raw({'a', 0, 'b', 0xFF, 0x7F, 0, 0, 0}).i32(9);
    parsed = parseAll(blob.b);
    ASSERT_EQ(parsed.size(), 1u);
    const OSCValue* bytes = parsed[0]->valueAtIndex(0);
    ASSERT_EQ(bytes->type(), OSCValueType::Blob);
    EXPECT_EQ(bytes->blobValue(), (Bytes{'a', 0, 'b', 0xFF, 0x7F}));
    EXPECT_FALSE(bytes->hasNumericValue());
    // Converting a blob gives no value at all, not a 0 or an empty text that could pass for a real
    // one.
    EXPECT_FALSE(bytes->createValByConvertingToType(OSCValueType::Float));
    EXPECT_FALSE(bytes->createValByConvertingToType(OSCValueType::String));
    EXPECT_EQ(parsed[0]->valueAtIndex(1)->intValue(), 9);
    // Written again, the message matches the bytes laid out by hand, padding included.
    EXPECT_EQ(oscpacket::encodeMessage(*parsed[0]), blob.b);
}

TEST(OSCPacket, MalformedPacketsAreRefusedWithoutReadingPastTheEnd) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    OSCBytes truncatedBlob;
    // Claims 100 bytes where 4 follow.
    truncatedBlob.str("/a").str(",b").i32(100).i32(0);
    OSCBytes negativeBlob;
    // Read as a signed number this size is -1.
    negativeBlob.str("/a").str(",b").i32(0xFFFFFFFF);
    OSCBytes hugeBlob;
    // A positive size, but rounding it up to a multiple of 4 gives 2^31, which no longer fits a
    // signed 32-bit number.
    hugeBlob.str("/a").str(",b").i32(0x7FFFFFFF).i32(0);
    OSCBytes blobPastByOne;
    // Claims 5 bytes with 4 left, the smallest overrun.
    blobPastByOne.str("/a").str(",b").i32(5).i32(0);
    OSCBytes blobPastElement;  // the element is whole, its blob runs past it into the next
    // The element's 16 bytes are address, tags, blob size and 4 bytes more, against a blob of 8.
    // The packet as a whole does hold those 8, so comparing with the end of the packet would not
    // catch it.
    blobPastElement.str("#bundle").i32(0).i32(1).i32(16).str("/a").str(",b").i32(8).str("/b").str(",");
    OSCBytes noComma;
    noComma.str("/a").str("ii").i32(1);
    OSCBytes unknownTag;
    unknownTag.str("/a").str(",q").i32(1);
    OSCBytes missingArg;
    // Two integers are promised by the tags and one is there.
    missingArg.str("/a").str(",ii").i32(1);
    OSCBytes openArray;
    openArray.str("/a").str(",[i").i32(1);
    OSCBytes closeArray;
    closeArray.str("/a").str(",]");
    OSCBytes badPadding;
    // The address ends properly, but the byte that fills it up to 4 is not zero.
    badPadding.raw({'/', 'a', 0, 'x'}).str(",");
    Bytes unterminated = {'/', 'a', 'b', 'c'};
    Bytes notMultipleOf4 = {'/', 'a', 0, 0, ',', 0};
    OSCBytes badElement;
    // The element says 6 bytes, not a multiple of 4, although 8 follow.
    badElement.str("#bundle").i32(0).i32(1).i32(6).raw({'/', 'a', 0, 0, ',', 0, 0, 0});
    OSCBytes oversizeElement;
    // The element says 400 bytes and 8 follow.
    oversizeElement.str("#bundle").i32(0).i32(1).i32(400).str("/a").str(",");
    const Case cases[] = {
        {"truncated blob", truncatedBlob.b},
        {"negative blob size", negativeBlob.b},
        {"huge blob size", hugeBlob.b},
        {"blob one byte past the end", blobPastByOne.b},
        {"blob past its bundle element", blobPastElement.b},
        {"no comma", noComma.b},
        {"unknown tag", unknownTag.b},
        {"missing argument", missingArg.b},
        {"open array", openArray.b},
        {"unbalanced ]", closeArray.b},
        {"padding not zero", badPadding.b},
        {"unterminated", unterminated},
        {"length % 4", notMultipleOf4},
        {"element % 4", badElement.b},
        {"element too long", oversizeElement.b},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        // An exact-size heap copy, so a read past the end shows under the sanitizers.
        auto* copy = new uint8_t[c.bytes.size() + 1];
        // An empty vector may give a null pointer, which memcpy must not be handed even for 0
        // bytes.
        if (!c.bytes.empty()) std::memcpy(copy, c.bytes.data(), c.bytes.size());
        int count = 0;
        oscpacket::parse(copy, c.bytes.size(), [&](const Ref<OSCMessage>&) { ++count; });
        delete[] copy;
        // What counts is that no message got out: a packet found bad part way through must not
        // have delivered its message before that.
        EXPECT_EQ(count, 0) << c.what;
    }
}

TEST(OSCPacket, BundleDepthIsCapped) {
    OSCBytes leaf;
    leaf.str("/deep").str(",i").i32(1);
    // Wraps a packet in one more bundle of a single element. That adds 20 bytes, so the packets
    // stay small and it is the depth that gets refused, not the size.
    auto nest = [](const Bytes& inner) {
        OSCBytes b;
        b.str("#bundle").i32(0).i32(1).i32(uint32_t(inner.size())).raw(inner);
        return b.b;
    };
    Bytes ok = leaf.b;
    // Tries both sides of the limit: this many bundles around the message still deliver it, one
    // more delivers nothing.
    for (int i = 0; i < oscpacket::kMaxBundleDepth; ++i) ok = nest(ok);
    EXPECT_EQ(parseAll(ok).size(), 1u);
    EXPECT_EQ(parseAll(nest(ok)).size(), 0u);
}

TEST(ArtNet, DmxPacketMatchesTheProtocolLayoutByteForByte) {
    const uint8_t data[3] = {0x11, 0x22, 0x33};
    const Bytes packet = artnet::buildDmx(7, 0, 0x0123, data, 3);
    // ID, OpCode 0x5000 little-endian, protocol 14, sequence, physical, SubUni, Net, length 4
    // big-endian (padded to even), then the data.
    const Bytes expected = {'A', 'r', 't', '-',  'N',  'e',  't',  0,    0x00, 0x50, 0x00,
                            14,  7,   0,   0x23, 0x01, 0x00, 0x04, 0x11, 0x22, 0x33, 0x00};
    EXPECT_EQ(packet, expected);
    auto parsed = artnet::parseDmx(packet.data(), packet.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->portAddress, 0x0123);
    EXPECT_EQ(parsed->sequence, 7);
    // The padding byte comes back as data. The packet gives the even length 4, so the reader
    // cannot tell that three levels were meant.
    EXPECT_EQ(parsed->data, (Bytes{0x11, 0x22, 0x33, 0x00}));
}

TEST(ArtNet, MalformedPacketsAreRefused) {
    const uint8_t data[512] = {};
    // A full universe of 512 channels, the base for the damaged copies below.
    Bytes good = artnet::buildDmx(1, 0, 1, data, 512);
    // Changes one byte of a copy, so the rest of the packet stays valid and cannot be the reason
    // for the refusal.
    auto with = [&](size_t index, uint8_t v) {
        Bytes b = good;
        b[index] = v;
        return b;
    };
    Bytes shortData = good;
    shortData.resize(artnet::kDmxHeaderSize + 100);  // Length says 512
    const std::pair<const char*, Bytes> cases[] = {
        {"bad ID", with(0, 'B')},
        {"other opcode", with(9, 0x20)},
        {"length 0",
         [&] {
             // The length is in bytes 16 and 17, high byte first; the good packet has 2 and 0
             // there for 512.
             Bytes b = with(16, 0);
             b[17] = 0;
             return b;
         }()},
        {"length 1",
         [&] {
             // Length 1 is refused, while the packet of 2 bytes in the next test is taken.
             Bytes b = with(16, 0);
             b[17] = 1;
             return b;
         }()},
        {"length 513",
         [&] {
             // 2 and 1 make 2 x 256 + 1 = 513, one more than a universe has channels.
             Bytes b = with(16, 2);
             b[17] = 1;
             return b;
         }()},
        {"length past the bytes received", shortData},
        {"header only", Bytes(good.begin(), good.begin() + 17)},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(artnet::parseDmx(bytes.data(), bytes.size())) << what;
    // The untouched packet parses, so the refusals above come from the changes made.
    EXPECT_TRUE(artnet::parseDmx(good.data(), good.size()));
}

TEST(ArtNet, ReservedPortAddressBitAndOldProtocolVersionsAreRefused) {
    const uint8_t data[2] = {1, 2};
    // 0x7FFF is the highest port address, with 15 bits all set; the first case below sets the
    // sixteenth.
    const Bytes good = artnet::buildDmx(1, 0, 0x7FFF, data, 2);
    ASSERT_TRUE(artnet::parseDmx(good.data(), good.size()));
    const std::pair<size_t, uint8_t> cases[] = {
        {15, 0xFF},  // port-address bit 15
        {11, 0},     // protocol version 0
        {11, 13},    // older than 14
    };
    for (const auto& [index, value] : cases) {
        Bytes b = good;
        b[index] = value;
        EXPECT_FALSE(artnet::parseDmx(b.data(), b.size())) << "byte " << index << " = " << int(value);
    }
    Bytes newer = good;
    // The version is in bytes 10 and 11, high byte first. Byte 11 still holds 14, so this makes
    // 256 + 14.
    newer[10] = 1;  // version 270: newer versions keep the layout
    EXPECT_TRUE(artnet::parseDmx(newer.data(), newer.size()));
}

TEST(ArtNet, PollReplyNamesAreBoundedAndPortsRead) {
    Bytes reply(239, 0);
    // Eight bytes, so the zero that ends the text is copied as part of the ID.
    std::memcpy(reply.data(), "Art-Net", 8);
    reply[8] = 0x00;
    // The opcode is 0x2100 with its low byte first.
    reply[9] = 0x21;
    reply[10] = 127, reply[11] = 0, reply[12] = 0, reply[13] = 1;
    reply[19] = 3;                            // sub-net
    std::memset(reply.data() + 26, 'S', 18);  // short name without NUL
    std::memset(reply.data() + 44, 'L', 64);  // long name without NUL
    reply[173] = 2;                           // two ports
    reply[174] = 0x80;                        // port 0 takes DMX from the network
    reply[175] = 0x40;                        // port 1 sends DMX onto it
    reply[190] = 5;                           // output universe of port 0
    // Input universes begin at byte 186 and output universes at 190, one byte a port, so port 1's
    // input is at 187 and port 0's output at 190. The reader has to choose the group by the port's
    // direction.
    reply[187] = 9;                           // input universe of port 1
    auto r = artnet::parsePollReply(reply.data(), reply.size());
    ASSERT_TRUE(r);
    // The names end at their fields' widths. Searching for a zero instead would run from the short
    // name at 26 on into the long name at 44.
    EXPECT_EQ(r->shortName, std::string(18, 'S'));
    EXPECT_EQ(r->longName, std::string(64, 'L'));
    EXPECT_EQ(r->subSwitch, 3);
    ASSERT_EQ(r->ports.size(), 2u);
    EXPECT_EQ(r->ports[0].portMode, 1);
    EXPECT_EQ(r->ports[0].universe, 5);
    EXPECT_EQ(r->ports[1].portMode, 2);
    EXPECT_EQ(r->ports[1].universe, 9);
    // Cut at 150 bytes, the reply ends before the port fields, which begin at 172.
    EXPECT_FALSE(artnet::parsePollReply(reply.data(), 150));
}

TEST(ArtNet, PollRepliesFollowTheProtocolLayout) {
    artnet::PollReply r;
    r.ip = 0x7F000001u;
    r.port = 6454;
    r.subSwitch = 3;
    r.shortName = std::string(30, 'S');  // longer than the field: cut, NUL kept
    r.longName = "Long";
    // The pairs are mode and universe: mode 1 is written as 0x80 with its universe among the
    // outputs, mode 2 as 0x40 with its universe among the inputs.
    r.ports = {{1, 5}, {2, 9}, {1, 1}, {2, 2}, {1, 7}};  // a fifth port does not fit
    const auto b = artnet::buildPollReply(r, 2);
    ASSERT_EQ(b.size(), artnet::kPollReplySize);
    // The port number goes low byte first, 0x36 then 0x19 for 6454, while the address before it
    // goes high byte first.
    const Bytes head = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x21, 127, 0, 0, 1, 0x36, 0x19};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16), head);
    EXPECT_EQ(b[19], 3);
    // Of the 30 letters 17 are kept, in bytes 26 to 42; byte 43 is the last of the field and stays
    // zero.
    EXPECT_EQ(b[26 + 16], 'S');
    EXPECT_EQ(b[26 + 17], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[44])), "Long");
    EXPECT_EQ(b[172], 0);
    EXPECT_EQ(b[173], 4);
    EXPECT_EQ(Bytes(b.begin() + 174, b.begin() + 178), (Bytes{0x80, 0x40, 0x80, 0x40}));
    // A port keeps its place in both groups, and the group for the other direction has a 0 there.
    EXPECT_EQ(Bytes(b.begin() + 186, b.begin() + 190), (Bytes{0, 9, 0, 2}));    // SwIn
    EXPECT_EQ(Bytes(b.begin() + 190, b.begin() + 194), (Bytes{5, 0, 1, 0}));    // SwOut
    EXPECT_EQ(Bytes(b.begin() + 207, b.begin() + 211), (Bytes{127, 0, 0, 1}));  // bind IP
    EXPECT_EQ(b[211], 2);                                                       // bind index
    // Reading it back gives four ports, the fifth having been left out rather than written over
    // what follows.
    auto back = artnet::parsePollReply(b.data(), b.size());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ports.size(), 4u);
    EXPECT_EQ(back->ports[1].portMode, 2);
    EXPECT_EQ(back->ports[1].universe, 9);
}

TEST(HTTPRequest, ParsesHeadsAndRefusesBadOnes) {
    http::Request req;
    // The escape is decoded in the path, the query is split off without its question mark, header
    // names match in either case, and the spaces around a value are dropped.
    auto r = http::parseRequest("GET /OSCQUERY/a%20b?VALUE HTTP/1.1\r\nHost: x\r\nUpgrade:  websocket \r\n\r\n", req);
    ASSERT_EQ(r.status, http::ParseStatus::Done);
    EXPECT_EQ(req.path, "/OSCQUERY/a b");
    EXPECT_EQ(req.query, "VALUE");
    EXPECT_EQ(req.header("upgrade"), "websocket");

    // The blank line has not come yet. That is no error: the caller is to read more and try again.
    EXPECT_EQ(http::parseRequest("GET / HTTP/1.1\r\nHost: x\r\n", req).status, http::ParseStatus::Incomplete);
    // A target has to start with a slash, and its escapes have to be two hex digits that do not
    // make a zero byte. The last two entries are the same oversized head with and without its end:
    // one that goes on without ending is refused as well, not waited for as incomplete.
    const std::pair<std::string, int> bad[] = {
        {"GET /a%zz HTTP/1.1\r\n\r\n", 400},
        {"GET /a%00b HTTP/1.1\r\n\r\n", 400},
        {"GET relative HTTP/1.1\r\n\r\n", 400},
        {"GET http://evil/ HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/9\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nno colon\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'), 431},
    };
    for (const auto& [text, code] : bad) {
        auto e = http::parseRequest(text, req);
        EXPECT_EQ(e.status, http::ParseStatus::Error) << text.substr(0, 40);
        EXPECT_EQ(e.errorCode, code) << text.substr(0, 40);
    }
}

TEST(HTTPRequest, BareLineFeedsEndLinesAsCRLFDoes) {
    // The second and third heads mix both kinds of line end, also between the last header and the
    // blank line.
    const std::string heads[] = {
        "GET /a?VALUE HTTP/1.1\nHost: x\nUpgrade: websocket\n\n",
        "GET /a?VALUE HTTP/1.1\r\nHost: x\nUpgrade: websocket\r\n\n",
        "GET /a?VALUE HTTP/1.1\nHost: x\r\nUpgrade: websocket\n\r\n",
    };
    for (const auto& text : heads) {
        http::Request req;
        auto r = http::parseRequest(text + "rest", req);
        ASSERT_EQ(r.status, http::ParseStatus::Done) << text;
        // Counts up to and including the blank line, so the bytes that follow are left for the
        // caller.
        EXPECT_EQ(r.consumed, text.size()) << text;
        EXPECT_EQ(req.path, "/a");
        EXPECT_EQ(req.header("host"), "x");
        EXPECT_EQ(req.header("upgrade"), "websocket");
    }
    http::Request req;
    // A single line feed ends the header line but not the head.
    EXPECT_EQ(http::parseRequest("GET / HTTP/1.1\nHost: x\n", req).status, http::ParseStatus::Incomplete);
}

TEST(HTTPRequest, ResponsesWithoutBodiesCarryNone) {
    // For 204 the body and the headers that describe it are left out, even though both were passed
    // in.
    EXPECT_EQ(http::response(204, "text/plain", "ignored"), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    // With the last argument true the length of the body is announced but the body is left out, as
    // an answer to HEAD needs.
    EXPECT_EQ(http::response(200, "text/plain", "four", true),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
    // An empty type leaves the Content-Type header out.
    EXPECT_EQ(http::response(404, "", "gone"),
              "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone");
}

TEST(HTTPRequest, ResponsesAreReadWithinBounds) {
    using http::ParseStatus;
    struct Case {
        const char* bytes;
        // Tells the parser that no more bytes will come. Two bytes of five are incomplete before
        // that and an error after it. A response without Content-Length ends with the connection,
        // so "[1]" is a finished body only once this is true.
        bool complete;
        ParseStatus status;
        int code;
        const char* body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, ParseStatus::Done, 200, "{}"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", false, ParseStatus::Incomplete, 0, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", true, ParseStatus::Error, 0, ""},
        {"HTTP/1.0 200 OK\r\nServer: x\r\n\r\n[1]", false, ParseStatus::Incomplete, 0, ""},
        {"HTTP/1.0 200 OK\r\nServer: x\r\n\r\n[1]", true, ParseStatus::Done, 200, "[1]"},
        {"HTTP/1.1 204 No Content\r\n\r\n", false, ParseStatus::Done, 204, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", true, ParseStatus::Error, 0, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", false, ParseStatus::Error, 0, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n{}", false, ParseStatus::Error, 0, ""},
        {"HTTP/1.1 2x0 OK\r\n\r\n", true, ParseStatus::Error, 0, ""},
        {"SSH-2.0-OpenSSH\r\n\r\n", true, ParseStatus::Error, 0, ""},
        {"HTTP/1.1 200 OK\r\nno colon\r\n\r\n", true, ParseStatus::Error, 0, ""},
        {"HTTP/1.1 200 OK\r\n", true, ParseStatus::Error, 0, ""},
    };
    for (const auto& c : cases) {
        // A new response each time: one that is refused or unfinished has to leave the status at 0
        // and the body empty.
        http::Response r;
        // The last argument limits the body to 1 MiB, which the announced 99999999999 bytes exceed
        // at once.
        EXPECT_EQ(http::parseResponse(c.bytes, c.complete, r, 1 << 20), c.status) << c.bytes;
        EXPECT_EQ(r.status, c.code) << c.bytes;
        EXPECT_EQ(r.body, c.body) << c.bytes;
    }
    http::Response r;
    // One byte more than a head may have and still no end of it: an error although more bytes
    // could come, so a caller does not go on collecting.
    EXPECT_EQ(http::parseResponse(std::string(http::kMaxHeadSize + 1, 'a'), false, r, 1 << 20), ParseStatus::Error);
}

TEST(WebSocket, AcceptKeyAndFrames) {
    // The handshake example of the protocol's description.
    EXPECT_EQ(websocket::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    const uint8_t mask[4] = {1, 2, 3, 4};
    // More than 65535 bytes, so the frame has to use the 64-bit form of the length.
    const std::string text(70000, 'z');
    Bytes stream =
        websocket::encodeFrame(websocket::Text, reinterpret_cast<const uint8_t*>(text.data()), text.size(), mask);
    const Bytes ping = websocket::encodeFrame(websocket::Ping, nullptr, 0, mask);
    stream.insert(stream.end(), ping.begin(), ping.end());
    // True makes the reader insist on masked frames, as a server must with its clients; the
    // unmasked one further down fails for this reason.
    websocket::FrameReader reader(true);
    // Frames are cut at arbitrary places. The long frame has a 14-byte header and the ping takes 6
    // bytes, so the last slice of 20 holds the end of one message and the whole of the next.
    for (size_t i = 0; i < stream.size(); i += 1000)
        reader.feed(stream.data() + i, std::min<size_t>(1000, stream.size() - i));
    websocket::Message m;
    ASSERT_TRUE(reader.next(m));
    EXPECT_EQ(m.opcode, websocket::Text);
    EXPECT_EQ(std::string(m.payload.begin(), m.payload.end()), text);
    ASSERT_TRUE(reader.next(m));
    EXPECT_EQ(m.opcode, websocket::Ping);

    websocket::FrameReader unmasked(true);
    const Bytes plain = websocket::encodeFrame(websocket::Text, reinterpret_cast<const uint8_t*>("hi"), 2);
    unmasked.feed(plain.data(), plain.size());
    EXPECT_TRUE(unmasked.failed());

    // A header announcing more than the limit fails before any payload is buffered.
    websocket::FrameReader limited(true, 1024);
    // A binary frame with the mask bit set and a 64-bit length of 0x10000000, 256 MiB, against a
    // limit of 1024 bytes.
    const Bytes big = {0x82, 0xFF, 0, 0, 0, 0, 0x10, 0, 0, 0};
    limited.feed(big.data(), big.size());
    EXPECT_TRUE(limited.failed());
    // 1009 is the protocol's close code for a message that is too big.
    EXPECT_EQ(limited.closeCode(), 1009);
}

TEST(NetAddress, PolicyUnderTestRefusesAnythingButLoopback) {
    EXPECT_EQ(net::parseIPv4("127.0.0.1"), net::kLoopback);
    EXPECT_FALSE(net::parseIPv4("127.0.0"));
    EXPECT_FALSE(net::parseIPv4("256.0.0.1"));
    // The refusals below depend on this setting, so the test stops here if it is off.
    ASSERT_TRUE(net::loopbackOnly());
    // The whole 127 network counts as loopback, not just 127.0.0.1.
    EXPECT_TRUE(net::addressAllowed(*net::parseIPv4("127.3.4.5")));
    EXPECT_FALSE(net::addressAllowed(*net::parseIPv4("192.168.1.1")));
    EXPECT_FALSE(net::addressAllowed(0xFFFFFFFFu));
    // Address 0 means all interfaces, which would open the port to other machines.
    EXPECT_FALSE(net::UDPSocket::bind(0, 0));
    auto s = net::UDPSocket::open();
    ASSERT_TRUE(s);
    const char byte = 1;
    // The policy holds for sending too: an open socket does not get a datagram out to a private
    // network.
    EXPECT_FALSE(s->sendTo({*net::parseIPv4("10.0.0.1"), 9}, &byte, 1));
}

TEST(UDPSocket, AnInputsQueueHoldsItsBurstAndKernelDropsAreCounted) {
    auto sender = net::UDPSocket::open();
    ASSERT_TRUE(sender);
    const std::vector<uint8_t> datagram(512, 'x');  // an OSC message with a long address and a few values
    // Stops at the first send that fails, so a shortfall later on can be put down to the receiving
    // queue.
    const auto fill = [&](const net::UDPSocket& to, int n) {
        for (int i = 0; i < n; ++i)
            if (!sender->sendTo({net::kLoopback, to.localPort()}, datagram.data(), datagram.size())) return false;
        return true;
    };
    // What can be read now, and the kernel's count of drops as the datagrams tell it.
    const auto drain = [](const net::UDPSocket& from, uint32_t* drops) {
        // With a timeout of 0 the loop ends as soon as the queue is empty.
        std::vector<uint8_t> buffer(2048);
        int n = 0;
        while (from.receive(buffer.data(), buffer.size(), nullptr, 0, drops) >= 0) ++n;
        return n;
    };
    // An input's queue holds 100 ms at 100 000 datagrams a second, read or not.
    auto input = net::UDPSocket::bind(net::kLoopback, 0);
    ASSERT_TRUE(input);
    // The system may grant less than is asked for; the size it did give is shown on failure.
    EXPECT_TRUE(input->setReceiveBufferSize(net::UDPSocket::kInputBufferBytes)) << input->receiveBufferSize();
    // The whole burst is sent before anything is read, so the queue has to hold all of it at once.
    ASSERT_TRUE(fill(*input, net::UDPSocket::kInputQueueDatagrams));
    uint32_t drops = 0;
    EXPECT_EQ(drain(*input, &drops), net::UDPSocket::kInputQueueDatagrams);
    EXPECT_EQ(drops, 0u);

    // A small queue filled from another socket before reading: what it could not hold is
    // counted, and told with the next datagram queued.
    auto small = net::UDPSocket::bind(net::kLoopback, 0);
    ASSERT_TRUE(small);
    small->setReceiveBufferSize(16 * 1024);
    // 2000 x 512 bytes is about 1 MB, far beyond a buffer of 16 KiB, so drops are certain.
    constexpr int kSent = 2000;
    ASSERT_TRUE(fill(*small, kSent));
    const int received = drain(*small, &drops);
    EXPECT_EQ(drops, 0u) << "the queued datagrams came before the drops";
    // The queue is empty again, so this one gets in and carries the count of those lost before it.
    ASSERT_TRUE(fill(*small, 1));
    ASSERT_EQ(drain(*small, &drops), 1);
    EXPECT_GT(drops, 0u);
    // Received and dropped add up to what was sent; the extra datagram is in neither number.
    EXPECT_EQ(received + int(drops), kSent);

    logging::Capture log;
    net::KernelDrops counted("Test input");
    // Takes the kernel's running count, not an increase.
    counted.update(drops);
    counted.update(drops);  // the same count again adds nothing
    EXPECT_EQ(counted.total(), drops);
    EXPECT_TRUE(log.contains("Test input: the kernel dropped " + std::to_string(drops) + " datagrams"));
    counted.update(drops + 5);
    // The total follows at once although the log does not: a second line within the same second is
    // held back.
    EXPECT_EQ(counted.total(), drops + 5);
    EXPECT_EQ(log.count("the kernel dropped"), 1u) << "once a second";
}

TEST(ArtNetMerge, HighestValueWinsOverTheLongerOfTwoSourcesAndUniversesStayApart) {
    auto now = std::chrono::steady_clock::now();
    // The clock reads the local variable by reference, so moving that moves the merge's time.
    artnet::ArtNetMerge merge([&] { return now; });
    const uint32_t a = 0x7F000001, b = 0x7F000002, c = 0x7F000003;
    auto one = merge.take(1, a, {10, 200, 30, 40});
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->merging);
    EXPECT_EQ(one->length, 4u);
    auto two = merge.take(1, b, {50, 0, 60, 0, 0, 0, 7, 8});
    ASSERT_TRUE(two);
    EXPECT_TRUE(two->merging);
    // The longer source sets the length; where the shorter one has no value, the other's stands.
    EXPECT_EQ(two->length, 8u);
    EXPECT_EQ(std::vector<uint8_t>(two->channels.begin(), two->channels.begin() + 8),
              (std::vector<uint8_t>{50, 200, 60, 40, 0, 0, 7, 8}));
    // A source's new packet replaces its old one: a value it lowers is lowered.
    auto lower = merge.take(1, a, {0, 0});
    ASSERT_TRUE(lower);
    // The first source now has two zeros in place of its four levels. Its 200 is gone, so channel
    // 1 falls to 0, and channel 3 falls to the other source's 0.
    EXPECT_EQ(std::vector<uint8_t>(lower->channels.begin(), lower->channels.begin() + 4),
              (std::vector<uint8_t>{50, 0, 60, 0}));
    EXPECT_FALSE(merge.take(1, c, {255, 255})) << "a third source";
    EXPECT_TRUE(merge.take(2, c, {255, 255})) << "on another universe it is the first";
    // One second before the limit both sources still count; at exactly the limit both are gone.
    now += artnet::ArtNetMerge::kSourceTimeout - std::chrono::seconds(1);
    EXPECT_EQ(merge.sourceCount(1), 2u);
    now += std::chrono::seconds(1);
    EXPECT_EQ(merge.sourceCount(1), 0u) << "both silent for 10 s";
    // The source refused before is now taken, and as the only one: the two that fell silent left
    // nothing to merge with.
    auto alone = merge.take(1, c, {1, 2});
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->merging);
    EXPECT_EQ(alone->channels[1], 2);
}

TEST(ArtNetMerge, SourcesComingAndGoingGrowTheLogALittle) {
    auto now = std::chrono::steady_clock::now();
    // The log's repeat limits read the same clock while the test runs.
    logging::RepeatedLines::setClock([&] { return now; });
    // A shared_ptr made with its own deleter calls it even for a null pointer, so the clock is put
    // back also when an ASSERT leaves the test early. Otherwise the log would go on reading a
    // local variable that no longer exists.
    const std::shared_ptr<void> clockBack(nullptr, [](void*) { logging::RepeatedLines::setClock(nullptr); });
    artnet::ArtNetMerge merge([&] { return now; });
    logging::Capture log;
    // For 10 s, every 10 ms a pair of sources begins merging on a universe of its own.
    for (uint16_t universe = 0; universe < 1000; ++universe) {
        // The second source on a universe is what starts a merge, so this makes 1000 starts in
        // 1000 x 10 ms = 10 s of the test's clock.
        ASSERT_TRUE(merge.take(universe, 0x0A000001, {1}));
        ASSERT_TRUE(merge.take(universe, 0x0A000002, {2}));
        now += std::chrono::milliseconds(10);
    }
    // At least about one line a second has to get through, so that merging is still noticed, but
    // far fewer than one for each start.
    EXPECT_GE(log.count("merging"), 10u);
    EXPECT_LE(log.count("merging"), 90u) << "of 1000";
    EXPECT_TRUE(log.contains("left out")) << "the count is said";
}
