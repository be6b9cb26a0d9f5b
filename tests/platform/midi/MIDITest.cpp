/*
 * Checks the MIDI pieces from raw bytes up to timecode and a loopback backend. The parser tests
 * feed whole byte strings through `parse` and compare the messages that come out. The timecode
 * tests skip the parser and hand messages straight to the assembler, either eight quarter frames
 * from `quarterFrames` or one full-frame SysEx, then read the time in seconds. The backend test
 * injects input and sends output in memory, so its results can be read straight after each call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/midi/MIDIParser.h"
#include "platform/midi/MTCAssembler.h"

namespace {
// Each call builds its own parser, so running status from one case cannot leak into the next.
std::vector<midi::Message> parse(const std::vector<uint8_t>& bytes) {
    std::vector<midi::Message> out;
    midi::Parser p([&](const midi::Message& m) { out.push_back(m); });
    p.feed(bytes.data(), bytes.size());
    return out;
}

// Quarter frames of one time (pieces 0..7), rate code 1 (25 fps).
std::vector<midi::Message> quarterFrames(int h, int m, int s, int f, int rate = 1) {
    // Each field is sent low nibble first, and the last piece shares its nibble between the top
    // hour bit and the rate. With hour 0 and rate 1 that nibble is 2, and with piece number 7
    // above it the data byte is 0x72.
    const int nibbles[8] = {f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, (h >> 4) | (rate << 1)};
    std::vector<midi::Message> out;
    for (int i = 0; i < 8; ++i) out.push_back(midi::Message::make(0xF1, 0, uint8_t((i << 4) | nibbles[i])));
    return out;
}
}  // namespace

TEST(MIDIParser, RunningStatusRealTimeAndSystemCommon) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<midi::Message> expected;
    };
    using M = midi::Message;
    // The order of the expected messages matters. A clock byte that arrives inside another message
    // comes out first, because the message around it is not complete yet, and it is left out of
    // the stored SysEx bytes. After 0xF6 the bytes 61 and 2 have no status to belong to and are
    // dropped.
    const Case cases[] = {
        {"running status", {0x90, 60, 100, 62, 90}, {M::make(0x90, 0, 60, 100), M::make(0x90, 0, 62, 90)}},
        {"clock inside a message keeps running status",
         {0xB3, 7, 0xF8, 64, 7, 65},
         {M{0xF8, 0, 0, 0, {}}, M::make(0xB0, 3, 7, 64), M::make(0xB0, 3, 7, 65)}},
        {"F1..F6 end running status", {0x90, 60, 1, 0xF6, 61, 2}, {M::make(0x90, 0, 60, 1), M{0xF6, 0, 0, 0, {}}}},
        {"data without status dropped", {5, 6, 0xC2, 9}, {M::make(0xC0, 2, 9)}},
        {"program change and pitch bend",
         {0xC0, 3, 0xE1, 0x7F, 0x7F},
         {M::make(0xC0, 0, 3), M::make(0xE0, 1, 127, 127)}},
        {"song position", {0xF2, 1, 2}, {M::make(0xF2, 0, 1, 2)}},
        {"real time inside SysEx",
         {0xF0, 0x7D, 0xF8, 0x01, 0xF7},
         {M{0xF8, 0, 0, 0, {}}, M{0xF0, 0, 0, 0, {0xF0, 0x7D, 0x01, 0xF7}}}},
        {"14-bit controller pair", {0xB0, 7, 0x40, 39, 0x10}, {M::make(0xB0, 0, 7, 0x40), M::make(0xB0, 0, 39, 0x10)}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.bytes), c.expected) << c.what;
}

TEST(MIDIParser, OversizedSysExIsDroppedWhole) {
    std::vector<uint8_t> bytes = {0xF0};
    // Longer than the limit even without the framing bytes. The note-off after 0xF7 must still
    // come through, which shows that the parser picks up again once the dropped message ends.
    bytes.insert(bytes.end(), midi::kMaxSysEx + 10, 0x11);
    bytes.push_back(0xF7);
    bytes.insert(bytes.end(), {0x80, 60, 0});
    auto out = parse(bytes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], midi::Message::make(0x80, 0, 60, 0));
}

TEST(MTCAssembler, CommitsOnlyWholeSetsAndHoldsBetween) {
    midi::MTCAssembler mtc;
    for (auto& q : quarterFrames(0, 0, 15, 0)) mtc.take(q);
    // A set takes two frames to arrive: 15 s + 2 frames at 25 fps.
    EXPECT_DOUBLE_EQ(mtc.seconds(), 15 + 2 / 25.0);
    EXPECT_DOUBLE_EQ(mtc.frameRate(), 25);
    auto next = quarterFrames(0, 0, 16, 0);
    for (int i = 0; i < 7; ++i) {
        mtc.take(next[size_t(i)]);
        EXPECT_DOUBLE_EQ(mtc.seconds(), 15 + 2 / 25.0) << "piece " << i;  // never 00:00:00 in between
    }
    mtc.take(next[7]);
    EXPECT_DOUBLE_EQ(mtc.seconds(), 16 + 2 / 25.0);

    // A set broken off half-way is not committed.
    midi::MTCAssembler broken;
    auto a = quarterFrames(1, 0, 0, 0, 3);
    for (int i = 0; i < 4; ++i) broken.take(a[size_t(i)]);
    // Pieces 4 and 5 are skipped, so the arrival of piece 7 alone must not commit a time.
    broken.take(a[6]);
    broken.take(a[7]);
    EXPECT_DOUBLE_EQ(broken.seconds(), 0);

    // A stream joined part-way through a set locks at the next piece 0.
    midi::MTCAssembler joined;
    auto first = quarterFrames(0, 0, 20, 0), second = quarterFrames(0, 0, 20, 2);
    for (size_t i = 3; i < 8; ++i) joined.take(first[i]);
    for (auto& q : second) joined.take(q);
    // Two frames from the label plus the two frames that the set takes to arrive give 4 / 25, so
    // 20.16 s.
    EXPECT_DOUBLE_EQ(joined.seconds(), 20 + 4 / 25.0);

    midi::MTCAssembler full;
    // The rate sits above the five hour bits, so (3 << 5) | 1 is hour 1 at 30 fps. The whole time
    // comes in one message, so no two-frame delay is added: 01:02:03 and 4 frames.
    full.take(midi::Message{0xF0, 0, 0, 0, {0xF0, 0x7F, 0x7F, 0x01, 0x01, uint8_t((3 << 5) | 1), 2, 3, 4, 0xF7}});
    EXPECT_DOUBLE_EQ(full.seconds(), 3600 + 120 + 3 + 4 / 30.0);

    // Drop-frame labels by the drop rule at 30000/1001 a second: 00:01:00;02 is frame 1 800.
    struct DropFrame {
        int m, s, f;
        double frames;
    } dropFrames[] = {{1, 0, 2, 1800}, {0, 59, 28, 1798}, {10, 0, 0, 17982}};
    // Two labels are skipped each minute except every tenth. Ten minutes is 18000 - 2 * 9 = 17982
    // frames, and 00:01:00;02 is 1802 - 2 = 1800 frames, or 60.06 s.
    for (const DropFrame& c : dropFrames) {
        midi::MTCAssembler df;
        df.take(midi::Message{
            0xF0,
            0,
            0,
            0,
            {0xF0, 0x7F, 0x7F, 0x01, 0x01, uint8_t(2 << 5), uint8_t(c.m), uint8_t(c.s), uint8_t(c.f), 0xF7}});
        EXPECT_DOUBLE_EQ(df.seconds(), c.frames * 1001 / 30000.0) << c.m << ":" << c.s << ";" << c.f;
        EXPECT_DOUBLE_EQ(df.frameRate(), 29.97);
    }
}

TEST(LoopbackMIDIBackend, DeliversAndRecords) {
    midi::LoopbackMIDIBackend b;
    int setups = 0;
    std::vector<uint8_t> got;
    b.setSetupHandler([&] { ++setups; });
    b.setInputHandler([&](const midi::Endpoint& src, const uint8_t* d, size_t n) {
        EXPECT_EQ(src.fullName, "Pad: In");
        got.insert(got.end(), d, d + n);
    });
    ASSERT_TRUE(b.start("To JEXO", "From JEXO"));
    b.addSource({"In", "Pad", "Pad: In"});
    b.addDestination({"Out", "Pad", "Pad: Out"});
    // Two endpoints were added after the start, one source and one destination, and each is
    // expected to announce a changed setup once.
    EXPECT_EQ(setups, 2);
    b.inject("Pad: In", {0x90, 1, 2});
    b.setSourceEnabled("Pad: In", false);
    b.inject("Pad: In", {0x90, 3, 4});
    // Input is appended rather than replaced, so bytes from the disabled source would show up here
    // as extra ones.
    EXPECT_EQ(got, (std::vector<uint8_t>{0x90, 1, 2}));
    EXPECT_TRUE(b.send("Pad: Out", {0xB0, 7, 1}));
    EXPECT_FALSE(b.send("Nobody", {0xB0, 7, 1}));
    EXPECT_EQ(b.sentTo("Pad: Out"), (std::vector<uint8_t>{0xB0, 7, 1}));
}
