/*
 * Picks the picture for one preview pass, calling the source before taking the lock so that its
 * rendering never runs under it.
 */
#include "app/assets/AssetPreviewSource.h"

#include "app/assets/AssetInspectorFields.h"

Hook<std::shared_ptr<AssetPreviewSource>(gfx::Size, const std::string&)> AssetPreviewSource::maker(
    "AssetPreviewSource::maker");

Ref<KXBuffer> AssetPreviewPicture::next(AssetPreviewSource* source) {
    Ref<KXBuffer> picture;
    if (source) {
        if (Ref<KXFrame> played = source->allocAndRenderFrame()) picture = played->img();
        source->renderUpkeep();
    }
    std::lock_guard lock(lock_);
    if (picture) {
        lastPlayed_ = picture;
        return picture;
    }
    if (source && source->playing() && lastPlayed_) return lastPlayed_;
    if (!checkerboard_)
        checkerboard_ = asset_inspector::drawnBuffer(int(size_.width), int(size_.height), [](int x, int y, uint8_t* p) {
            // Squares are 40 pixels wide: at (0,0) the sum is 0 and the square dark, at (40,0) it
            // is 1 and light.
            p[0] = p[1] = p[2] = ((x / 40) + (y / 40)) % 2 ? 0xe0 : 0x30;
            p[3] = 0xff;
        });
    return checkerboard_;
}
