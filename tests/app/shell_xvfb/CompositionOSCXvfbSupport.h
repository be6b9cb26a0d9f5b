#pragma once
// A slider of a composition host's panel driven by liblo's oscsend through an OSC input on
// 127.0.0.1, and what the composition was last handed.

#include <gtest/gtest.h>

#include <string>

#include "app/devices/J5OSCManager.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/QCGLScene.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/devices/DevicesTestSupport.h"

namespace compositionosc {

// An OSC input named `name` on 127.0.0.1 (its messages reach "/OSC/<name>/..."), dropped with it.
class LoopbackInput {
public:
    explicit LoopbackInput(const std::string& name) : name_(name) {
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = devtest::freeUDPPort();
        manager_ = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
        for (int i = 0; i < 20 && !input_; ++i) input_ = manager_->createNewInputForPort(devtest::freeUDPPort(), name);
    }
    ~LoopbackInput() { manager_->prepareToBeDeleted(); }

    // A new receiver of the slider listens to "/<name>/<leaf>" of this input and oscsend sends
    // it a float there; false (the test told) when a step fails.
    bool sendToSlider(SliderUIObject& slider, const std::string& leaf, const std::string& value) {
        Ref<KXNodeReceiver> receiver = input_ ? slider.createNewReceiver() : nullptr;
        if (!receiver) {
            ADD_FAILURE() << "no OSC input or no receiver";
            return false;
        }
        receiver->setSrcString("/OSC/" + name_ + "/" + leaf);
        receiver->setEnabled(true);
        const int status = devtest::oscsend(input_->port(), "/" + name_ + "/" + leaf, "f", value);
        if (status != 0) ADD_FAILURE() << "oscsend failed: " << status;
        return status == 0;
    }

private:
    std::string name_;
    Ref<J5OSCManager> manager_;
    Ref<J5OSCInPort> input_;
};

// The number the scene was last handed for an input; `missing` before it was handed one.
inline double inputNumber(const QCGLScene& scene, const std::string& key, double missing) {
    const auto values = scene.inputValues();
    const auto it = values.find(key);
    return it == values.end() ? missing : it->second.toDouble();
}

}  // namespace compositionosc
