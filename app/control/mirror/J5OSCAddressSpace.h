#pragma once
// The local mirror of one remote OSCQuery server's tree. Every node made in it is a
// J5OSCNode, and the root carries a value store of its own. The OSCQuery client fills a
// mirror from the server's JSON with populateWithOSCQueryJSON.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/control/mirror/J5OSCNode.h"
#include "platform/osc/OSCAddressSpace.h"

class J5OSCAddressSpace : public OSCAddressSpace {
public:
    // Paths deeper than this are not mirrored.
    static constexpr size_t kMaxMirrorDepth = 64;
    // One fill mirrors at most this many nodes.
    static constexpr size_t kMaxMirrorNodes = 10000;

    static Ref<J5OSCAddressSpace> make();

    void prepareToBeDeleted() override;

    void populateNodeValueWithTypeString(const std::optional<std::string>& typeString, const Value& jsonVal,
                                         const Value& jsonRange);
    Ref<J5OSCNodeValue> nodeValue() const { return nodeValue_.get(); }

    using OSCNode::findLocalNodeNamed;
    Ref<OSCNode> findLocalNodeNamed(const std::string& name, bool createIfMissing);
    Ref<OSCNode> findNodeForAddressArray(const std::vector<std::string_view>& components,
                                         bool createIfMissing) override;

    // For the node object and each object in its CONTENTS (at most kMaxMirrorDepth levels and
    // kMaxMirrorNodes nodes): the node at its FULL_PATH, created when missing, takes every
    // OSCQuery attribute (absent ones cleared; ACCESS 3 by default) and a value store from
    // TYPE, VALUE and RANGE, and loses the children its CONTENTS no longer lists. A child
    // counts only when its FULL_PATH is its parent's path and its key; objects without a
    // usable FULL_PATH are skipped with everything below them. Answers how many nodes were
    // filled.
    size_t populateWithOSCQueryJSON(const Value& description);

protected:
    J5OSCAddressSpace() = default;
    friend struct ::ObjectFactory;

    Ref<OSCNode> makeNodeWithName(const std::string& name) override;

private:
    J5OSCNodeValueSlot nodeValue_;
};
