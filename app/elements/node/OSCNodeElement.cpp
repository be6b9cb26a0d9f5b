/*
 * Holds the address of a chosen node and looks the node up afresh at each read. Choices and
 * snapshots write the address through setChosenNodeAddress, and createOSCValDict works on a copy
 * of it, so the lock is not held during the lookup or while the values are gathered.
 */
#include "app/elements/node/OSCNodeElement.h"

#include "app/control/oscquery/OSCNodeAdditions.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

Ref<OSCNodeElement> OSCNodeElement::make() { return makeObject<OSCNodeElement>(); }

const std::set<int>& OSCNodeElement::nodeTypes() {
    static const std::set<int> types{1, 3, 4};
    return types;
}

// Returns a copy made under the lock, so the caller's string does not change when a new address is
// chosen.
std::optional<std::string> OSCNodeElement::chosenNodeAddress() const {
    std::lock_guard lock(addressLock_);
    return chosenNodeAddress_;
}

void OSCNodeElement::setChosenNodeAddress(const std::optional<std::string>& address) {
    std::lock_guard lock(addressLock_);
    chosenNodeAddress_ = address;
}

Value OSCNodeElement::createOSCValDict() const {
    // A copy of the address: a choice on main may replace it meanwhile.
    const std::optional<std::string> address = chosenNodeAddress();
    // An empty address counts as none and is not looked up.
    if (!address || address->empty()) return Value();
    Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(*address);
    return node ? oscnodes::createValDict(node) : Value();
}

void OSCNodeElement::oscNodeChosen(const std::optional<std::string>& address) {
    if (objectDeleted()) return;
    setChosenNodeAddress(address);
    bang();
}

void OSCNodeElement::popUpButtonUsed() { KXLog("err- should be gone! %s", "-[OSCNodeElement popUpButtonUsed:]"); }

Value OSCNodeElement::createSnapshot() {
    Value snap = ElementBox::createSnapshot();
    // A null snapshot from the base is passed on as it is, without an address.
    if (snap.isNull()) return snap;
    if (std::optional<std::string> address = chosenNodeAddress()) snap.set("address", *address);
    return snap;
}

void OSCNodeElement::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    ElementBox::loadSnapshot(snap);
    const Value& address = snap["address"];
    // A missing address is normal, as createSnapshot leaves the key out when none is chosen, so
    // only a value of the wrong type is logged. Both cases clear the address below.
    if (!address.isNull() && !address.isString())
        KXLog("\t\terr: %s - bad value for \"address\"", "-[OSCNodeElement loadSnapshot:]");
    setChosenNodeAddress(address.isString() ? std::optional<std::string>(address.asString()) : std::nullopt);
}

void OSCNodeElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    ElementBox::setUIItemDescription(description + " -> OSC Node UI '" + key() + "'");
}
