/*
 * Packs a dragged value or node into a dictionary and then into bytes, and unpacks it for a drop.
 * The drop side runs in two steps: dragDictFromData decodes the bytes, then readValueDrag or
 * readNodeDrag checks the fields.
 */
#include "app/control/mirror/OSCSendDrag.h"

#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "platform/foundation/PropertyList.h"

namespace oscsenddrag {

Value valueDragDict(const Value& refSnap, const std::string& serverName) {
    return Value::dictionary({{"snap", refSnap}, {"serverName", serverName}});
}

Value nodeDragDict(const std::string& address, const std::string& serverName) {
    return Value::dictionary({{"address", address}, {"serverName", serverName}});
}

Value::Data dataForDragDict(const Value& dict) {
    // Empty data stands for failure here, and dragDictFromData turns it into nullopt.
    if (!dict.isDictionary()) return {};
    auto data = plist::serialize(dict, plist::Format::Binary);
    return data ? *data : Value::Data();
}

std::optional<Value> dragDictFromData(const Value::Data& data) {
    if (data.empty()) return std::nullopt;
    auto value = plist::parse(data);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

std::optional<ValueDrag> readValueDrag(const Value& dict) {
    const Value& name = dict["serverName"];
    const Value& snap = dict["snap"];
    if (!name.isString() || !snap.isDictionary()) return std::nullopt;
    // The reference is built only to test the snapshot and is then discarded; the drag carries the
    // dictionary itself. An "i" of -1 or a non-integer "c" ends here.
    if (!J5OSCNodeValueRef::createWithSnapshot(snap)) return std::nullopt;
    return ValueDrag{snap, name.asString()};
}

std::optional<NodeDrag> readNodeDrag(const Value& dict) {
    const Value& name = dict["serverName"];
    const Value& address = dict["address"];
    if (!name.isString() || !address.isString()) return std::nullopt;
    return NodeDrag{address.asString(), name.asString()};
}

}  // namespace oscsenddrag
