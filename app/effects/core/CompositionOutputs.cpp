/*
 * Publishes a composition's outputs under one OSC address: image outputs become taps named after
 * the address, the others become child nodes of the address's node. setAddress moves what exists
 * or answers that publish is due, publish rebuilds both maps from a list of outputs, and remove
 * takes them down. lock_ guards the address and the maps, while taps are made, renamed and ended
 * outside it because they call their consumers. The message helpers collect node and message pairs
 * and send nothing themselves.
 */
#include "app/effects/core/CompositionOutputs.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPath.h"

namespace {
// The characters refused here are those of OSC address patterns; a node named with them could not
// be told from a pattern.
bool publishableName(const std::string& name) {
    return osc::isValidNodeName(name) && name.find_first_of("*?{}[]") == std::string::npos;
}

// An image output's tap: the address without its leading slash, a dash and the key.
std::string tapNameFor(const std::string& address, const std::string& key) {
    // "/comp/a" with the key "Image" gives "comp/a-Image".
    return (address.starts_with('/') ? address.substr(1) : address) + "-" + key;
}
}  // namespace

CompositionOutputs::AddressChange CompositionOutputs::setAddress(const std::optional<std::string>& address,
                                                                 const char* caller) {
    if (address && (!osc::isValidAddress(*address) || osc::hasWildcards(*address))) {
        KXLog("\t\terr: %s, not an address: %s", caller, address->c_str());
        return AddressChange::Refused;
    }
    std::map<std::string, Ref<VidFXTapOutput>> moved;
    std::optional<std::string> old;
    {
        std::lock_guard lock(lock_);
        // The new address is stored before the comparison, which does no harm when both are equal.
        // Moving from one address to another renames the nodes in place, so nodes_ stays as it is.
        old = std::exchange(address_, address);
        if (old && address) {
            if (*old == *address) return AddressChange::Same;
            OSCAddressSpace::mainAddressSpace()->renameAddress(*old, *address);
            moved = taps_;
        }
    }
    if (!old || !address) {
        // A cleared address takes its node along, so that nothing is left where it was.
        if (old) {
            // address_ is already empty here, so remove(true) would find no address to take down;
            // the old one is handed to removeRootNode instead.
            remove(false);
            removeRootNode(*old);
        }
        // Also the answer when the address was cleared or when there was none before or after;
        // publish then stops at its own address check.
        return AddressChange::Publish;
    }
    // Taps tell their consumers of a new name: renamed outside the lock.
    for (const auto& [key, tap] : moved) tap->setTapName(tapNameFor(*address, key));
    return AddressChange::Moved;
}

std::optional<std::string> CompositionOutputs::address() const {
    std::lock_guard lock(lock_);
    return address_;
}

void CompositionOutputs::remove(bool wholeAddress) {
    std::map<std::string, Ref<OSCNode>> nodes;
    std::map<std::string, Ref<VidFXTapOutput>> taps;
    std::optional<std::string> address;
    {
        std::lock_guard lock(lock_);
        // Both maps are emptied in one step under the lock, so two calls at once can't tear down
        // the same node or tap twice.
        nodes = std::exchange(nodes_, {});
        taps = std::exchange(taps_, {});
        if (wholeAddress) address = std::exchange(address_, std::nullopt);
    }
    for (const auto& [key, tap] : taps) tap->prepareToBeDeleted();
    for (const auto& [key, node] : nodes) {
        if (Ref<OSCNode> parent = node->parentNode()) parent->removeLocalNode(node);
        node->prepareToBeDeleted();
    }
    if (address) removeRootNode(*address);
}

void CompositionOutputs::removeRootNode(const std::string& address) {
    if (Ref<OSCNode> root = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address))
        if (Ref<OSCNode> parent = root->parentNode()) parent->removeLocalNode(root);
}

