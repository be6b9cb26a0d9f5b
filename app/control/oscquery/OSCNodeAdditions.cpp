/*
 * Describes OSC nodes as JSON for OSCQuery replies, as nested dictionaries of current values, and
 * by where their delegates are. A query goes through createReplyForOSCQuery, which picks a full or
 * one-level description and filters it by the requested keys; both come from describe. Walks into
 * JSON stop at kMaxDescriptionDepth.
 */
#include "app/control/oscquery/OSCNodeAdditions.h"

#include "app/control/oscquery/KXOSCQueryProtocol.h"

namespace oscnodes {
namespace {

// VALUE from the last message; null when there is none to write.
Value valueAttribute(const OSCNode& node, const std::string& typeTags) {
    auto msg = node.lastReceivedMessage();
    if (!msg) {
        // The F and T type tags are themselves the value, so these nodes have one before any
        // message arrives.
        if (typeTags == "F") return Value::array({false});
        if (typeTags == "T") return Value::array({true});
        return Value();
    }
    const auto& values = msg->valueArray();
    if (values.empty()) return Value();
    if (values.size() == 1) {
        Value v = values.front().jsonValue();
        // A lone value without a JSON form means no VALUE at all. In a longer message such values
        // are left out and the rest move up.
        return v.isNull() ? Value() : Value::array({v});
    }
    Value::Array out;
    for (const auto& value : values) {
        if (Value v = value.jsonValue(); !v.isNull()) out.push_back(std::move(v));
    }
    return Value(std::move(out));
}

// ACCESS: the node's own when set; else a node of a type is read (VALUE) and written (a
// message), a container neither.
int32_t accessAttribute(const OSCNode& node, const std::string& typeTags) {
    // Anything outside 0..3 counts as not set. Bit 1 is reading and bit 2 writing, hence 3 for
    // both.
    if (const int32_t access = node.access(); access >= 0 && access <= 3) return access;
    return typeTags.empty() ? 0 : 3;
}

void setIfPresent(Value& obj, const char* key, Value v) {
    if (!v.isNull()) obj.set(key, std::move(v));
}

// depth < 0: no contents; 0: one level of contents without theirs; otherwise levels to go.
Value describe(const Ref<OSCNode>& node, bool recursive, bool oneLevel, int depth) {
    Value obj = Value::dictionary({{kKXOSCQ_ReqAttr_Path, node->fullName()}});
    std::string description = node->oscDescription();
    std::string typeTags = node->typeTagString();
    if (!description.empty()) obj.set(kKXOSCQ_ReqAttr_Desc, description);
    setIfPresent(obj, kKXOSCQ_OptAttr_Tags, node->tags());
    if (!typeTags.empty()) obj.set(kKXOSCQ_ReqAttr_Type, typeTags);
    setIfPresent(obj, kKXOSCQ_OptAttr_Ext_Type, node->extendedType());
    setIfPresent(obj, kKXOSCQ_OptAttr_Value, valueAttribute(*node, typeTags));
    obj.set(kKXOSCQ_OptAttr_Access, Value(int64_t(accessAttribute(*node, typeTags))));
    setIfPresent(obj, kKXOSCQ_OptAttr_Range, node->range());
    setIfPresent(obj, kKXOSCQ_OptAttr_Clipmode, node->clipmode());
    setIfPresent(obj, kKXOSCQ_OptAttr_Unit, node->units());
    // depth starts at 0 and grows by one per level; the limit bounds the recursion on deep trees.
    if (!(recursive || oneLevel) || depth >= kMaxDescriptionDepth) return obj;
    Value::Dictionary contents;
    for (const auto& child : node->nodeContents()) {
        // oneLevel is passed as false, so in a one-level description the children have both flags
        // off and return without contents. Children of the same name share a key, and the last one
        // stays.
        contents[child->nodeName()] = describe(child, recursive, false, depth + 1);
    }
    if (!contents.empty()) obj.set(kKXOSCQ_ReqAttr_Contents, Value(std::move(contents)));
    return obj;
}

Value valDict(const Ref<OSCNode>& node, int depth) {
    Value::Dictionary out;
    if (depth >= kMaxDescriptionDepth) return Value(std::move(out));
    for (const auto& child : node->nodeContents()) {
        std::string name = child->nodeName();
        // The name is the key, so a nameless child has no place in the result.
        if (name.empty()) continue;
        switch (child->nodeType()) {
            case kOSCNodeTypeNumber: {
                auto last = child->lastReceivedValue();
                // A number that has received nothing reads as 0, whereas a string without a string
                // value gets no entry.
                out[name] = Value(last ? last->floatValue() : 0.0f);
                break;
            }
            case kOSCNodeTypeString:
                if (auto last = child->lastReceivedValue(); last && last->type() == OSCValueType::String)
                    out[name] = Value(last->stringValue());
                break;
            case kOSCNodeTypeUntyped:
            case kOSCNodeType2DPoint:
            // These kinds become nested dictionaries, so a point or colour appears as its
            // component nodes.
            case kOSCNodeTypeColor: out[name] = valDict(child, depth + 1); break;
            default: break;
        }
    }
    return Value(std::move(out));
}

}  // namespace

Value createJSONObjectForOSCQueryRecursively(const Ref<OSCNode>& node, bool recursive) {
    return node ? describe(node, recursive, false, 0) : Value();
}

Value createJSONObjectForOSCQuery(const Ref<OSCNode>& node) { return node ? describe(node, false, true, 0) : Value(); }

Ref<KXOSCQueryReply> createReplyForOSCQuery(const Ref<OSCNode>& node, const Value& params) {
    Value reply;
    // Without a dictionary of parameters the whole tree is returned.
    if (!params.isDictionary()) {
        reply = createJSONObjectForOSCQueryRecursively(node, true);
    } else if (node) {
        // The subtree is built only when CONTENTS is asked for; otherwise one level is enough for
        // the other keys.
        Value full = params.has(kKXOSCQ_ReqAttr_Contents) ? createJSONObjectForOSCQueryRecursively(node, true)
                                                          : createJSONObjectForOSCQuery(node);
        reply = Value(Value::Dictionary());
        for (const auto& key : params.keys()) {
            // Attributes the node lacks are skipped, so a known node can answer with an empty
            // object, which is not an error.
            if (full.has(key)) reply.set(key, full[key]);
        }
    }
    // Only a null node leaves the reply null, on either path above.
    if (reply.isNull()) return KXOSCQueryReply::initWithErrorCode(404);
    return KXOSCQueryReply::initWithJSONObject(reply);
}

Value createValDict(const Ref<OSCNode>& node) { return node ? valDict(node, 0) : Value(Value::Dictionary()); }

long numberOfDelegates(const Ref<OSCNode>& node) { return node ? static_cast<long>(node->delegateCount()) : 0; }

// Returns direct children only, in their own order, even if the delegate sits much deeper.
std::vector<Ref<OSCNode>> subNodesWithDescendantDelegates(const Ref<OSCNode>& node) {
    std::vector<Ref<OSCNode>> out;
    if (!node) return out;
    for (const auto& child : node->nodeContents()) {
        // A child counts when it, or any node below it, has a live delegate.
        std::vector<Ref<OSCNode>> pending{child};
        bool found = false;
        // An explicit stack replaces recursion, and the search of a child ends at the first
        // delegate found.
        while (!pending.empty() && !found) {
            auto n = std::move(pending.back());
            pending.pop_back();
            if (n->delegateCount() > 0) {
                found = true;
                break;
            }
            for (auto& c : n->nodeContents()) pending.push_back(std::move(c));
        }
        if (found) out.push_back(child);
    }
    return out;
}

}  // namespace oscnodes
