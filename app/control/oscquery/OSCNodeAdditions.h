#pragma once
// Describing the application's published OSC nodes in OSCQuery JSON, answering an OSCQuery
// request for a node, and two queries over the delegates below a node. The JSON objects are
// property-list Values (oscqueryjson writes them as text).
//
// A node's object holds FULL_PATH and, when the node has them, DESCRIPTION, TAGS, TYPE,
// EXTENDED_TYPE, VALUE (from its last message), RANGE, CLIPMODE, UNIT and CONTENTS (its
// children's objects by name; never empty). Walks stop kMaxDescriptionDepth levels down.

#include <vector>

#include "app/control/oscquery/KXOSCQueryReply.h"
#include "platform/osc/OSCNode.h"

namespace oscnodes {
inline constexpr int kMaxDescriptionDepth = 128;

// With recursive, CONTENTS holds the children's recursive objects; without, no CONTENTS.
// Null for no node.
Value createJSONObjectForOSCQueryRecursively(const Ref<OSCNode>& node, bool recursive);
// The node's object plus CONTENTS with each child's object without contents.
Value createJSONObjectForOSCQuery(const Ref<OSCNode>& node);
// params: the requested attributes (a dictionary), or null for the whole subtree. Only the
// requested attributes the node has are answered; 404 only for no node.
Ref<KXOSCQueryReply> createReplyForOSCQuery(const Ref<OSCNode>& node, const Value& params);
// Child name to value: node type 2 its last value as a float, 5 its last string, 1, 3 and 4
// the child's own dictionary.
Value createValDict(const Ref<OSCNode>& node);
// Delegates that still exist.
long numberOfDelegates(const Ref<OSCNode>& node);
// The direct children with a live delegate somewhere in their subtree, in child order.
std::vector<Ref<OSCNode>> subNodesWithDescendantDelegates(const Ref<OSCNode>& node);
}  // namespace oscnodes
