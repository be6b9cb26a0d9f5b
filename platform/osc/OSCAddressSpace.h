#pragma once
// The root of a node tree. The main address space holds every node the application's
// controls listen to ("/MIDI/...", "/OSC/...", "/Mouse/X", plug-in outputs).
//
// The space's delegate hears nodeRenamed for every node that appears at a path: nodes
// created, added or moved there (and every node of a moved subtree). That is how objects
// waiting for a path learn that it exists now. Delegate calls are made after the tree lock
// is released, on the thread that changed the tree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/osc/OSCNode.h"

class OSCAddressSpaceDelegateProtocol {
public:
    virtual ~OSCAddressSpaceDelegateProtocol() = default;
    virtual void nodeRenamed(const Ref<OSCNode>& node) = 0;
};

class OSCAddressSpace : public OSCNode {
    friend struct ::ObjectFactory;
    friend class OSCNode;

public:
    // The process-wide main address space (never deleted).
    static const Ref<OSCAddressSpace>& mainAddressSpace();
    // A separate space (mirrors of remote trees, tests).
    static Ref<OSCAddressSpace> make();

    // nullptr when absent or the address is not valid; "/" is the space itself.
    Ref<OSCNode> findNodeForAddress(std::string_view address) const;
    // createIfMissing makes the missing nodes, parents first, with makeNodeWithName.
    Ref<OSCNode> findNodeForAddress(std::string_view address, bool createIfMissing);
    virtual Ref<OSCNode> findNodeForAddressArray(const std::vector<std::string_view>& components, bool createIfMissing);

    // The nodes whose path matches an OSC address pattern, one pattern per component.
    std::vector<Ref<OSCNode>> findNodesMatchingAddressArray(const std::vector<std::string_view>& patterns) const;
    // The same within a bound of work: nullopt when it would test more than maxTests names (a
    // component without pattern characters is one look-up). *tests gets the names tested.
    std::optional<std::vector<Ref<OSCNode>>> findNodesMatchingAddressArray(
        const std::vector<std::string_view>& patterns, size_t maxTests, size_t* tests) const;

    // Hands the message to the node at its address; nothing when there is none. Repeated
    // addresses are found in a cache of the calling thread, without the tree lock; a slot
    // keeps its node alive until the thread's next dispatch after the tree changed.
    void dispatchMessage(const Ref<OSCMessage>& msg) override;

    // Puts the node at the address (parents made as needed), replacing and tearing down
    // what was there; nullptr removes and tears down the subtree at the address.
    bool setNode(const Ref<OSCNode>& node, std::string_view address);
    // Moves the subtree at `from` to `to` (parents made as needed). false when there is no
    // node at `from`, `to` is taken or lies inside the moved subtree, or either is invalid.
    bool renameAddress(std::string_view from, std::string_view to);

    void setDelegate(const Ref<OSCAddressSpaceDelegateProtocol>& delegate);
    Ref<OSCAddressSpaceDelegateProtocol> delegate() const;

protected:
    OSCAddressSpace();

    // The node class of this space; subclasses make their own kind. Called with the tree
    // lock held: it must only construct the node.
    virtual Ref<OSCNode> makeNodeWithName(const std::string& name);

    // Tells the delegate about nodes that appeared (tree lock not held).
    void reportNodesRenamed(const std::vector<Ref<OSCNode>>& nodes);

private:
    struct AddressCache;
    static AddressCache& addressCache();
    Ref<OSCNode> createPathLocked(const std::vector<std::string_view>& components, size_t count,
                                  std::vector<Ref<OSCNode>>& created);
    Ref<OSCNode> findLocked(const std::vector<std::string_view>& components, size_t count) const;

    mutable std::mutex delegateLock_;
    WeakRef<OSCAddressSpaceDelegateProtocol> delegate_;
};
