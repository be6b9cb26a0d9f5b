/*
 * Helpers for array and dictionary values: recursive removal by type, adding without duplicates
 * and reading a colour. The removal functions check the outer container's kind and share one
 * recursive worker.
 */
#include "app/foundation/containers/CollectionAdditions.h"

namespace {
// A matching member goes with all its contents, and other members are searched in turn. Removing
// strings from [1, "a", [2, "b"]] leaves [1, [2]]; containers emptied this way stay.
void removeOfType(Value& container, Value::Type type) {
    if (Value::Array* array = container.arrayPtr()) {
        std::vector<Value> kept;
        kept.reserve(array->size());
        for (Value& member : *array) {
            if (member.type() == type) continue;
            removeOfType(member, type);
            kept.push_back(std::move(member));
        }
        *array = std::move(kept);
    } else if (Value::Dictionary* dict = container.dictionaryPtr()) {
        for (auto it = dict->begin(); it != dict->end();) {
            if (it->second.type() == type) {
                // Erasing invalidates the iterator, so the loop continues from the one returned.
                it = dict->erase(it);
            } else {
                removeOfType(it->second, type);
                ++it;
            }
        }
    }
}
}  // namespace

namespace arrays {

Value deepMutableCopy(const Value& array) { return array; }

// Returns true only if dict was added. A null array is accepted as an empty one; any other
// non-array is refused.
bool addDictIfNotEqualToContents(Value& array, const Value& dict) {
    if (dict.isNull()) return false;
    if (!array.isArray() && !array.isNull()) return false;
    if (array.isArray())
        for (const Value& member : array.asArray())
            if (member == dict) return false;
    array.push_back(dict);
    return true;
}

void recursivelyRemoveObjectsOfClass(Value& array, Value::Type type) {
    if (array.isArray()) removeOfType(array, type);
}

// Three components get alpha 1, a fourth replaces it, and further ones are ignored. Values are not
// clamped.
std::optional<ui::Color> rgbaColorFromContents(const Value& array) {
    if (!array.isArray() || array.size() < 3) return std::nullopt;
    double alpha = array.size() > 3 ? array.at(3).toDouble() : 1.0;
    return ui::Color{array.at(0).toDouble(), array.at(1).toDouble(), array.at(2).toDouble(), alpha};
}

}  // namespace arrays

namespace dicts {

Value deepMutableCopy(const Value& dict) { return dict; }

void recursivelyRemoveObjectsOfClass(Value& dict, Value::Type type) {
    if (dict.isDictionary()) removeOfType(dict, type);
}

}  // namespace dicts
