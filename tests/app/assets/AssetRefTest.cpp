// The order of asset lists: by name (case-insensitive, nameless first) and by type, then name
// (nameless last within a type, where it once came first as in the name order).

#include <gtest/gtest.h>

#include "app/assets/AssetRef.h"

namespace {
Ref<AssetRef> asset(int64_t type, const char* name) {
    Ref<AssetRef> a = AssetRef::createWithType(type);
    if (name) a->setName(std::string(name));
    return a;
}
int sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

TEST(AssetRefOrder, ByNameAndByTypeThenName) {
    const struct {
        int64_t typeA;
        const char* nameA;
        int64_t typeB;
        const char* nameB;
        int byName, byTypeAndName;
    } cases[] = {
        {2, "blur", 2, "Blur", 0, 0},    {2, "Add", 2, "blur", -1, -1}, {13, "Add", 2, "Blur", -1, 1},
        {2, nullptr, 2, "Add", -1, 1},   {2, "Add", 2, nullptr, 1, -1}, {2, nullptr, 2, nullptr, 0, 0},
        {2, nullptr, 13, "Add", -1, -1},
    };
    for (const auto& c : cases) {
        const Ref<AssetRef> a = asset(c.typeA, c.nameA), b = asset(c.typeB, c.nameB);
        const std::string what = std::string(c.nameA ? c.nameA : "(none)") + " / " + (c.nameB ? c.nameB : "(none)");
        EXPECT_EQ(sign(a->nameCompare(*b)), c.byName) << what;
        EXPECT_EQ(sign(a->typeAndNameCompare(*b)), c.byTypeAndName) << what;
    }
}
