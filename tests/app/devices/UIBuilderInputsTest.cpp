// A UI builder's items moved from every input reach their host at its next pass: a slider and a
// toggle bound by their receivers to a note of the in-memory MIDI source and to an address liblo's
// oscsend sends to an OSC input on 127.0.0.1, and the same items moved as the mouse moves them.
// Each key is marked once a pass; with storeAllVals every value of the pass is kept in order.

#include <gtest/gtest.h>

#include "DevicesTestSupport.h"
#include "LoopbackDevices.h"
#include "app/devices/J5OSCManager.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"

namespace {
class UIBuilderInputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        managers = devtest::startWithLoopbackMIDI({"Pad"}, &midi);
        ASSERT_TRUE(managers.osc);
        for (int i = 0; i < 20 && !input; ++i)
            input = managers.osc->createNewInputForPort(devtest::freeUDPPort(), "panel");
        ASSERT_TRUE(input);
        builder = UIBuilder::make();
        builder->setStoreAllVals(true);
        gain = builder->createSliderForKey("gain", 0, 1, 0);
        on = builder->createButtonForKey("on", false);
        ASSERT_TRUE(gain && on);
    }
    void TearDown() override {
        if (builder) builder->prepareToBeDeleted();
        dispatch::drainMainQueue();
        devices::shutDown();
    }
    // The next pass of the host: the used items and the values kept since the last one.
    struct Pass {
        std::map<std::string, CIValue> items;
        std::map<std::string, std::vector<Value>> values;
    };
    Pass drain() { return {builder->takeTriggeredItems(), builder->takeTriggeredItemVals()}; }

    devices::Managers managers;
    midi::LoopbackMIDIBackend* midi = nullptr;
    Ref<J5OSCInPort> input;
    Ref<UIBuilder> builder;
    Ref<SliderUIObject> gain;
    Ref<ButtonUIObject> on;
};

TEST_F(UIBuilderInputsTest, MIDIOSCAndMouseUsesReachTheHostAtItsNextPassEachKeyOnce) {
    struct Input {
        const char* name;
        std::string sliderPath, buttonPath;
        std::function<void(double)> moveSlider;
        std::function<void()> press;  // a press and its release (a toggle turns on the press)
    } inputs[] = {
        {"MIDI", "/MIDI/ch. 1/ctrl [7]", "/MIDI/ch. 1/note [60]",
         [&](double v) {
             midi->inject("Pad", {0xB0, 7, uint8_t(std::lround(v * 127))});
         },
         [&] {
             midi->inject("Pad", {0x90, 60, 100});
             midi->inject("Pad", {0x80, 60, 0});
         }},
        {"OSC", "/OSC/panel/gain", "/OSC/panel/on",
         [&](double v) { ASSERT_EQ(devtest::oscsend(input->port(), "/panel/gain", "f", std::to_string(v)), 0); },
         [&] {
             for (const char* v : {"1", "0"}) ASSERT_EQ(devtest::oscsend(input->port(), "/panel/on", "f", v), 0);
         }},
        {"mouse", "", "", [&](double v) { gain->setDoubleValueAndOutput(v, true, true); },
         [&] { on->setBoolValueAndOutput(!on->boolValue(), true); }},
    };
    for (Input& in : inputs) {
        gain->deleteAllReceivers();
        on->deleteAllReceivers();
        if (!in.sliderPath.empty()) {
            for (const auto& [item, path] : {std::pair<KXUIObject*, std::string>{gain.get(), in.sliderPath},
                                             std::pair<KXUIObject*, std::string>{on.get(), in.buttonPath}}) {
                Ref<KXNodeReceiver> r = item->createNewReceiver();
                ASSERT_TRUE(r) << in.name;
                r->setSrcString(path);
                r->setEnabled(true);
            }
        }
        drain();
        const double moves[] = {0.25, 0.5, 1.0};
        for (double v : moves) in.moveSlider(v);
        in.press();
        ASSERT_TRUE(devtest::waitFor([&] { return on->boolValue(); }, 20000)) << in.name;
        in.press();
        ASSERT_TRUE(devtest::waitFor(
            [&] { return std::abs(gain->doubleValue() - 1.0) < 1e-3 && builder->triggeredCount() == 2; }, 20000))
            << in.name << ": " << gain->doubleValue();
        ASSERT_TRUE(devtest::waitFor([&] { return !on->boolValue(); }, 20000)) << in.name;
        const Pass pass = drain();
        EXPECT_EQ(pass.items.size(), 2u) << in.name << ": each key once";
        EXPECT_NEAR(pass.items.at("gain").number(), 1.0, 1e-3) << in.name << ": the value at the pass";
        ASSERT_EQ(pass.values.at("gain").size(), 3u) << in.name;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(pass.values.at("gain")[i].toDouble(), moves[i], 0.01) << in.name << " " << i;
        EXPECT_EQ(pass.values.at("on"), (std::vector<Value>{Value(true), Value(false)})) << in.name;
        EXPECT_TRUE(drain().items.empty()) << in.name << ": nothing until the next use";
    }
}
}  // namespace
