#pragma once
// Fakes for the UI-object tests: a view that records what its model asks of it, loopback
// sender outputs and a settable smoothing clock installed per test, and OSC helpers.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/support/UniquePath.h"

namespace uitest {

using testenv::uniquePath;

inline void sendFloat(const std::string& path, double v) {
    auto msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithDouble(v));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

class FakeView : public UIObjectViewProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<FakeView> make() { return makeObject<FakeView>(); }
    Ref<KXUIObject> myObject() const override { return object.lock(); }
    void setMyObject(const Ref<KXUIObject>& o) override { object = o; }
    void setSpritesNeedUpdate() override { ++spriteUpdates; }
    void setNeedsRender() override { ++renders; }
    bool mouseIsDown() const override { return mouseDown; }
    uint64_t mouseDownModifierFlags() const override { return modifiers; }
    bool envHandleInUse() const override { return envHandle; }
    bool hasWindow() const override { return window; }
    gfx::Rect visibleRect() const override { return visible; }
    double boundsWidth() const override { return width; }

    WeakRef<KXUIObject> object;
    std::atomic<int> spriteUpdates{0}, renders{0};
    bool mouseDown = false, envHandle = false, window = true;
    uint64_t modifiers = 0;
    gfx::Rect visible{{0, 0}, {100, 20}};
    double width = 100;

protected:
    FakeView() = default;
};

// Counts the action and remembers the value it saw.
struct ActionCounter {
    std::atomic<int> count{0};
    std::atomic<double> last{-1};
    KXUIObject::ActionFn fn() {
        return [this](const Ref<Object>&, const Ref<Object>& arg) {
            ++count;
            if (auto s = std::dynamic_pointer_cast<SliderUIObject>(arg)) last = s->value();
        };
    }
};

// Loopback outputs (one MIDI destination, one OSC port "A", one DMX output), default class
// settings and a clock the test moves by hand.
class SliderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SliderUIObject::make();  // the class set-up reads the settings once; the test's own come after
        outputs = std::make_shared<LoopbackSenderOutputs>();
        outputs->midi = {LoopbackMIDIOutput::make("Dev 1 Out")};
        outputs->osc = {LoopbackOSCOutPort::make("A", "127.0.0.1", 7000)};
        outputs->dmx = {LoopbackDMXOutput::make()};
        SenderOutputs::setShared(outputs);
        SliderUIObject::setSmoothingClock([this] { return now.load(); });
        gSliderSoftTakeoverMode = 0;
        gSliderSoftTakeoverDSMode = 0;
        gSliderSoftTakeoverTolerance = 0.05;
        gSliderSoftTakeoverSpeed = 0.05;
        gSliderSmoothing = 0;
        target = FakeView::make();
    }
    void TearDown() override {
        SenderOutputs::setShared(nullptr);
        SliderUIObject::setSmoothingClock(nullptr);
        gSliderSoftTakeoverMode = 0;
        gSliderSoftTakeoverDSMode = 0;
    }
    Ref<SliderUIObject> slider() {
        auto s = SliderUIObject::make();
        s->setTarget(target);
        s->setAction(actions.fn());
        return s;
    }
    // A MIDI, OSC or DMX data sender of the slider, enabled, on the first output.
    Ref<DataSender> midiSender(const Ref<SliderUIObject>& s, int type) {
        auto ds = s->createNewSender();
        ds->useMIDI();
        ds->switchToOutPortAtIndex(0);
        ds->midiSender()->setSenderType(type);
        return ds;
    }
    Ref<DataSender> oscSender(const Ref<SliderUIObject>& s, int type) {
        auto ds = s->createNewSender();
        ds->useOSC();
        ds->switchToOutPortAtIndex(0);
        ds->oscSender()->setSenderType(type);
        ds->oscSender()->setMsgAddress("/out");
        return ds;
    }
    Ref<DataSender> dmxSender(const Ref<SliderUIObject>& s) {
        auto ds = s->createNewSender();
        ds->useDMX();
        ds->switchToOutPortAtIndex(0);
        return ds;
    }
    std::vector<KXMIDIMessage> midiSent() { return outputs->midi[0]->sent(); }

    std::shared_ptr<LoopbackSenderOutputs> outputs;
    std::atomic<double> now{0};
    Ref<Object> target;
    ActionCounter actions;
};

// The button theme is the process's: a case that changes it gets the one before back at the
// end of the scope, also when an assertion leaves early.
class ScopedButtonTheme {
public:
    ScopedButtonTheme() : before_(buttontheme::colorDict()->copyValue()) {}
    ~ScopedButtonTheme() { buttontheme::colorDict()->setContents(before_); }
    ScopedButtonTheme(const ScopedButtonTheme&) = delete;
    ScopedButtonTheme& operator=(const ScopedButtonTheme&) = delete;

private:
    const Value before_;
};

}  // namespace uitest
