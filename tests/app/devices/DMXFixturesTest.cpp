/*
 * Checks how fixture definitions turn control values into DMX bytes. Channel descriptions have a
 * width, a mode lines them up inside one fixture of N channels, and a layout repeats that fixture
 * from a start channel on one output. A value is triggered by its description's key, and a push
 * then writes it into the output's 512 channels. The model and writer tests need no manager, the
 * fixture class pushes by hand, and the last test lets a running manager send and reads the
 * packets from a socket.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DevicesTestSupport.h"
#include "app/devices/DMXFixtureDefinition.h"
#include "platform/net/ArtNet.h"

namespace {
using Step = DMXFixtureDefinition::Step;
using V = DMXFixtureValue;

// The defaults give a control one repeat and, for type 5, colour mode 1, which takes three
// channels. Tests name only what differs from that.
Ref<DMXChannelDescription> desc(const std::string& key, int64_t type, int64_t colorMode = 1, int64_t repeats = 1) {
    auto d = DMXChannelDescription::createWithKey(key);
    d->setDataType(type);
    d->setColorMode(colorMode);
    d->setRepeatCount(repeats);
    return d;
}

Ref<DMXFixtureMode> modeOf(const std::string& label, std::vector<Ref<DMXChannelDescription>> map) {
    auto m = DMXFixtureMode::createWithLabel(label);
    m->setChannelDescriptions(std::move(map));
    return m;
}

using devtest::loopbackDMXManager;

// Both objects are made anew for each test. The definition is torn down before the manager whose
// outputs it was pushed to.
class DMXFixturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = loopbackDMXManager(0);
        definition = DMXFixtureDefinition::make();
    }
    void TearDown() override {
        definition->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
    // One mode, one layout, nothing else.
    void define(int n, std::vector<Ref<DMXChannelDescription>> map, int64_t output, int start, int fixtures) {
        // N is set first so that the snapshot taken next already carries it. Modes and layouts are
        // then replaced in that snapshot, which leaves its other entries as the definition wrote
        // them. An ASSERT that fails in here ends only this helper, not the test that called it.
        ASSERT_TRUE(definition->setNumberOfChannels(n));
        Value snap = definition->createSnapshot();
        Value layout = DMXUniverseLayout::createLayoutWithID(output, start, fixtures)->createSnapshot();
        snap.set("modes", Value::array({modeOf("M", std::move(map))->createSnapshot()}));
        snap.set("layouts", Value::array({layout}));
        ASSERT_TRUE(definition->loadSnapshot(snap));
    }
    Ref<J5DMXManager> manager;
    Ref<DMXFixtureDefinition> definition;
};
}  // namespace

// Width is the repeat count times the channels of one item. Type 5 in colour mode 1 needs 3, so
// two repeats give 6; in mode 0 it needs 1, so two give 2. Colour modes 3 and -1, type 9 and a
// repeat count of 0 all give width 0.
TEST(DMXFixtureModelTest, WidthsFollowTypeColourModeAndRepeats) {
    struct Case {
        int64_t type, colorMode, repeats;
        int width;
    } cases[] = {{2, 1, 1, 1}, {3, 1, 4, 4}, {5, 1, 2, 6}, {5, 0, 2, 2}, {5, 3, 2, 0}, {5, -1, 2, 0},
                 {7, 2, 1, 3}, {6, 1, 3, 6}, {8, 1, 1, 1}, {9, 1, 1, 0}, {3, 1, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(desc("k", c.type, c.colorMode, c.repeats)->numberOfChannels(), c.width)
            << c.type << "/" << c.colorMode << "/" << c.repeats;
    auto fresh = DMXChannelDescription::createWithKey("k");
    EXPECT_EQ(fresh->dataType(), 2);
    EXPECT_EQ(fresh->colorMode(), 1);
    EXPECT_EQ(fresh->repeatCount(), 1);
}

TEST(DMXFixtureModelTest, ChannelWalksAndDefaults) {
    // Laid end to end, a covers channels 0 to 2, b channel 3 and c channels 4 and 5.
    auto mode = modeOf("M", {desc("a", 5), desc("b", 3), desc("c", 6)});  // widths 3, 1, 2
    const auto keys = [](const std::vector<Ref<DMXChannelDescription>>& list) {
        std::string s;
        for (const auto& d : list) s += d->key();
        return s;
    };
    // The range 0, 4 takes in channels 0 to 3 and so reaches b; 0, 3 stops at channel 2, the last
    // one of a.
    EXPECT_EQ(keys(mode->descriptionsForChannelsInRange(0, 4)), "ab");
    EXPECT_EQ(keys(mode->descriptionsForChannelsInRange(0, 3)), "a");
    const char* covering[] = {"a", "a", "a", "b", "c", "c"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mode->descriptionForChannelIndex(i)->key(), covering[i]) << i;
    // An index before the first channel or past the last one yields an empty reference, so callers
    // have to test the result.
    EXPECT_FALSE(mode->descriptionForChannelIndex(6));
    EXPECT_FALSE(mode->descriptionForChannelIndex(-1));

    // A reset drops the old descriptions and makes one per channel, numbered from 1. A count of
    // zero or less leaves the mode empty.
    mode->resetToDefault(4);
    EXPECT_EQ(keys(mode->channelDescriptions()), "Element 1Element 2Element 3Element 4");
    for (int n : {0, -1}) {
        mode->resetToDefault(n);
        EXPECT_TRUE(mode->channelDescriptions().empty());
    }
    auto layout = DMXUniverseLayout::createLayoutWithID(0, 500, 10);
    EXPECT_TRUE(layout->enabled());
    EXPECT_EQ(layout->offset(), 0);
    // Ten fixtures of 4 channels from 500 would end at 540; the end is held at the universe's 512.
    EXPECT_EQ(layout->endChannel(4), 512);
}

// The Type cell shows names and takes a name or a number; other text changes nothing.
TEST(DMXFixtureModelTest, DataTypesAreTypedByNameOrNumber) {
    for (int64_t type = 0; type <= 8; ++type)
        EXPECT_EQ(dmxfixture::dataTypeFromText(dmxfixture::dataTypeName(type)), type) << type;
    EXPECT_EQ(dmxfixture::dataTypeName(dmxfixture::kSpectrum), "Audio Spectrum");
    // A type without a name shows its number, and that text can be typed back in, as the 42 below
    // shows.
    EXPECT_EQ(dmxfixture::dataTypeName(42), "42");
    // Names match whatever their case, outer spaces or missing inner space. A whole number is
    // taken even if no type has it, such as -1, but a number with letters after it or a name cut
    // short gives no value.
    const std::pair<const char*, std::optional<int64_t>> typed[] = {
        {"button", 3}, {" Pop-Up ", 4},        {"audiospectrum", 8},    {"7", 7},           {"-1", -1},
        {"42", 42},    {"3abc", std::nullopt}, {"Butto", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}};
    for (const auto& [text, type] : typed) EXPECT_EQ(dmxfixture::dataTypeFromText(text), type) << text;
}

TEST(DMXFixtureModelTest, OutOfRangeValuesAreRefusedOrClamped) {
    auto definition = DMXFixtureDefinition::make();
    // A channel count outside 1 to 512 is refused and the old one, here the default 4, stays.
    // Repeat counts, start channels and fixture counts are clamped instead.
    for (int64_t n : {int64_t(2000000000), int64_t(0), int64_t(-3), int64_t(513)}) {
        EXPECT_FALSE(definition->setNumberOfChannels(n)) << n;
        EXPECT_EQ(definition->numberOfChannels(), 4);
    }
    EXPECT_EQ(definition->fixtureModes().front()->channelDescriptions().size(), 4u);
    auto d = desc("k", 3);
    d->setRepeatCount(1000000000);
    EXPECT_EQ(d->repeatCount(), 512);
    d->setRepeatCount(-5);
    EXPECT_EQ(d->repeatCount(), 0);
    auto layout = DMXUniverseLayout::createLayoutWithID(0, 600, 2000000000);
    EXPECT_EQ(layout->startChannel(), 511);
    EXPECT_EQ(layout->fixtureCount(), 512);
    // A negative output index is refused, not clamped to 0, and the former index stays.
    EXPECT_FALSE(layout->setUniverseID(-2));
    EXPECT_EQ(layout->universeID(), 0);

    // The same values from a stored definition.
    Value snap = definition->createSnapshot();
    // A bad N makes the whole load fail, also when it is a string that reads as a number.
    for (const Value& badN : {Value(2000000000), Value(NAN), Value("6"), Value(0)}) {
        Value s = snap;
        s.set("N", badN);
        EXPECT_FALSE(definition->loadSnapshot(s));
    }
    Value s = snap;
    // The two bad layouts fare differently: the one with output -2 is dropped, while the one
    // starting at 600 is kept and clamped to 511. That is why one layout is left.
    s.set("layouts",
          Value::array({Value::dictionary({{"universeID", Value(-2)}, {"startChannel", Value(5)}}),
                        Value::dictionary(
                            {{"universeID", Value(1)}, {"startChannel", Value(600)}, {"fixtureCount", Value(1e9)}})}));
    Value modes = s["modes"];
    Value mode = modes.at(0);
    Value descriptions = Value::array({Value::dictionary(
        {{"key", Value("c")}, {"dataType", Value(5)}, {"colorMode", Value(-1)}, {"repeatCount", Value(1e9)}})});
    mode.set("descriptions", descriptions);
    s.set("modes", Value::array({mode}));
    ASSERT_TRUE(definition->loadSnapshot(s));
    auto layouts = definition->universeLayouts();
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0]->universeID(), 1);
    EXPECT_EQ(layouts[0]->startChannel(), 511);
    EXPECT_EQ(layouts[0]->fixtureCount(), 512);
    auto loaded = definition->fixtureModes().at(0)->channelDescriptions().at(0);
    EXPECT_EQ(loaded->repeatCount(), 512);
    // The 512 clamped repeats of an item with no channels still make a width of 0.
    EXPECT_EQ(loaded->numberOfChannels(), 0);
    definition->prepareToBeDeleted();
}

TEST(DMXFixtureWriterTest, BytesOfOnePass) {
    // The steps below hold pointers to these values, so they must outlive the writeFixtures calls.
    const V on = V::ofNumber(1), half = V::ofNumber(0.5), over = V::ofNumber(1.5), under = V::ofNumber(-0.1),
            nan = V::ofNumber(NAN), third = V::ofIndex(2), none = V::ofIndex(-1), big = V::ofIndex(300),
            rgb = V::ofColor(1, 0.5, 0);
    // A step is type, colour mode, repeats and value. A null value means the control did not
    // change: its bytes stay, but its channels are still counted, so a button after an unchanged
    // RGB colour lands on byte 3. Fractions are cut off: 0.5 * 255 = 127.5 becomes 127. A colour
    // running past N loses its last bytes, yet one running past the universe's end is not written
    // at all: from 510 it would need 510 to 512. Type 6 takes no channel here, although its
    // description reports a width of 2.
    struct Case {
        const char* name;
        int start, fixtures, n;
        std::vector<Step> steps;
        std::vector<std::pair<int, int>> expect;  // byte index, value (7 = untouched)
    } cases[] = {
        {"button on, 3 fixtures", 10, 3, 1, {{3, 1, 1, &on}}, {{9, 7}, {10, 255}, {11, 255}, {12, 255}, {13, 7}}},
        {"only the changed button",
         0,
         1,
         4,
         {{5, 1, 1, nullptr}, {3, 1, 1, &half}},
         {{0, 7}, {1, 7}, {2, 7}, {3, 127}}},
        {"colour cut at N", 0, 2, 2, {{5, 1, 1, &rgb}}, {{0, 255}, {1, 127}, {2, 255}, {3, 127}, {4, 7}}},
        {"CMY", 0, 1, 3, {{5, 2, 1, &rgb}}, {{0, 0}, {1, 127}, {2, 255}}},
        {"grey", 0, 1, 1, {{5, 0, 1, &rgb}}, {{0, 127}, {1, 7}}},
        {"pop-up index", 0, 1, 1, {{4, 1, 1, &third}}, {{0, 2}}},
        {"no pop-up selection writes nothing", 0, 1, 1, {{4, 1, 1, &none}}, {{0, 7}}},
        {"pop-up index clamped", 0, 1, 1, {{4, 1, 1, &big}}, {{0, 255}}},
        {"1.5, -0.1 and NaN clamped",
         0,
         1,
         3,
         {{2, 1, 1, &over}, {2, 1, 1, &under}, {3, 1, 1, &nan}},
         {{0, 255}, {1, 0}, {2, 0}}},
        {"colour at 510 never fits", 510, 3, 3, {{5, 1, 1, &rgb}}, {{509, 7}, {510, 7}, {511, 7}}},
        {"start 511, second fixture outside", 511, 2, 1, {{3, 1, 1, &on}}, {{510, 7}, {511, 255}}},
        {"a position takes no channel",
         0,
         1,
         3,
         {{3, 1, 1, &on}, {6, 1, 1, nullptr}, {3, 1, 1, &half}},
         {{0, 255}, {1, 127}, {2, 7}}},
        {"repeats", 0, 2, 3, {{3, 1, 3, &on}}, {{0, 255}, {5, 255}, {6, 7}}},
        {"colour mode -1 takes nothing", 0, 1, 2, {{5, -1, 1, &rgb}, {3, 1, 1, &on}}, {{0, 255}, {1, 7}}},
    };
    for (const Case& c : cases) {
        // The filler 7 tells an untouched byte from one written as 0.
        std::array<uint8_t, 512> bytes;
        bytes.fill(7);
        DMXFixtureDefinition::writeFixtures(bytes, c.start, c.fixtures, c.n, c.steps);
        for (auto [at, value] : c.expect) EXPECT_EQ(int(bytes[size_t(at)]), value) << c.name << " byte " << at;
    }
}

TEST_F(DMXFixturesTest, AHugeRepeatOrFixtureCountStaysInsideTheUniverse) {
    manager->createNewDedicatedOutput();
    auto d = desc("b", 3);
    d->setRepeatCount(1000000000);
    // The button's repeats are clamped to 512, which fills N, so the second control has no room
    // left. The second fixture would start at 512, outside the universe.
    define(512, {d, desc("p", 6, 1, 1000000000)}, 0, 0, 2000000000);
    definition->trigger("b", V::ofNumber(1));
    definition->pushValuesToPorts(manager->dedicatedOutputs());  // 512 bytes, then the layout ends
    const auto bytes = manager->dedicatedOutputs()[0]->channels();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 255), 512);
}

TEST_F(DMXFixturesTest, LayoutsFollowTheirOutputWhenOutputsAreDeletedOrMoved) {
    auto a = manager->createNewDedicatedOutput();
    auto b = manager->createNewDedicatedOutput();
    auto c = manager->createNewDedicatedOutput();
    define(1, {desc("b", 3)}, 2, 0, 1);
    definition->pushValuesToPorts(manager->dedicatedOutputs());  // resolves output 2: C
    // The order goes from A, B, C to B, C. The layout stays with the output it resolved in the
    // push above, and its index drops from 2 to 1. Without that earlier push it would not yet have
    // been tied to C.
    manager->deletePort(a);
    definition->trigger("b", V::ofNumber(1));
    definition->pushValuesToPorts(manager->dedicatedOutputs());
    EXPECT_EQ(c->channels()[0], 255);
    EXPECT_EQ(b->channels()[0], 0);
    EXPECT_EQ(definition->universeLayouts()[0]->universeID(), 1);
    // The order is now C, B, so the layout's index becomes 0 while its bytes still go to C.
    ASSERT_TRUE(manager->moveDedicatedPort(false, 1, 0));  // C first
    definition->trigger("b", V::ofNumber(0.5));
    definition->pushValuesToPorts(manager->dedicatedOutputs());
    EXPECT_EQ(c->channels()[0], 127);
    EXPECT_EQ(b->channels()[0], 0);
    EXPECT_EQ(definition->universeLayouts()[0]->universeID(), 0);
    // B moves up to index 0, the number the layout last held. Writing by index alone would now put
    // 255 into B.
    manager->deletePort(c);
    definition->trigger("b", V::ofNumber(1));
    definition->pushValuesToPorts(manager->dedicatedOutputs());
    EXPECT_EQ(b->channels()[0], 0) << "a gone output is not replaced by the one now at its index";
}

TEST_F(DMXFixturesTest, TheDefinitionSurvivesItsSnapshot) {
    manager->createNewDedicatedOutput();
    manager->createNewDedicatedOutput();
    ASSERT_TRUE(definition->setNumberOfChannels(6));
    // Colour takes offsets 0 to 2, Strobe 3 and the two Gobo repeats 4 and 5, which fills the six
    // channels.
    auto second = modeOf("Second", {desc("Colour", 5), desc("Strobe", 3), desc("Gobo", 4, 1, 2)});
    definition->addFixtureMode(second);
    definition->addUniverseLayout(DMXUniverseLayout::createLayoutWithID(1, 100, 3));
    definition->setSelectedModeIndex(1);
    const Value snap = definition->createSnapshot();

    auto reopened = DMXFixtureDefinition::make();
    ASSERT_TRUE(reopened->loadSnapshot(snap));
    EXPECT_EQ(reopened->createSnapshot(), snap);
    EXPECT_EQ(reopened->numberOfChannels(), 6);
    // The mode is chosen here explicitly, because both definitions must push the one that has the
    // three keys triggered below.
    reopened->setSelectedModeIndex(1);
    for (auto* d : {definition.get(), reopened.get()}) {
        d->trigger("Colour", V::ofColor(1, 0, 0.5));
        d->trigger("Strobe", V::ofNumber(1));
        d->trigger("Gobo", V::ofIndex(3));
    }
    definition->pushValuesToPorts(manager->dedicatedOutputs());
    const auto first = manager->dedicatedOutputs()[1]->channels();
    // Channels count from 1 in this call. The output is zeroed so that the comparison sees what
    // the reopened definition writes, not bytes left by the first.
    manager->dedicatedOutputs()[1]->writeChannels(1, std::vector<uint8_t>(512, 0).data(), 512);
    reopened->pushValuesToPorts(manager->dedicatedOutputs());
    EXPECT_EQ(manager->dedicatedOutputs()[1]->channels(), first);
    EXPECT_EQ(first[100], 255);
    EXPECT_EQ(first[102], 127);
    // The second fixture starts at 100 + 6 = 106, and offset 5 is the second Gobo repeat.
    EXPECT_EQ(first[106 + 5], 3);
    reopened->prepareToBeDeleted();
}

// Three fixtures on output 1 from channel 100, sent by the manager's own send thread to a
// socket of the test: each control's bytes at every fixture, and only changed controls written.
TEST(DMXFixturesArtNetTest, FixturesGoOutAsArtDmx) {
    // Port 0 lets the system pick a free port, which the manager is then given as its destination.
    auto capture = net::UDPSocket::bind(net::kLoopback, 0);
    ASSERT_TRUE(capture);
    auto manager = loopbackDMXManager(capture->localPort());
    ASSERT_TRUE(manager->running());
    manager->createNewDedicatedOutput();
    auto out = manager->createNewDedicatedOutput();
    // The 5 is the address put in the packets. The layout further down names its output by index,
    // 1, so the two numbers must not be mixed up.
    ASSERT_TRUE(out->setUniverse(5));
    auto definition = DMXFixtureDefinition::make();
    ASSERT_TRUE(definition->setNumberOfChannels(6));
    auto mode = definition->fixtureModes().front();
    mode->setChannelDescriptions({desc("Dim", 2, 1, 2), desc("RGB", 5), desc("Pick", 4)});
    auto layout = definition->universeLayouts().front();
    ASSERT_TRUE(layout->setUniverseID(1));
    layout->setStartChannel(100);
    layout->setFixtureCount(3);
    definition->trigger("Dim", V::ofNumber(0.2));
    definition->trigger("RGB", V::ofColor(0, 1, 0.6));
    definition->trigger("Pick", V::ofIndex(9));

    std::vector<uint8_t> packet(1024);
    // Accepts only a full ArtDmx packet for the given port address: 18 header bytes plus 512 of
    // data, the name with its closing zero, and opcode 0x5000 sent low byte first. The other
    // output's packets are read and passed over.
    const auto nextDmx = [&](uint8_t portAddress) {
        return devtest::waitFor([&] {
            const long n = capture->receive(packet.data(), packet.size(), nullptr, 50);
            return n == 18 + 512 && std::memcmp(packet.data(), "Art-Net\0", 8) == 0 && packet[8] == 0x00 &&
                   packet[9] == 0x50 && packet[14] == portAddress;
        });
    };
    // 0.2 * 255 = 51 for both Dim repeats, then 0, 255 and 0.6 * 255 = 153 for the colour, and the
    // index 9 as it is.
    const uint8_t expect[6] = {51, 51, 0, 255, 153, 9};
    // Frames sent before the triggers took effect can still be waiting in the socket, so reading
    // goes on until the new value shows up.
    ASSERT_TRUE(devtest::waitFor([&] { return nextDmx(5) && packet[18 + 100] == 51; }, 5000));
    EXPECT_EQ(packet[11], 14);  // protocol version
    // The data length is sent high byte first: 0x0200 is 512.
    EXPECT_EQ(packet[16], 0x02);
    EXPECT_EQ(packet[17], 0x00);
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(packet[size_t(18 + 100 + f * 6 + k)], expect[k]) << f << "/" << k;
    // The three fixtures fill bytes 100 to 117, so the neighbours on both sides must still be 0.
    EXPECT_EQ(packet[18 + 99], 0);
    EXPECT_EQ(packet[18 + 118], 0);

    // Another writer's byte at a fixture channel stays while its control is not used again.
    out->writeChannels(101, std::vector<uint8_t>{77}.data(), 1);
    definition->trigger("Pick", V::ofIndex(4));
    // Byte 105 is Pick in the first fixture. Once its new value arrives, the same packet shows
    // what that write left alone.
    ASSERT_TRUE(devtest::waitFor([&] { return nextDmx(5) && packet[18 + 105] == 4; }, 5000));
    // Channel 101 is byte 100, the first Dim repeat. Dim was not triggered again, so its old 51 is
    // not written over the 77.
    EXPECT_EQ(packet[18 + 100], 77);
    EXPECT_EQ(packet[18 + 101], 51);
    definition->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}
