#include "app/players/fileplayer/SourceKind.h"

#include <algorithm>

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/MediaPlayer.h"

namespace sourcekinds {

std::vector<Entry> all() {
    // The kinds register while the library loads, before anything asks: read the catalogue once,
    // not on every load of an item.
    static const std::vector<Entry> kinds = [] {
        std::vector<Entry> found;
        const ClassRegistry& registry = ClassRegistry::shared();
        for (std::string& name : registry.kindsOf(kBaseClass))
            if (auto traits = registry.detailOf<SourceKindTraits>(name)) found.push_back({std::move(name), traits});
        return found;
    }();
    return kinds;
}

Ref<MediaPlayer> make(const Entry& kind) { return ClassRegistry::shared().createAs<MediaPlayer>(kind.className); }

std::optional<SourceType> forItemType(int64_t itemType) {
    if (itemType == kxfiletype::Base) return SourceType::None;
    for (const Entry& kind : all()) {
        const std::vector<int64_t>& types = kind.traits->itemTypes;
        if (std::find(types.begin(), types.end(), itemType) != types.end()) return kind.traits->type;
    }
    return std::nullopt;
}

}  // namespace sourcekinds
