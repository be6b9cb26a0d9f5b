#pragma once
// What every asset library keeps: its assets and favourite lists (read/write-locked arrays), the
// library file in the user folder that holds the user's settings and favourites, and the lookups
// over the assets. The library class names itself in the file's log lines.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/assets/AssetLibraryFile.h"
#include "app/foundation/containers/NamedMutLockArray.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

template <class A>
class AssetLibrary : public Object {
public:
    using Assets = MutLockArray<A>;
    using Favorite = NamedMutLockArray<A>;

    // Writes the library file atomically; false (logged) when it cannot be written.
    bool saveLib() { return asset_library_file::write(libraryPath_, createLibrarySnapshot(), saveMethod_.c_str()); }
    virtual Value createLibrarySnapshot() const { return asset_library_file::snapshot(*rawAssets_, *favorites_); }
    const std::string& libraryPath() const { return libraryPath_; }

    Ref<A> assetWithName(const std::string& name) const {
        return findAsset([&](const A& a) { return a.name() == name; });
    }
    Ref<A> assetWithType(int64_t type, const std::string& name) const {
        return findAsset([&](const A& a) { return a.type() == type && a.name() == name; });
    }
    Ref<A> assetWithID(uint64_t id) const {
        return findAsset([&](const A& a) { return a.uniqueID() == id; });
    }
    bool assetNameInUse(const std::string& name) const { return assetWithName(name) != nullptr; }
    Ref<Favorite> favoriteNamed(const std::string& name) const {
        return asset_library_file::favoriteNamed(*favorites_, name);
    }

    const Ref<Assets>& rawAssets() const { return rawAssets_; }
    const Ref<MutLockArray<Favorite>>& favorites() const { return favorites_; }

protected:
    AssetLibrary(std::string path, const std::string& className)
        : libraryPath_(std::move(path)),
          loadMethod_("-[" + className + " loadLib]"),
          saveMethod_("-[" + className + " saveLib]") {}

    // The library file's dictionary; nothing for a missing file or one set aside (logged).
    std::optional<Value> readLib() const { return asset_library_file::read(libraryPath_, loadMethod_.c_str()); }
    Ref<A> findAsset(const std::function<bool(const A&)>& match) const {
        return asset_library_file::find(*rawAssets_, match);
    }
    // Applies a library's "favorites" (see asset_library_file::mergeFavorites).
    void mergeFavorites(const Value& library, bool replaceMembers) {
        asset_library_file::mergeFavorites<A>(
            library, *favorites_, [this](const std::string& name) { return assetWithName(name); }, replaceMembers);
    }
    // Sorts the assets and the favourites by name.
    void sortLists() {
        rawAssets_->lockSortUsingComparator([](const Ref<A>& a, const Ref<A>& b) { return a->nameCompare(*b); });
        asset_library_file::sortFavorites(*favorites_);
    }

    const std::string libraryPath_;
    Ref<Assets> rawAssets_ = Assets::make();
    Ref<MutLockArray<Favorite>> favorites_ = MutLockArray<Favorite>::make();

private:
    const std::string loadMethod_, saveMethod_;
};
