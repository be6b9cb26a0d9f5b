/*
 * Keeps an OSC node for the controls of a panel under one base address and turns messages to those
 * nodes into calls of the controls' setters. setBaseAddress does the node work: it takes the old
 * nodes out of the address space, then makes new ones with the panel as their delegate. An
 * incoming message finds its control by the index of its node in nodes_. lock_ guards base_ and
 * nodes_ and is released before the address space or a setter is called; controls_ is const and
 * read without it.
 */
#include "app/control/panel/ControlPanel.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCSenderText.h"

Ref<ControlPanel> ControlPanel::make(std::vector<ControlDescription> controls) {
    return makeObject<ControlPanel>(std::move(controls));
}

const ControlDescription* ControlPanel::controlNamed(const std::string& name) const {
    for (const ControlDescription& control : controls_)
        if (control.name == name) return &control;
    return nullptr;
}

void ControlPanel::setBaseAddress(const std::string& address) {
    // A deleted panel still takes "", since prepareToBeDeleted removes the nodes this way after
    // the base class has run. Another address would make nodes for a panel that is going away.
    if (objectDeleted() && !address.empty()) return;
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    std::vector<Ref<OSCNode>> old;
    std::string oldBase;
    {
        std::lock_guard lock(lock_);
        if (address == base_) return;
        // From here until the new nodes are stored nodes_ is empty, so messages arriving in
        // between find no control and are dropped.
        old.swap(nodes_);
        oldBase = base_;
        base_ = address;
    }
    for (const auto& node : old) {
        if (!node) continue;
        // lock_ must be free here: it is not recursive, and a nodeDeleted call back into the panel
        // takes it.
        node->removeDelegate(this);
        space->setNode(nullptr, node->fullName());
    }
    // The old base goes only when nothing is left below it; children made by others keep it in
    // place.
    if (!oldBase.empty())
        if (Ref<OSCNode> base = space->findNodeForAddress(oldBase); base && base->childCount() == 0)
            space->setNode(nullptr, oldBase);
    if (address.empty()) return;

    std::vector<Ref<OSCNode>> made;
    Ref<OSCNodeDelegateProtocol> self = selfRef<ControlPanel>();
    // The base is found (or made) once and a control's node made below it, not its whole path
    // parsed and walked from the root for every control; a name holding a '/' takes its path.
    const Ref<OSCNode> parent = controls_.empty() ? nullptr : space->findNodeForAddress(address, true);
    for (const auto& control : controls_) {
        Ref<OSCNode> node = parent && control.name.find('/') == std::string::npos
                                ? parent->findLocalNodeNamed(control.name, true)
                                : space->findNodeForAddress(address + "/" + control.name, true);
        if (!node) continue;
        node->setNodeType(control.numeric() ? kOSCNodeTypeNumber : kOSCNodeTypeString);
        node->addDelegate(self);
        made.push_back(node);
    }
    // Looked up again because parent is null for a panel without controls.
    if (Ref<OSCNode> base = space->findNodeForAddress(address)) base->setNodeType(kOSCNodeTypeUntyped);
    std::lock_guard lock(lock_);
    // Another call may have changed the base while the lock was free, so the nodes are kept only
    // if the address is still the current one.
    if (base_ == address) nodes_ = std::move(made);
}

std::string ControlPanel::baseAddress() const {
    std::lock_guard lock(lock_);
    return base_;
}

Ref<OSCNode> ControlPanel::nodeNamed(const std::string& name) const {
    std::lock_guard lock(lock_);
    for (size_t k = 0; k < nodes_.size() && k < controls_.size(); ++k)
        if (controls_[k].name == name) return nodes_[k];
    return nullptr;
}

void ControlPanel::nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) {
    if (objectDeleted() || !node || !msg || msg->valueCount() == 0) return;
    const ControlDescription* control = nullptr;
    {
        std::lock_guard lock(lock_);
        for (size_t k = 0; k < nodes_.size() && k < controls_.size(); ++k)
            if (nodes_[k] && nodes_[k] == node) control = &controls_[k];
    }
    // The pointer stays valid without the lock because controls_ never changes after construction.
    if (!control) return;
    // Any sender can repeat a refused value at will: counted per node and sender.
    static logging::RepeatedLines refusals;
    const auto refuse = [&](const char* what) {
        refusals.log(node->fullName() + "\n" + std::to_string(msg->txAddress()),
                     std::string("\t\terr: ") + __func__ + " refused " + what + logging::capped(node->fullName()) +
                         " from " + osc::senderText(*msg));
    };
    if (!control->numeric()) {
        if (msg->value()->type() == OSCValueType::Blob) {
            refuse("bytes for the text of ");
            return;
        }
        // Only the first value counts for a text; further ones are ignored.
        if (control->setText) control->setText(msg->value()->calculateStringValue());
        return;
    }
    std::vector<double> values;
    for (const OSCValue& value : msg->valueArray()) {
        const double v = value.calculateDoubleValue();
        // The type is tested besides the number, so text, infinities and bytes are refused
        // whatever they convert to. One such value drops the whole message: 0.1, 0.2 and a text
        // set nothing.
        if (!std::isfinite(v) || value.type() == OSCValueType::String || value.type() == OSCValueType::Infinity ||
            value.type() == OSCValueType::Blob) {
            refuse("a value that is no finite number for ");
            return;
        }
        values.push_back(v);
    }
    // Surplus values are handed on: with a valueCount of 3, two numbers are ignored and four all
    // reach the setter. The display range is not applied, so a slider over 0..1 passes on a 5.
    if (values.size() >= control->valueCount && control->setNumbers) control->setNumbers(values);
}

void ControlPanel::nodeDeleted(const Ref<OSCNode>& node) {
    std::lock_guard lock(lock_);
    // The entry is emptied, not erased, since erasing would shift the later nodes to the wrong
    // controls.
    for (auto& held : nodes_)
        if (held == node) held.reset();
}

void ControlPanel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    setBaseAddress("");
}
