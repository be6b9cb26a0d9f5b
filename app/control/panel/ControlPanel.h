#pragma once
// The controls of a panel (a tab of a layer, a group's render settings), each described once:
// its name, kind, range, default, snapshot keys, setter and getter. The owner builds its
// control models, snapshot entries and inspector rows from the descriptions, and the panel
// keeps one address-space node per control under one base address (for a layer's
// composition tab "/Layers/<name>/Composition").
// A message to a node hands its values to the control's setter on the dispatching thread:
// numbers for a numeric control (a message with fewer values than the control takes is
// ignored, one holding a value that is not a finite number is dropped with a log line), the
// first value as text for a text control (bytes are no text: dropped with a log line). The nodes follow the base address and go with the
// owner's teardown.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/osc/OSCNode.h"

struct ControlDescription {
    enum class Kind {
        Slider,   // one number, shown by a slider over the range
        Toggle,   // one number, 0 off
        Menu,     // one number, the index of an item of the titles
        Numbers,  // valueCount numbers
        Text,     // a text, the first value of a message
    };
    std::string name{};  // the node's name, and the model's where it has one
    Kind kind = Kind::Slider;
    size_t valueCount = 1;                 // the numbers a message must hold at least
    double minimum = 0, maximum = 1;       // a slider's display range
    std::optional<double> defaultValue{};  // in the display range; none leaves the model's
    std::vector<double> marks{};           // a slider's marks, in the display range
    std::vector<std::string> titles{};     // a menu's items (a menu filled by its owner has none)
    std::string snapshotKey{};             // the model's entry in the owner's snapshot ("" none)
    std::string attributeKey{};            // the per-file key of the model's own snapshot ("" none)
    std::string descriptionSuffix{};       // added to the owner's item description for the model
    std::function<void(const std::vector<double>&)> setNumbers{};  // a numeric control's setter
    std::function<void(const std::string&)> setText{};             // a text control's setter
    std::function<Value()> value{};                                // the current value as stored (none: not stored)

    bool numeric() const { return kind != Kind::Text; }
};

class ControlPanel : public Object, public OSCNodeDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<ControlPanel> make(std::vector<ControlDescription> controls);

    const std::vector<ControlDescription>& controls() const { return controls_; }
    // nullptr for no such control.
    const ControlDescription* controlNamed(const std::string& name) const;

    // Makes the nodes under the address, or moves them there; "" removes them.
    void setBaseAddress(const std::string& address);
    std::string baseAddress() const;
    Ref<OSCNode> nodeNamed(const std::string& name) const;

    void nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) override;
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>& node) override;
    void prepareToBeDeleted() override;

protected:
    explicit ControlPanel(std::vector<ControlDescription> controls) : controls_(std::move(controls)) {}

private:
    const std::vector<ControlDescription> controls_;
    mutable std::mutex lock_;
    std::string base_;
    std::vector<Ref<OSCNode>> nodes_;  // one per control, in order, while there is a base
};
