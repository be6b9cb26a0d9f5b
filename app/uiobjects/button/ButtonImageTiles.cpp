/*
 * Holds the tile source of a button behind one mutex. Each setter clears the other source, so at
 * most one of image_ and dict_ is set, and tileSize_ is zero when neither is.
 */
#include "app/uiobjects/button/ButtonImageTiles.h"

namespace {
bool usable(gfx::Size s) { return s.width > 0 && s.height > 0; }
}  // namespace

void ButtonImageTiles::useThisImageTile(const Ref<ui::Image>& image, gfx::Size tileSize) {
    std::lock_guard g(lock_);
    const bool keep = image && usable(tileSize);
    image_ = keep ? image : nullptr;
    dict_ = nullptr;
    tileSize_ = keep ? tileSize : gfx::Size();
}

void ButtonImageTiles::useThisImageTileDict(const Ref<ButtonImageTileDict>& dict, gfx::Size tileSize) {
    std::lock_guard g(lock_);
    const bool keep = dict && usable(tileSize);
    image_ = nullptr;
    dict_ = keep ? dict : nullptr;
    tileSize_ = keep ? tileSize : gfx::Size();
}

// Strip and size are read under one lock, so they belong to the same setter call. A dictionary
// with no strip for the look gives an empty Shown too.
ButtonImageTiles::Shown ButtonImageTiles::shown(bool selected, bool sync) const {
    std::lock_guard g(lock_);
    Ref<ui::Image> strip = image_;
    if (!strip && dict_) strip = dict_->image(selected ? "selected" : "unselected", sync ? "sync" : "unsync");
    if (!strip) return {};
    return {strip, tileSize_};
}

Ref<ButtonImageTileDict> ButtonImageTiles::imageTileDict() const {
    std::lock_guard g(lock_);
    return dict_;
}

gfx::Size ButtonImageTiles::tileSize() const {
    std::lock_guard g(lock_);
    return tileSize_;
}
