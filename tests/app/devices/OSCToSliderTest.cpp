#include <gtest/gtest.h>

#include "DevicesTestSupport.h"
#include "app/control/ground/SliderControlModel.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/devices/J5OSCManager.h"

namespace {
// Hands each received value to a slider, as a slider's view does.
class SliderDelegate : public Object, public FloatReceiverDelegateProtocol {
public:
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override { slider->setDoubleValue(v, true); }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    Ref<SliderControlModel> slider = SliderControlModel::make(0, 1, 0);
};
}  // namespace

TEST(OSCToSlider, OscsendMovesASliderBoundToItsNode) {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    auto manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "slider");
    ASSERT_TRUE(input);
    auto delegate = std::make_shared<SliderDelegate>();
    auto receiver = FloatNodeReceiver::createWithSrc("/OSC/surface/slider/1", true);
    receiver->setDelegate(delegate);
    const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " /surface/slider/1 f 0.625";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(devtest::waitFor([&] { return delegate->slider->doubleValue() == 0.625; }))
        << delegate->slider->doubleValue();
    receiver->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}
