#include "app/assets/AssetRefCompMode.h"

#include "app/assets/AssetLibraryFile.h"

Ref<AssetRefCompMode> AssetRefCompMode::createWithType(int64_t type) { return makeObject<AssetRefCompMode>(type); }

Ref<AssetRefCompMode> AssetRefCompMode::copy() const { return asset_library_file::copyOf(*this); }

std::string AssetRefCompMode::description() const {
    return "<AssetRefCompMode:" + std::to_string(type()) + ":" + name().value_or("(null)") + ">";
}
