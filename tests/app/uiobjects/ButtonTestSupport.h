#pragma once
// A button fixture: loopback outputs (one MIDI destination, one OSC port, one DMX output), the
// class settings reset around each test, an action counter and data-sender helpers.

#include "app/uiobjects/button/ButtonUIObject.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace uitest {

class ButtonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ButtonUIObject::make();  // class set-up first; the test's own settings come after
        outputs = std::make_shared<LoopbackSenderOutputs>();
        outputs->midi = {LoopbackMIDIOutput::make("Dev 1 Out")};
        outputs->osc = {LoopbackOSCOutPort::make("A", "127.0.0.1", 7000)};
        outputs->dmx = {LoopbackDMXOutput::make()};
        SenderOutputs::setShared(outputs);
        resetSettings();
        target = FakeView::make();
    }
    void TearDown() override {
        SenderOutputs::setShared(nullptr);
        resetSettings();
    }
    static void resetSettings() {
        gButtonSoftTakeoverMode = 0;
        gButtonSoftTakeoverDSMode = 0;
        gButtonEchoMIDINoteOn = 127;
        gButtonEchoMIDINoteOff = 0;
    }
    Ref<ButtonUIObject> button(int64_t type) {
        auto b = ButtonUIObject::make();
        b->setButtonType(type);
        b->setTarget(target);
        b->setAction([this](const Ref<Object>&, const Ref<Object>&) { ++fired; });
        return b;
    }
    // An enabled receiver of b following the value of a fresh path under prefix.
    Ref<BoolNodeReceiver> receiver(const Ref<ButtonUIObject>& b, const std::string& prefix) {
        auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(b->createNewReceiver());
        r->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
        const std::string path = uniquePath(prefix);
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);  // data-source paths must exist
        r->setSrcString(path);
        r->setEnabled(true);
        return r;
    }
    Ref<DataSender> sender(const Ref<ButtonUIObject>& b, int32_t kind, int32_t type) {
        auto ds = b->createNewSender();
        if (kind == kDataSenderTypeMIDI) ds->useMIDI();
        if (kind == kDataSenderTypeOSC) ds->useOSC();
        if (kind == kDataSenderTypeDMX) ds->useDMX();
        ds->switchToOutPortAtIndex(0);
        if (auto s = ds->currentSender()) s->setSenderType(type);
        if (auto osc = ds->oscSender()) osc->setMsgAddress("/out");
        return ds;
    }

    std::shared_ptr<LoopbackSenderOutputs> outputs;
    Ref<Object> target;
    std::atomic<int> fired{0};
};

}  // namespace uitest
