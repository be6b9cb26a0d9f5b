#pragma once
// The pasteboard data of a remote value or node dragged out of the OSCQuery browser.
// A value drag carries {"snap": a value reference's snapshot, "serverName": the remote
// server's full name}; a node drag {"address": the node's full path, "serverName"}.
//
// Drags may come from any process, so the data is a property list and nothing else: it is
// decoded as one, and a drop reads only fields of the right kind.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

inline constexpr const char* kOSCSendDragValueType = "com.tallok.OSCSendDrag_Value";
inline constexpr const char* kOSCSendDragNodeType = "OSCSendDrag_Node";

namespace oscsenddrag {
struct ValueDrag {
    Value snap;  // a dictionary with "a" (string) and "i" (non-negative integer)
    std::string serverName;
};
struct NodeDrag {
    std::string address;
    std::string serverName;
};

// The dictionary a drop target receives.
Value valueDragDict(const Value& refSnap, const std::string& serverName);
Value nodeDragDict(const std::string& address, const std::string& serverName);
// The pasteboard data of a dictionary (a binary property list); empty when it cannot be stored.
Value::Data dataForDragDict(const Value& dict);
// The dictionary in pasteboard data; nullopt for anything that is not a property-list dictionary.
std::optional<Value> dragDictFromData(const Value::Data& data);

// The checked fields of a drag dictionary; nullopt when one is missing or of the wrong kind.
std::optional<ValueDrag> readValueDrag(const Value& dict);
std::optional<NodeDrag> readNodeDrag(const Value& dict);
}  // namespace oscsenddrag
