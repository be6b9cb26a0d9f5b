#include "app/control/mirror/J5OSCAddressSpace.h"

#include "app/control/oscquery/KXOSCQueryProtocol.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCPath.h"

Ref<J5OSCAddressSpace> J5OSCAddressSpace::make() { return makeObject<J5OSCAddressSpace>(); }

void J5OSCAddressSpace::prepareToBeDeleted() {
    if (objectDeleted()) return;
    OSCAddressSpace::prepareToBeDeleted();
    nodeValue_.clear();
}

Ref<OSCNode> J5OSCAddressSpace::makeNodeWithName(const std::string& name) { return J5OSCNode::createWithName(name); }

void J5OSCAddressSpace::populateNodeValueWithTypeString(const std::optional<std::string>& typeString,
                                                        const Value& jsonVal, const Value& jsonRange) {
    nodeValue_.populate(typeString, jsonVal, jsonRange, fullName());
}

Ref<OSCNode> J5OSCAddressSpace::findLocalNodeNamed(const std::string& name, bool createIfMissing) {
    return mirror::findOrCreateChild(selfRef<OSCNode>(), name, createIfMissing, false);
}

Ref<OSCNode> J5OSCAddressSpace::findNodeForAddressArray(const std::vector<std::string_view>& components,
                                                        bool createIfMissing) {
    return mirror::resolvePath(selfRef<OSCNode>(), components, createIfMissing,
                               "-[J5OSCAddressSpace findNodeForAddressArray:createIfMissing:]");
}

size_t J5OSCAddressSpace::populateWithOSCQueryJSON(const Value& description) {
    struct Pending {
        const Value* object;
        size_t depth;
    };
    std::vector<Pending> pending{{&description, 0}};
    size_t filled = 0;
    bool tooDeep = false;
    while (!pending.empty()) {
        Pending item = pending.back();
        pending.pop_back();
        const Value& obj = *item.object;
        if (!obj.isDictionary()) continue;
        const Value& path = obj[kKXOSCQ_ReqAttr_Path];
        Ref<OSCNode> node;
        if (path.isString() && path.asString() == "/") {
            node = selfRef<OSCNode>();
        } else if (path.isString() && osc::isValidAddress(path.asString()) && !osc::hasWildcards(path.asString()) &&
                   osc::pathComponents(path.asString()).size() <= kMaxMirrorDepth) {
            node = findNodeForAddress(path.asString(), true);
        } else {
            KXLog("\t\terr: %s, unusable FULL_PATH %s", "-[J5OSCAddressSpace populateWithOSCQueryJSON:]",
                  path.debugString().c_str());
        }
        if (node) {
            const Value& desc = obj[kKXOSCQ_ReqAttr_Desc];
            const Value& type = obj[kKXOSCQ_ReqAttr_Type];
            if (desc.isString()) node->setOSCDescription(desc.asString());
            if (type.isString()) node->setTypeTagString(type.asString());
            if (obj.has(kKXOSCQ_OptAttr_Tags)) node->setTags(obj[kKXOSCQ_OptAttr_Tags]);
            if (obj.has(kKXOSCQ_OptAttr_Ext_Type)) node->setExtendedType(obj[kKXOSCQ_OptAttr_Ext_Type]);
            auto typeString = type.isString() ? std::optional<std::string>(type.asString()) : std::nullopt;
            const Value& val = obj[kKXOSCQ_OptAttr_Value];
            const Value& range = obj[kKXOSCQ_OptAttr_Range];
            if (auto mirrorNode = std::dynamic_pointer_cast<J5OSCNode>(node)) {
                mirrorNode->populateNodeValueWithTypeString(typeString, val, range);
            } else if (node.get() == this) {
                populateNodeValueWithTypeString(typeString, val, range);
            }
            ++filled;
        }
        const Value& contents = obj[kKXOSCQ_ReqAttr_Contents];
        if (!contents.isDictionary()) continue;
        if (item.depth + 1 > kMaxMirrorDepth) {
            tooDeep = true;
            continue;
        }
        // Reverse order so children are filled in key order.
        const auto& dict = contents.asDictionary();
        for (auto it = dict.rbegin(); it != dict.rend(); ++it) pending.push_back({&it->second, item.depth + 1});
    }
    if (tooDeep) {
        KXLog("\t\terr: %s, contents deeper than %zu levels were not mirrored",
              "-[J5OSCAddressSpace populateWithOSCQueryJSON:]", kMaxMirrorDepth);
    }
    return filled;
}
