#include "app/assets/AssetRefCompMode.h"

Ref<AssetRefCompMode> AssetRefCompMode::createWithType(int64_t type) { return makeObject<AssetRefCompMode>(type); }

Ref<AssetRefCompMode> AssetRefCompMode::copy() const {
    Ref<AssetRefCompMode> copy = createWithType(type());
    copy->loadSnapshot(createSnapshot());
    copy->setUniqueID(uniqueID());
    return copy;
}

std::string AssetRefCompMode::description() const {
    return "<AssetRefCompMode:" + std::to_string(type()) + ":" + name().value_or("(null)") + ">";
}
