/*
 * Builds, merges and prints Value dictionaries. The functions that change a receiver test the
 * types first and return silently on a mismatch, so the caller sees no error and the receiver
 * stays as it was. A null receiver passes those tests. Nested dictionaries are handled by
 * recursion, both in the merge and in the source dump.
 */
#include "app/foundation/additions/DictionaryAdditions.h"

#include <cstdio>
#include <iterator>

#include "platform/foundation/Log.h"

namespace dicts {

std::optional<Value> dictionaryWithObjectsAndKeys(std::initializer_list<Value> objectsAndKeys) {
    if (objectsAndKeys.size() == 0 || objectsAndKeys.begin()->isNull()) return std::nullopt;
    Value out = Value::dictionary();
    // Both the object and its key must exist before a step of two, so a trailing object without a
    // key is dropped: (a, "x", b) stores only x.
    for (auto it = objectsAndKeys.begin(); it != objectsAndKeys.end() && std::next(it) != objectsAndKeys.end();
         it += 2) {
        if (it->isNull()) break;
        const Value& key = *std::next(it);
        if (key.isString()) out.set(key.asString(), *it);
    }
    return out;
}

void recursivelyAddThisDict(Value& receiver, const Value& dict) {
    if (!dict.isDictionary()) return;
    if (receiver.isNull()) receiver = Value::dictionary();
    Value::Dictionary* mine = receiver.dictionaryPtr();
    if (!mine) return;
    // Merging {p: {x: 1}} with {p: {y: 2}, q: 3} gives {p: {x: 1, y: 2}, q: 3}; the inner call
    // works on the receiver's own nested dictionary, in place.
    for (const auto& [key, value] : dict.asDictionary()) {
        auto it = mine->find(key);
        if (it != mine->end() && value.isDictionary() && it->second.isDictionary())
            recursivelyAddThisDict(it->second, value);
        else
            (*mine)[key] = value;
    }
}

void safeSetObject(Value& receiver, const Value& object, const Value& key) {
    if (object.isNull() || !key.isString()) return;
    if (!receiver.isDictionary() && !receiver.isNull()) return;
    receiver.set(key.asString(), object);
}

void addObjects(Value& receiver, const Value& objects, const Value& keys) {
    // The lengths are compared before the first write, so unequal arrays never leave a partly
    // filled receiver.
    if (!objects.isArray() || !keys.isArray() || objects.empty() || objects.size() != keys.size()) return;
    if (!receiver.isDictionary() && !receiver.isNull()) return;
    for (size_t i = 0; i < objects.size(); ++i)
        if (keys.at(i).isString()) receiver.set(keys.at(i).asString(), objects.at(i));
}

std::string contentsAsSourceStringWithTabDepth(const Value& dict, int depth) {
    // Depth 0 indents by one tab, and a negative depth counts as 0, which keeps the conversion to
    // size_t from wrapping to a huge length.
    const std::string tabs(size_t(depth < 0 ? 0 : depth) + 1, '\t');
    std::string out = "[[[NSDictionary dictionaryWithObjectsAndKeys:\n";
    char buf[64];
    for (const auto& [key, value] : dict.asDictionary()) {
        out += tabs;
        if (value.isNumber()) {
            std::snprintf(buf, sizeof buf, "[NSNumber numberWithFloat:%f], ", value.toDouble());
            out += buf;
        } else if (value.isDictionary()) {
            out += contentsAsSourceStringWithTabDepth(value, depth + 1) + ", ";
        } else {
            KXLog("\t\tERR: attempting to convert an unknown object class to a string: %s",
                  Value::typeName(value.type()));
        }
        out += "@\"" + key + "\",\n";
    }
    out += tabs + "nil] mutableCopy]";
    return out;
}

}  // namespace dicts
