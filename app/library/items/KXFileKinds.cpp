/*
 * Builds what a kind hands to the registry: the record itself, the predicate text that selects its
 * items, and a class entry for kinds without a class.
 */
#include "app/library/items/KXFileKinds.h"

namespace kxkinds {

ClassRegistry::Kind entry(KXFileClass cls, int32_t rank, std::string kindPredicate) {
    cls.kindPredicate = std::move(kindPredicate);
    // Copied out first, so the record's number does not rest on a cls that has been moved from.
    int64_t type = cls.type;
    return ClassRegistry::Kind{type, rank, std::move(cls)};
}

std::string anyOf(const char* key, std::initializer_list<const char*> values) {
    std::string out;
    for (const char* v : values) {
        if (!out.empty()) out += " OR ";
        out += std::string("(") + key + " IN[cd] '" + v + "')";
    }
    return out;
}

KXFileClass stub(const char* className, const char* kind, int64_t type, bool typeChecked) {
    KXFileClass c;
    c.className = className;
    c.kind = kind;
    c.type = type;
    c.allowTypeCheck = typeChecked;
    // The creators below run after this call has returned, so they keep their own copy of the
    // name.
    std::string name = className;
    c.canInitWithPath = [](const std::string&) { return false; };
    c.canInitWithMetadataItem = [](const KXMetadataItem&) { return false; };
    c.createWithPath = [name](const std::string& path) { return KXFile::createStubWithPath(name, path); };
    c.createWithMetadataItem = [name](const Ref<KXMetadataItem>& item) {
        return item ? KXFile::createStubWithPath(name, item->path()) : nullptr;
    };
    return c;
}

}  // namespace kxkinds
