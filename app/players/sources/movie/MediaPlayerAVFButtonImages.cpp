// The movie player's button images: the shared cache of tile dictionaries and handing them to
// the transport buttons.
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/uiobjects/button/ButtonUIObject.h"

namespace {
struct ButtonImageCache {
    std::mutex lock;
    std::array<Ref<ButtonImageTileDict>, MediaPlayerAVF::kButtonImageCount> slots;
};

ButtonImageCache& cache() {
    static auto* c = new ButtonImageCache;  // process-wide, never torn down
    return *c;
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

void MediaPlayerAVF::_loadButtonImageResources() {
    ButtonImageCache& c = cache();
    std::lock_guard g(c.lock);
    c.slots.fill(nullptr);
    for (size_t i = 0; i < kButtonImageCount; ++i)
        if (Ref<ui::Image> image = buttonimages::readImageResource(buttonImageNames()[i]))
            c.slots[i] = ButtonUIObject::_allocColorDictForImage(image);
}

Ref<ButtonImageTileDict> MediaPlayerAVF::buttonImageTileDict(size_t slot) {
    ButtonImageCache& c = cache();
    std::lock_guard g(c.lock);
    return slot < kButtonImageCount ? c.slots[slot] : nullptr;
}

void MediaPlayerAVF::reloadAVFButtonImagesNotification() {
    if (!buttonImageTileDict(0)) _loadButtonImageResources();
    ButtonImageCache& c = cache();
    std::lock_guard g(c.lock);
    if (!c.slots[0]) return;
    // The image table: which buttons show which slot.
    const std::pair<const Ref<MovieTransportControl>*, size_t> table[] = {
        {&reverseButton_, 0},  {&playPauseButton_, 1},
        {&jumpBackButton_, 2}, {&jumpFwdButton_, 3},
        {&muteButton_, 4},     {&resetInBtn_, 5},
        {&resetOutBtn_, 6},    {&setInBtn_, 7},
        {&setOutBtn_, 7},      {&quantizedPlaybackButton_, 8},
        {&clockSyncButton_, 9}};
    for (const auto& [button, slot] : table) {
        const Ref<ButtonImageTileDict>& dict = c.slots[slot];
        Ref<ui::Image> sync = dict ? dict->image("selected", "sync") : nullptr;
        const gfx::Size tile = sync ? gfx::Size{sync->width() / 3.0, double(sync->height())} : gfx::Size();
        if (*button) (*button)->useThisImageTileDict(dict, tile);
    }
}

Ref<MovieTransportControl> MediaPlayerAVF::transportControl(const std::string& keyPath) {
    return std::dynamic_pointer_cast<MovieTransportControl>(objectAtKeyPath(keyPath));
}
