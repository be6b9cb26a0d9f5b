#pragma once
// The element box of a host input that takes a structure of values: the user picks a node of the
// main address space that holds other nodes (node types 1, 3 and 4) and the host reads, on
// every frame, the dictionary of the current values below it (createOSCValDict: numbers,
// strings, and nested dictionaries for the nodes below). The element stores only the address;
// it does not follow the node, so an address whose node is gone reads nothing until a node of
// that address is there again. It sends no callback and keeps no delegate.
//
// The address is replaced on the main thread (a menu choice, a snapshot) while hosts read it on
// their threads: it is read and written whole under the element's lock.

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/control/inspectors/OSCNSPopUpButton.h"
#include "app/elements/base/ElementBox.h"

class OSCNodeElement : public ElementBox, public OSCKXPopUpButtonDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<OSCNodeElement> make();
    // The node types the element's pop-up lists: the kinds of node that hold other nodes.
    static const std::set<int>& nodeTypes();

    std::optional<std::string> chosenNodeAddress() const;
    // Child name to value below the chosen node; null without an address or a node there.
    Value createOSCValDict() const;
    // The pop-up's choice (nullopt clears it); nothing once deleted.
    void oscNodeChosen(const std::optional<std::string>& address) override;
    // The element has no callback: both do nothing.
    void bang() {}
    void setDelegate(const Ref<Object>&) override {}
    // Choices arrive through oscNodeChosen; the pop-up's own action only logs.
    void popUpButtonUsed();

    // The base's keys and "address" while one is chosen. Loading replaces the address by the
    // snapshot's (clears it when absent or not a string).
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // "%@ -> OSC Node UI '%@'" with the key.
    void setUIItemDescription(const std::string& description) override;

protected:
    OSCNodeElement() = default;

private:
    void setChosenNodeAddress(const std::optional<std::string>& address);

    mutable std::mutex addressLock_;
    std::optional<std::string> chosenNodeAddress_;
};
