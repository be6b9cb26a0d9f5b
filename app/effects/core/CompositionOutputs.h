#pragma once
// The outputs a composition host publishes below an address of the main address space: a node
// per output (numbers, strings, colours with R, G, B and A, points with X and Y below them) and
// a video tap per image output, named "<address without its slash>-<key>". A new address moves
// the nodes and renames the taps. Names that cannot be node names (a "/" or a pattern
// character) are not published. Any thread; taps are made, renamed and ended outside the lock.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/effects/core/VidFXTapOutput.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

class CompositionOutputs {
public:
    struct Output {
        std::string key;
        int32_t nodeType = kOSCNodeTypeUnknown;
        bool image = false;  // a tap, not a node
    };
    using Messages = std::vector<std::pair<Ref<OSCNode>, Ref<OSCMessage>>>;

    enum class AddressChange { Refused, Same, Moved, Publish };
    // A valid address without wildcards, else Refused (logged as `caller`). A new address moves
    // what is published (Moved); the first one, or none, asks the owner to publish again (none
    // first removes what was published and the address's node).
    AddressChange setAddress(const std::optional<std::string>& address, const char* caller);
    std::optional<std::string> address() const;

    // Publishes the outputs below the address in their order (the first of a key), after
    // removing what was published; nothing without an address. `owner` owns the taps.
    void publish(const std::vector<Output>& outputs, const Ref<Object>& owner, const char* caller);
    // Removes the nodes and taps; `wholeAddress` also drops the address and its node.
    void remove(bool wholeAddress);

    Ref<OSCNode> node(const std::string& key) const;
    Ref<VidFXTapOutput> tap(const std::string& key) const;
    // The published nodes by key; none without an address.
    std::map<std::string, Ref<OSCNode>> nodes() const;

    // A message to the node (none without one), filled, for the caller to dispatch unlocked.
    static void addMessage(Messages& out, const Ref<OSCNode>& node, const std::function<void(OSCMessage&)>& fill);
    // A colour to a colour node and its R, G, B and A.
    static void addColorMessages(Messages& out, const Ref<OSCNode>& node, double r, double g, double b, double a);

private:
    static void removeRootNode(const std::string& address);

    mutable std::mutex lock_;
    std::optional<std::string> address_;
    std::map<std::string, Ref<OSCNode>> nodes_;
    std::map<std::string, Ref<VidFXTapOutput>> taps_;
};