void CompositionOutputs::publish(const std::vector<Output>& outputs, const Ref<Object>& owner, const char* caller) {
    remove(false);
    std::vector<std::string> images;
    std::string address;
    {
        std::lock_guard lock(lock_);
        if (!address_) return;
        address = *address_;
        Ref<OSCNode> root = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        if (!root) return;
        root->setNodeType(kOSCNodeTypeUntyped);
        const auto child = [](const Ref<OSCNode>& parent, const std::string& name, int32_t nodeType) {
            Ref<OSCNode> node = parent->findLocalNodeNamed(name, true);
            if (node) node->setNodeType(nodeType);
            return node;
        };
        for (const Output& output : outputs) {
            const std::string& key = output.key;
            // The first output with a key wins. Both lists are searched because image keys are not
            // in nodes_: a number "a" followed by an image "a" gives only the node.
            if (nodes_.count(key) || std::find(images.begin(), images.end(), key) != images.end()) continue;
            if (!publishableName(key)) {
                KXLog("\t\terr: %s, output %s can't be a node name", caller, key.c_str());
                continue;
            }
            if (output.image) {
                images.push_back(key);
                continue;
            }
            Ref<OSCNode> node = child(root, key, output.nodeType);
            if (!node) continue;
            // addColorMessages looks the parts up by these same names, so the two lists must stay
            // alike.
            if (output.nodeType == kOSCNodeTypeColor)
                for (const char* c : {"R", "G", "B", "A"}) child(node, c, kOSCNodeTypeNumber);
            if (output.nodeType == kOSCNodeType2DPoint)
                for (const char* c : {"X", "Y"}) child(node, c, kOSCNodeTypeNumber);
            nodes_[key] = node;
        }
    }
    // Taps announce themselves to their consumers: made outside the lock.
    std::map<std::string, Ref<VidFXTapOutput>> taps;
    for (const std::string& key : images)
        if (Ref<VidFXTapOutput> tap = vidfxservices::makeTapOutput(tapNameFor(address, key), owner)) taps[key] = tap;
    bool kept = false;
    {
        std::lock_guard lock(lock_);
        // The lock was free while the taps were made, so the address may have changed. Their names
        // carry the old one, and setAddress could not rename them because they were not yet in
        // taps_.
        if (address_ == address) {
            for (auto& [key, tap] : taps) taps_.insert_or_assign(key, tap);
            kept = true;
        }
    }
    // The address went meanwhile: these taps are not kept.
    if (!kept)
        for (const auto& [key, tap] : taps) tap->prepareToBeDeleted();
}

Ref<OSCNode> CompositionOutputs::node(const std::string& key) const {
    std::lock_guard lock(lock_);
    const auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : it->second;
}

Ref<VidFXTapOutput> CompositionOutputs::tap(const std::string& key) const {
    std::lock_guard lock(lock_);
    const auto it = taps_.find(key);
    return it == taps_.end() ? nullptr : it->second;
}

std::map<std::string, Ref<OSCNode>> CompositionOutputs::nodes() const {
    std::lock_guard lock(lock_);
    // setAddress clears address_ before remove empties nodes_; the check hides nodes that are
    // about to go.
    return address_ ? nodes_ : std::map<std::string, Ref<OSCNode>>{};
}

// The address is the node's full name at the moment of the call, so messages built after a move
// carry the new one. A null node adds nothing.
void CompositionOutputs::addMessage(Messages& out, const Ref<OSCNode>& node,
                                    const std::function<void(OSCMessage&)>& fill) {
    if (!node) return;
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName());
    if (!msg) return;
    fill(*msg);
    out.emplace_back(node, msg);
}

void CompositionOutputs::addColorMessages(Messages& out, const Ref<OSCNode>& node, double r, double g, double b,
                                          double a) {
    if (!node) return;
    // With its four parts present, a colour node adds five messages: the whole colour first, then
    // one float each for R, G, B and A. A part whose node is null is skipped by addMessage.
    addMessage(out, node, [&](OSCMessage& m) { m.addColor(OSCColor{r, g, b, a}); });
    const std::pair<const char*, double> parts[] = {{"R", r}, {"G", g}, {"B", b}, {"A", a}};
    for (const auto& [name, part] : parts)
        addMessage(out, node->findLocalNodeNamed(std::string_view(name)),
                   [part = part](OSCMessage& m) { m.addFloat(float(part)); });
}
