/*
 * Makes the local tree match a server's JSON description. An explicit stack is walked: the node at
 * an object's path is found or created, its attributes are overwritten, children that are no
 * longer listed are removed, and the listed ones are pushed for later. Node lookups go through the
 * mirror helpers shared with J5OSCNode, so what they create are mirror nodes. The root is filled
 * like the others but keeps its value store in its own slot.
 */
#include "app/control/mirror/J5OSCAddressSpace.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/control/oscquery/KXOSCQueryProtocol.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCPath.h"

Ref<J5OSCAddressSpace> J5OSCAddressSpace::make() { return makeObject<J5OSCAddressSpace>(); }

void J5OSCAddressSpace::prepareToBeDeleted() {
    // The guard makes a repeated call do nothing; the value store is dropped after the base class
    // has torn down.
    if (objectDeleted()) return;
    OSCAddressSpace::prepareToBeDeleted();
    nodeValue_.clear();
}

// Answers nullptr for an invalid name, as createWithName does.
Ref<OSCNode> J5OSCAddressSpace::makeNodeWithName(const std::string& name) { return J5OSCNode::createWithName(name); }

void J5OSCAddressSpace::populateNodeValueWithTypeString(const std::optional<std::string>& typeString,
                                                        const Value& jsonVal, const Value& jsonRange) {
    nodeValue_.populate(typeString, jsonVal, jsonRange, fullName());
}

Ref<OSCNode> J5OSCAddressSpace::findLocalNodeNamed(const std::string& name, bool createIfMissing) {
    // The final false says the child is the target itself and not a step on the way to one, so its
    // node type isn't set here.
    return mirror::findOrCreateChild(selfRef<OSCNode>(), name, createIfMissing, false);
}

Ref<OSCNode> J5OSCAddressSpace::findNodeForAddressArray(const std::vector<std::string_view>& components,
                                                        bool createIfMissing) {
    return mirror::resolvePath(selfRef<OSCNode>(), components, createIfMissing,
                               "-[J5OSCAddressSpace findNodeForAddressArray:createIfMissing:]");
}

namespace {
constexpr const char* kPopulateName = "-[J5OSCAddressSpace populateOSCNodeWithOSCQueryJSONObj:]";

bool usablePath(const std::string& path) {
    // Patterns are refused because a mirrored path must name one node. The length limit also
    // bounds how many missing parents one path can create.
    return osc::isValidAddress(path) && !osc::hasWildcards(path) &&
           osc::pathComponents(path).size() <= J5OSCAddressSpace::kMaxMirrorDepth;
}

std::string childPath(const std::string& parent, const std::string& key) {
    // The root's "/" is dropped first: "/" and "a" give "/a", while "/a" and "b" give "/a/b".
    return (parent == "/" ? std::string() : parent) + "/" + key;
}

// A child's FULL_PATH counts only when it is the parent's path and its key.
bool childPathMatches(const Value& child, const std::string& parent, const std::string& key) {
    const Value& path = child[kKXOSCQ_ReqAttr_Path];
    return path.isString() && path.asString() == childPath(parent, key);
}
}  // namespace

