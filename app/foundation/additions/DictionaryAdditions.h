#pragma once
// Operations on property-list dictionaries: nested merges, guarded setters and a source-text
// dump. Stateless; safe on any thread. A null Value stands for "nothing". The deep copy and
// the recursive removal of one type of value are in containers/CollectionAdditions.h.

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace dicts {

// A dictionary from object, key, object, key, ...; a null object ends the list, a key that
// is not a string skips its pair. nullopt (not an empty dictionary) when the first object
// is null.
std::optional<Value> dictionaryWithObjectsAndKeys(std::initializer_list<Value> objectsAndKeys);

// Merges dict into receiver: a key the receiver lacks is stored; a dictionary meeting a
// dictionary is merged level by level; anything else replaces the receiver's value.
// Nothing happens unless both are dictionaries (a null receiver becomes one).
void recursivelyAddThisDict(Value& receiver, const Value& dict);

// Sets receiver[key] = object only when the object is not null and the key is a string.
void safeSetObject(Value& receiver, const Value& object, const Value& key);
// Sets each object for the key at the same position; nothing unless both are non-empty
// arrays of one length (pairs whose key is not a string are skipped).
void addObjects(Value& receiver, const Value& objects, const Value& keys);

// Source text that rebuilds the dictionary, for a developer's use: numbers and nested
// dictionaries are written, other values are logged and left out.
std::string contentsAsSourceStringWithTabDepth(const Value& dict, int depth);

}  // namespace dicts
