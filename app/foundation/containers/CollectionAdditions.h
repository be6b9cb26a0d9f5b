#pragma once
// Operations on arrays and dictionaries shared by registries, chains and window lists:
// identity search and removal, set operations by identity and by equality, deep copies of
// nested property lists, recursive removal of one type of value, and a colour from numbers.
// They take no locks: callers that share a container hold its lock around them.

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"

namespace arrays {

// Index of the first member that is the very same object; kNotFound for none or nullptr.
template <class T>
long indexOfIdenticalPtr(const std::vector<Ref<T>>& array, const void* ptr) {
    if (!ptr) return kNotFound;
    for (size_t i = 0; i < array.size(); ++i)
        if (static_cast<const void*>(array[i].get()) == ptr) return long(i);
    return kNotFound;
}
template <class T, class U>
long indexOfIdenticalPtr(const std::vector<Ref<T>>& array, const Ref<U>& ptr) {
    return indexOfIdenticalPtr(array, static_cast<const void*>(ptr.get()));
}

template <class T, class P>
bool containsIdenticalPtr(const std::vector<Ref<T>>& array, const P& ptr) {
    return indexOfIdenticalPtr(array, ptr) != kNotFound;
}

// Removes the first member identical to ptr; true when one was removed.
template <class T, class P>
bool removeIdenticalPtr(std::vector<Ref<T>>& array, const P& ptr) {
    long index = indexOfIdenticalPtr(array, ptr);
    if (index == kNotFound) return false;
    array.erase(array.begin() + index);
    return true;
}

// A copy in which every nested container is a copy too (Values copy deeply already).
Value deepMutableCopy(const Value& array);

// Appends dict unless a member already equals it; a null dict does nothing. True when added.
bool addDictIfNotEqualToContents(Value& array, const Value& dict);

// Removes every member of the type; nested arrays and dictionaries of another type lose
// theirs first.
void recursivelyRemoveObjectsOfClass(Value& array, Value::Type type);

// Members of a that equal a member of b, in a's order, each equal value at most once.
template <class T, class Eq = std::equal_to<T>>
std::vector<T> itemsCommonToArrayA(const std::vector<T>& a, const std::vector<T>& b, Eq eq = Eq()) {
    std::vector<T> rest = b;
    std::vector<T> out;
    for (const T& m : a) {
        auto same = [&](const T& x) { return eq(x, m); };
        if (std::find_if(rest.begin(), rest.end(), same) == rest.end()) continue;
        out.push_back(m);
        rest.erase(std::remove_if(rest.begin(), rest.end(), same), rest.end());
    }
    return out;
}

// Members of a that b does not contain (by equality), in order, duplicates kept.
template <class T, class Eq = std::equal_to<T>>
std::vector<T> itemsExclusiveTo(const std::vector<T>& a, const std::vector<T>& b, Eq eq = Eq()) {
    std::vector<T> out;
    for (const T& m : a)
        if (std::none_of(b.begin(), b.end(), [&](const T& x) { return eq(x, m); })) out.push_back(m);
    return out;
}

// As itemsCommonToArrayA by identity; each member of b pairs with one member of a only.
template <class T>
std::vector<Ref<T>> identicalPtrsCommonToArrayA(const std::vector<Ref<T>>& a, const std::vector<Ref<T>>& b) {
    std::vector<Ref<T>> rest = b;
    std::vector<Ref<T>> out;
    for (const auto& m : a)
        if (m && removeIdenticalPtr(rest, m)) out.push_back(m);
    return out;
}

template <class T>
std::vector<Ref<T>> identicalPtrsExclusiveTo(const std::vector<Ref<T>>& a, const std::vector<Ref<T>>& b) {
    std::vector<Ref<T>> out;
    for (const auto& m : a)
        if (!containsIdenticalPtr(b, m)) out.push_back(m);
    return out;
}

// Splits a and b by equality, appending to the outputs (multiset semantics: each member of
// a consumes at most one equal member of b; common holds a's members). Nothing unless all
// outputs are given and at least one of a and b is.
template <class T, class Eq = std::equal_to<T>>
void givenArrayA(const std::vector<T>* a, const std::vector<T>* b, std::vector<T>* exclusiveToA,
                 std::vector<T>* exclusiveToB, std::vector<T>* common, Eq eq = Eq()) {
    if (!exclusiveToA || !exclusiveToB || !common || (!a && !b)) return;
    if (!a) {
        exclusiveToB->insert(exclusiveToB->end(), b->begin(), b->end());
        return;
    }
    if (!b) {
        exclusiveToA->insert(exclusiveToA->end(), a->begin(), a->end());
        return;
    }
    exclusiveToB->insert(exclusiveToB->end(), b->begin(), b->end());
    for (const T& m : std::vector<T>(*a)) {
        auto it = std::find_if(exclusiveToB->begin(), exclusiveToB->end(), [&](const T& x) { return eq(x, m); });
        if (it == exclusiveToB->end()) {
            exclusiveToA->push_back(m);
        } else {
            common->push_back(m);
            exclusiveToB->erase(it);
        }
    }
}

// Red, green, blue from members 0..2 and alpha from member 3 (else 1.0); nullopt for fewer
// than three members. Values are not clamped.
std::optional<ui::Color> rgbaColorFromContents(const Value& array);

}  // namespace arrays

namespace dicts {

// A copy in which every nested container is a copy too (Values copy deeply already).
Value deepMutableCopy(const Value& dict);

// Removes every entry whose value is of the type; nested arrays and dictionaries of another
// type lose theirs first.
void recursivelyRemoveObjectsOfClass(Value& dict, Value::Type type);

}  // namespace dicts