size_t J5OSCAddressSpace::populateWithOSCQueryJSON(const Value& description) {
    // The object pointers lead into the description passed in, which outlives the loop, so no JSON
    // is copied.
    struct Pending {
        const Value* object;
        std::string expectedPath;  // empty for the object given
        size_t depth;
    };
    // A stack instead of recursion, so the nesting of the remote's JSON doesn't use up the call
    // stack.
    std::vector<Pending> pending{{&description, {}, 0}};
    size_t filled = 0;
    bool tooDeep = false, tooMany = false;
    while (!pending.empty()) {
        Pending item = std::move(pending.back());
        pending.pop_back();
        const Value& obj = *item.object;
        if (!obj.isDictionary()) continue;
        const Value& pathValue = obj[kKXOSCQ_ReqAttr_Path];
        if (!pathValue.isString() || (!item.expectedPath.empty() && pathValue.asString() != item.expectedPath) ||
            (pathValue.asString() != "/" && !usablePath(pathValue.asString()))) {
            // Skipped with everything below it.
            KXLog("\t\terr: %s, unusable FULL_PATH %s", kPopulateName,
                  logging::capped(pathValue.debugString()).c_str());
            continue;
        }
        // Skipped objects don't count towards the limit. Objects still pending at the break are
        // not visited, so existing nodes for them keep their earlier contents.
        if (filled >= kMaxMirrorNodes) {
            tooMany = true;
            break;
        }
        const std::string& path = pathValue.asString();
        Ref<OSCNode> node = path == "/" ? selfRef<OSCNode>() : findNodeForAddress(path, true);
        if (!node) continue;
        const Value& desc = obj[kKXOSCQ_ReqAttr_Desc];
        const Value& type = obj[kKXOSCQ_ReqAttr_Type];
        const Value& access = obj[kKXOSCQ_OptAttr_Access];
        const Value& critical = obj[kKXOSCQ_OptAttr_Critical];
        auto arrayOrNull = [&](const char* key) {
            const Value& v = obj[key];
            return v.isArray() ? v : Value();
        };
        // Every attribute is written, so one the remote dropped is cleared.
        node->setOSCDescription(desc.isString() ? desc.asString() : std::string());
        node->setTypeTagString(type.isString() ? type.asString() : std::string());
        node->setNodeType(type.isString() ? kOSCNodeTypeNumber : kOSCNodeTypeUntyped);
        node->setTags(arrayOrNull(kKXOSCQ_OptAttr_Tags));
        node->setExtendedType(arrayOrNull(kKXOSCQ_OptAttr_Ext_Type));
        node->setClipmode(arrayOrNull(kKXOSCQ_OptAttr_Clipmode));
        node->setUnits(arrayOrNull(kKXOSCQ_OptAttr_Unit));
        // The finite test comes first because casting NaN to an integer is undefined. A 7 becomes
        // 3, -1 becomes 0, 1.9 becomes 1, and a missing or infinite value becomes 3.
        node->setAccess(access.isNumber() && std::isfinite(access.toDouble())
                            ? int32_t(std::clamp(access.toDouble(), 0.0, 3.0))
                            : 3);
        node->setCritical(critical.isNumber() || critical.isBool() ? critical.toDouble() != 0 : false);
        // Without a TYPE this is nullopt, which makes populate clear the store left from an
        // earlier fill.
        auto typeString = type.isString() ? std::optional<std::string>(type.asString()) : std::nullopt;
        const Value& val = obj[kKXOSCQ_OptAttr_Value];
        const Value& range = obj[kKXOSCQ_OptAttr_Range];
        // The root is an OSCAddressSpace and not a J5OSCNode, so the cast fails for it and the
        // second branch fills its own slot.
        if (auto mirrorNode = std::dynamic_pointer_cast<J5OSCNode>(node)) {
            mirrorNode->populateNodeValueWithTypeString(typeString, val, range);
        } else if (node.get() == this) {
            populateNodeValueWithTypeString(typeString, val, range);
        }
        ++filled;

        // Children the remote no longer lists go with their subtrees.
        const Value& contents = obj[kKXOSCQ_ReqAttr_Contents];
        // A child whose FULL_PATH doesn't match counts as unlisted, so an old node under that key
        // goes too. If CONTENTS is not a dictionary the set stays empty and the node loses its
        // children.
        std::set<std::string> listed;
        if (contents.isDictionary()) {
            for (const auto& [key, child] : contents.asDictionary())
                if (childPathMatches(child, path, key)) listed.insert(childPath(path, key));
        }
        for (const auto& child : node->nodeContents()) {
            const std::string name = child->fullName();
            if (!listed.count(name)) setNode(nullptr, name);
        }
        if (!contents.isDictionary()) continue;
        // The object passed in has depth 0, so objects down to depth 64 are filled. This test
        // follows the removal above, so a node at the limit still loses its unlisted children.
        if (item.depth + 1 > kMaxMirrorDepth) {
            tooDeep = true;
            continue;
        }
        // Reverse order so children are filled in key order.
        const auto& dict = contents.asDictionary();
        // With keys a, b and c the pushes run c, b, a, so a and its whole subtree are done before
        // b. When the node limit strikes, the earlier keys have been mirrored.
        for (auto it = dict.rbegin(); it != dict.rend(); ++it)
            pending.push_back({&it->second, childPath(path, it->first), item.depth + 1});
    }
    // Reported once after the walk, however many branches hit the limit.
    if (tooDeep)
        KXLog("\t\terr: %s, contents deeper than %zu levels were not mirrored", kPopulateName, kMaxMirrorDepth);
    if (tooMany) KXLog("\t\terr: %s, more than %zu nodes, the rest were not mirrored", kPopulateName, kMaxMirrorNodes);
    return filled;
}
