#pragma once
// How a library item kind joins the one catalogue of kinds (ClassRegistry, below "KXFile"):
// each kind registers its class entry in its own source file, stored as its type number, at a
// rank. The ranks give the registry order, which decides which kind wins a path: lower wins
// first. Today's kinds take ranks 10, 20, ... 430 in that order (a library test pins it); a new
// kind takes a free rank between the kinds it must follow and precede.
//
//   JEXO_REGISTER_KIND(KXFolder, "KXFile", nullptr,
//                      (kxkinds::entry(KXFolder::fileClass(), 10, kxkinds::anyOf("kMDItemContentType", {...}))))

#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/library/items/KXFile.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/metadata/KXMetadataItem.h"

namespace kxkinds {
// What a kind registers: its class entry (with the kind predicate, "FALSEPREDICATE" for none),
// stored as the entry's type number, at rank.
ClassRegistry::Kind entry(KXFileClass cls, int32_t rank, std::string kindPredicate = "FALSEPREDICATE");
// "(key IN[cd] 'a') OR (key IN[cd] 'b') ...": items whose attribute key holds one of values.
std::string anyOf(const char* key, std::initializer_list<const char*> values);
// The class entry of a kind that has no class of its own yet: never picked for a path or a
// metadata item, made by type as a base item with the kind's type number.
KXFileClass stub(const char* className, const char* kind, int64_t type, bool typeChecked);
}  // namespace kxkinds

// The class entry of a live-source kind made by T::createWithPath: the registry never picks
// it for a path or a metadata item by itself (callers set canInitWithPath where it answers).
template <class T>
KXFileClass liveSourceClass(const char* className, const char* kind, int64_t type) {
    KXFileClass c;
    c.className = className;
    c.kind = kind;
    c.type = type;
    c.allowTypeCheck = false;
    c.canInitWithPath = [](const std::string&) { return false; };
    c.canInitWithMetadataItem = [](const KXMetadataItem&) { return false; };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return T::createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? T::createWithPath(item->path()) : nullptr;
    };
    return c;
}
