// The one mapping of item values to outputs: each kind of item value (a slider's, a pop-up's, a
// cue value's) through a data sender of each protocol and sub-type, and what reaches the wire.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "tests/app/control/senders/SenderTestSupport.h"

namespace {

using namespace sendertest;
using SentValueTest = LoopbackFixture;

const std::string kFill = "Fill";
const std::optional<OSCColor> kNoColour, kColour = OSCColor{0.25, 0.5, 0.75, 1};
const std::optional<std::string> kNoString;

// What the first message or write on an output says.
std::string midiText(const std::vector<KXMIDIMessage>& sent) {
    if (sent.empty()) return "nothing";
    std::ostringstream s;
    // The casts make the fields print as numbers; a char-sized field would stream as a character.
    s << int(sent[0].status) << " " << int(sent[0].channel) << " " << int(sent[0].data1) << " " << int(sent[0].data2);
    return s.str();
}

std::string oscText(const std::vector<Ref<OSCMessage>>& sent) {
    // A message without a value counts as nothing too. The letter in front of a number keeps int 2
    // and float 2 apart.
    if (sent.empty() || !sent[0]->value()) return "nothing";
    const OSCValue& v = *sent[0]->value();
    switch (v.type()) {
        case OSCValueType::Int: return "i " + std::to_string(v.calculateIntValue());
        case OSCValueType::Float: {
            std::ostringstream s;
            // Default stream precision keeps six significant digits, so a third reads as 0.333333.
            s << "f " << v.calculateFloatValue();
            return s.str();
        }
        case OSCValueType::String: return "s " + v.calculateStringValue();
        case OSCValueType::Bool: return v.calculateBoolValue() ? "T" : "F";
        // Only the kind is reported; the colour's components are not compared.
        case OSCValueType::Color: return "r";
        default: return "?";
    }
}

TEST_F(SentValueTest, EachItemKindMapsOnceThroughEachProtocol) {
    CueSentValue::EventLatch latch;
    // The value is a factory because a case sends twice, once enabled and once disabled, and each
    // send gets a new value.
    struct Case {
        const char* name;
        int32_t protocol;  // kDataSenderType...
        int32_t subType;
        std::function<void(DataSender&)> settings;
        std::function<SentValue()> value;
        std::string wire;
    };
    auto none = [](DataSender&) {};
    // Takes the position from 0 to 1, the value in the slider's own range, and that ranged value
    // inverted; the sender's flags decide which goes out.
    auto slider = [](double v, double ranged = 0, double rangedInverted = 0) {
        return [=] { return SentValue(SliderSentValue{v, ranged, rangedInverted}); };
    };
    // The normalised position is index / (count - 1), so item 1 of 4 is a third: 42 of 127, or 85
    // of 255.
    auto popUp = [](int32_t index, int32_t count) {
        return [=] { return SentValue(PopUpSentValue{index, count, kFill}); };
    };
    auto cue = [&latch](double v, bool event = false, bool fired = false,
                        const std::optional<OSCColor>& colour = kNoColour) {
        // The returned lambda copies this pointer, so the colour passed in must outlive the table.
        // The namespace constants do; a temporary would dangle.
        const std::optional<OSCColor>* c = &colour;
        return [=, &latch] { return SentValue(CueSentValue{v, event, fired, *c, kNoString, latch}); };
    };
    auto midi = [](DataSender& ds) {
        ds.midiSender()->setChannel(2);
        ds.midiSender()->setCtrl(7);
    };
    auto unnormalised = [](DataSender& ds) { ds.oscSender()->setNormalizeFlag(false); };
    auto lowTen = [](DataSender& ds) { ds.oscSender()->setLowIntVal(10); };
    auto raw = [](DataSender& ds) { ds.dmxSender()->setIntNormalizeAndScaleFlag(false); };
    auto invertedFloat = [](DataSender& ds) { ds.oscSender()->setFloatInvertFlag(true); };
    auto invertedInt = [](DataSender& ds) { ds.oscSender()->setIntInvertFlag(true); };
    auto invertedDMX = [](DataSender& ds) { ds.dmxSender()->setIntInvertFlag(true); };
    // With both flags set the slider's inverted ranged value goes out, 3 in the table, not 255
    // minus the ranged one.
    auto invertedRaw = [&](DataSender& ds) {
        raw(ds);
        invertedDMX(ds);
    };
    const int32_t M = kDataSenderTypeMIDI, O = kDataSenderTypeOSC, D = kDataSenderTypeDMX;
    // Scaled numbers lose their fraction: 0.5 * 127 = 63.5 goes out as 63, and 0.25 * 127 = 31.75
    // as 31. A note range takes a pop-up's index as the note but scales a slider, and clamps a cue
    // of 2 to 127. As an OSC int a cue of 0.2 gives 20, or 80 inverted, while a pop-up counts from
    // the low value: 10 + 2 = 12, or 3 - 2 = 1 inverted from 0.
    const Case cases[] = {
        {"slider, controller", M, 4, midi, slider(0.5), "176 2 7 63"},
        {"slider, note range", M, 2, midi, slider(0.5), "144 2 63 127"},
        {"slider, single note on", M, 1, midi, slider(0.5), "144 2 0 127"},
        {"slider, single note below the threshold", M, 1, midi, slider(0.01), "128 2 0 0"},
        {"pop-up, controller", M, 4, midi, popUp(1, 4), "176 2 7 42"},
        {"pop-up, note range", M, 2, midi, popUp(2, 3), "144 2 2 127"},
        {"pop-up, single note sends nothing", M, 1, midi, popUp(2, 3), "nothing"},
        {"cue, controller", M, 4, midi, cue(0.25), "176 2 7 31"},
        {"cue, controller clamps", M, 4, midi, cue(3), "176 2 7 127"},
        {"cue event, controller", M, 4, midi, cue(1, true, true), "176 2 7 127"},
        {"cue event not fired, controller", M, 4, midi, cue(0, true, false), "nothing"},
        {"cue, note range", M, 2, midi, cue(2), "144 2 127 127"},
        {"slider, float", O, 4, none, slider(0.25, 2.5, 7.5), "f 0.25"},
        {"slider, ranged float", O, 4, unnormalised, slider(0.25, 2.5, 7.5), "f 2.5"},
        {"slider, inverted float", O, 4, invertedFloat, slider(0.25, 2.5, 7.5), "f 0.75"},
        {"slider, int", O, 2, none, slider(0.25), "i 25"},
        {"slider, bool", O, 1, none, slider(0.25), "T"},
        {"pop-up, string", O, 8, none, popUp(1, 3), "s Fill"},
        {"pop-up, float", O, 4, none, popUp(1, 4), "f 0.333333"},
        {"pop-up, position float", O, 4, unnormalised, popUp(2, 3), "f 2"},
        {"pop-up, int from the low value", O, 2, lowTen, popUp(2, 4), "i 12"},
        {"pop-up, inverted int", O, 2, invertedInt, popUp(2, 4), "i 1"},
        {"cue, int", O, 2, none, cue(0.2), "i 20"},
        {"cue, inverted int", O, 2, invertedInt, cue(0.2), "i 80"},
        {"cue, colour", O, 16, none, cue(0, false, false, kColour), "r"},
        {"cue event, bool", O, 1, none, cue(1, true, true), "T"},
        {"slider, channel", D, 1, none, slider(0.5), "127"},
        {"slider, ranged channel", D, 1, raw, slider(0.5, 99.9, 3), "99"},
        {"slider, inverted ranged channel", D, 1, invertedRaw, slider(0.5, 99.9, 3), "3"},
        {"pop-up, channel", D, 1, none, popUp(1, 4), "85"},
        {"pop-up, inverted channel", D, 1, invertedDMX, popUp(1, 4), "170"},
        {"pop-up, position channel", D, 1, raw, popUp(2, 3), "2"},
        {"cue, channel", D, 1, none, cue(0.2), "51"},
        {"cue event, channel", D, 1, none, cue(1, true, true), "255"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The framework has already run this once; running it again gives each case empty outputs,
        // so the first record is the case's own.
        SetUp();
        auto owner = CountingOwner::make();
        auto ds = DataSender::createWithDelegate(owner);
        ASSERT_TRUE(ds);
        // The protocol comes first, since the port, sub-type and settings below act on the sender
        // it selects.
        if (test.protocol == M) ds->useMIDI();
        if (test.protocol == O) ds->useOSC();
        if (test.protocol == D) ds->useDMX();
        ds->switchToOutPortAtIndex(0);
        ASSERT_TRUE(ds->currentSender());
        ds->currentSender()->setSenderType(test.subType);
        test.settings(*ds);
        ds->sendValue(test.value());
        std::string wire;
        if (test.protocol == M) wire = midiText(outputs->midi[0]->sent());
        if (test.protocol == O) wire = oscText(outputs->osc[0]->sent());
        // The write count tells a channel written as 0 from one that was not written.
        if (test.protocol == D)
            wire = outputs->dmx[0]->writeCount() ? std::to_string(outputs->dmx[0]->channelValue(1)) : "nothing";
        EXPECT_EQ(wire, test.wire);

        // A disabled sender sends nothing.
        SetUp();
        // The sender is kept while its outputs have just been replaced, so anything found in them
        // comes from this second send. All three protocols are checked, whichever one the case
        // uses.
        ds->setEnabled(false);
        ds->sendValue(test.value());
        EXPECT_TRUE(outputs->midi[0]->sent().empty() && outputs->osc[0]->sent().empty() &&
                    outputs->dmx[0]->writeCount() == 0);
        ds->prepareToBeDeleted();
    }
}

}  // namespace
