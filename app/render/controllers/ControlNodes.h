#pragma once
// The address-space nodes of a tab's controls, one per control under one base address (for a
// layer's composition tab "/Layers/<name>/Composition"). A message to a node hands its values
// to the control's setter on the dispatching thread: numbers for a numeric control (a message
// holding a value that is not a finite number is dropped with a log line), the first value as
// text for a text control. The nodes follow the base address and go with the owner's teardown.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/osc/OSCNode.h"

class ControlNodes : public Object, public OSCNodeDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    struct Control {
        std::string name;
        std::function<void(const std::vector<double>&)> numbers;  // set for a numeric control
        std::function<void(const std::string&)> text;             // set for a text control
    };
    static Ref<ControlNodes> make(std::vector<Control> controls);

    // Makes the nodes under the address, or moves them there; "" removes them.
    void setBaseAddress(const std::string& address);
    std::string baseAddress() const;
    Ref<OSCNode> nodeNamed(const std::string& name) const;

    void nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) override;
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>& node) override;
    void prepareToBeDeleted() override;

protected:
    explicit ControlNodes(std::vector<Control> controls) : controls_(std::move(controls)) {}

private:
    const std::vector<Control> controls_;
    mutable std::mutex lock_;
    std::string base_;
    std::vector<Ref<OSCNode>> nodes_;  // one per control, in order, while there is a base
};
