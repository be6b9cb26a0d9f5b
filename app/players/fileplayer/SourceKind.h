#pragma once
// The source kinds a file player switches between. Each kind registers itself in its own source
// file (JEXO_REGISTER_SOURCE_KIND) as a class below "MediaPlayer", stored as its SourceType
// number, ranked by it, with the traits below; the player makes one source of each kind and asks
// the catalogue which kind plays an item. No file here names a kind's class.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/players/fileplayer/SourceType.h"
#include "platform/foundation/ClassRegistry.h"

class MediaPlayer;

// What a source kind tells the file player.
struct SourceKindTraits {
    SourceType type = SourceType::None;
    std::vector<int64_t> itemTypes;  // the library item types (kxfiletype) it plays
    bool throttled = true;           // frames come at the player's render rate
    bool listsPlayerSize = true;     // renders at the player's size, listed as an attribute
    bool listsPlayerFPS = true;      // the player's render rate is listed as an attribute
};

namespace sourcekinds {

inline constexpr const char* kBaseClass = "MediaPlayer";

struct Entry {
    std::string className;
    std::shared_ptr<const SourceKindTraits> traits;
};

// The registered kinds, by SourceType.
std::vector<Entry> all();
// A new source of a registered kind.
Ref<MediaPlayer> make(const Entry& kind);
// The kind that plays library items of this type: None for the base type, nullopt for a type
// no kind plays (the player keeps its current source).
std::optional<SourceType> forItemType(int64_t itemType);

}  // namespace sourcekinds

// Registers a source kind in its own source file:
//   JEXO_REGISTER_SOURCE_KIND(MediaPlayerIMG, (SourceKindTraits{SourceType::Image, {kxfiletype::Image}}))
#define JEXO_REGISTER_SOURCE_KIND(Class, traits)                                   \
    JEXO_REGISTER_KIND(                                                            \
        Class, sourcekinds::kBaseClass, [] { return Ref<Object>(Class::make()); }, \
        (ClassRegistry::Kind{int64_t(traits.type), int32_t(traits.type), std::any(traits)}))
