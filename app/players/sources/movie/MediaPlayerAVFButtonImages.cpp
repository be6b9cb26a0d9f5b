// The movie player's button images: the shared cache of tile dictionaries and handing them to
// the transport buttons.
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/uiobjects/button/ButtonUIObject.h"

namespace {
// Keeps one process-wide set of tile dictionaries, built from the resource names the first time it
// is needed, and hands its entries to the transport buttons. A slot is a name's position in
// buttonImageNames(), so that list and the image table below have to change together.
buttonimages::TileDictSet& cache() {
    const auto& names = MediaPlayerAVF::buttonImageNames();
    static auto* c = new buttonimages::TileDictSet(std::vector<std::string>(names.begin(), names.end()));
    return *c;  // process-wide, never torn down
}
}  // namespace

const std::array<const char*, MediaPlayerAVF::kButtonImageCount>& MediaPlayerAVF::buttonImageNames() {
    static const std::array<const char*, kButtonImageCount> names = {
        "FilePlayerButton-PlayDirection", "FilePlayerButton-PlayPause",     "FilePlayerButton-Back",
        "FilePlayerButton-Fwd",           "FilePlayerButton-Mute",          "FilePlayerButton-ResetInPoint",
        "FilePlayerButton-ResetOutPoint", "FilePlayerButton-SetInOutPoint", "FilePlayerButton-Quantize",
        "FilePlayerButton-QuantizeReset"};
    return names;
}

void MediaPlayerAVF::_loadButtonImageResources() { cache().load(); }

Ref<ButtonImageTileDict> MediaPlayerAVF::buttonImageTileDict(size_t slot) { return cache().dict(slot); }

void MediaPlayerAVF::reloadAVFButtonImagesNotification() {
    // As long as the first image cannot be loaded, each call loads the whole set again and then
    // stops at the next line, even if other slots were filled.
    if (!buttonImageTileDict(0)) _loadButtonImageResources();
    if (!buttonImageTileDict(0)) return;
    // The image table: which buttons show which slot.
    const std::pair<const Ref<ButtonUIObject>*, size_t> table[] = {
        {&reverseButton_, 0},  {&playPauseButton_, 1},
        {&jumpBackButton_, 2}, {&jumpFwdButton_, 3},
        {&muteButton_, 4},     {&resetInBtn_, 5},
        {&resetOutBtn_, 6},    {&setInBtn_, 7},
        {&setOutBtn_, 7},      {&quantizedPlaybackButton_, 8},
        {&clockSyncButton_, 9}};
    // Slot 7 serves both the in and the out button, so these two share one dictionary.
    for (const auto& [button, slot] : table) {
        const Ref<ButtonImageTileDict> dict = buttonImageTileDict(slot);
        // A missing image leaves its buttons without tiles.
        if (*button && dict) (*button)->useThisImageTileDict(dict, buttonimages::tileSizeOf(dict));
    }
}

// A path that objectAtKeyPath() does not know gives null, which the cast passes on to the caller.
Ref<ButtonUIObject> MediaPlayerAVF::transportButton(const std::string& keyPath) {
    return std::dynamic_pointer_cast<ButtonUIObject>(objectAtKeyPath(keyPath));
}
