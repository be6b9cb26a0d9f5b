#pragma once
// Loopback outputs installed while a fixture lives, an owner that counts what it hears, and
// an inspector that records what it shows.

#include <gtest/gtest.h>

#include <atomic>

#include "app/control/senders/DataSender.h"
#include "app/control/senders/LoopbackSenderOutputs.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace sendertest {

class CountingOwner : public Object, public DataSenderDelegateProtocol {
public:
    static Ref<CountingOwner> make() { return makeObject<CountingOwner>(); }
    void senderDetailsChanged(const Ref<DataSender>&) override { ++changes; }
    std::atomic<int> changes{0};

protected:
    CountingOwner() = default;
    friend struct ::ObjectFactory;
};

class RecordingInspector : public ReceiverInspectorHook {
public:
    void setNeedsRefresh(bool) override { ++refreshes; }
    void inspectThisObject(const Ref<Object>& obj) override { shown = obj; }
    void inspectThisObjectToo(const Ref<Object>& obj) override { shown = obj; }
    void uninspectThisObject(const Object* obj) override {
        if (shown.get() == obj) shown.reset();
    }
    void uninspectAll() override { shown.reset(); }
    Ref<Object> firstInspectedObject() const override { return shown; }
    Ref<Object> shown;
    std::atomic<int> refreshes{0};
};

// Two MIDI destinations, two OSC ports ("A" to 127.0.0.1:7000, "B" to 127.0.0.1:7001) and one
// DMX output.
class LoopbackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        outputs = std::make_shared<LoopbackSenderOutputs>();
        outputs->midi = {LoopbackMIDIOutput::make("Dev 1 Out"), LoopbackMIDIOutput::make("Dev 2 Out")};
        outputs->osc = {LoopbackOSCOutPort::make("A", "127.0.0.1", 7000),
                        LoopbackOSCOutPort::make("B", "127.0.0.1", 7001)};
        outputs->dmx = {LoopbackDMXOutput::make()};
        SenderOutputs::setShared(outputs);
        outputsChanged();
    }
    void TearDown() override {
        SenderOutputs::setShared(nullptr);
        outputsChanged();
    }
    // Whoever keeps menus of the outputs (the process-wide inspectors) hears that they changed,
    // so that no test sees the outputs of the one before.
    static void outputsChanged() {
        for (const char* note :
             {"OSCOutPortsChangedNotification", "JEXO5MIDISetupChangedNotification", "KXDMXSetupChangedNotification"})
            NotificationCenter::defaultCenter().post(note);
        if (dispatch::isMainThread()) dispatch::drainMainQueue();
    }

    std::shared_ptr<LoopbackSenderOutputs> outputs;
};

}  // namespace sendertest
