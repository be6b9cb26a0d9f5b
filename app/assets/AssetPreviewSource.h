#pragma once
// The picture source of an asset inspector's preview: a player made above this floor (a file
// player of the given size, not a layer's), its source pop-up shown as a strip, and its
// per-frame upkeep. The render pass asks it for a picture; playing() says whether a source is
// loaded at all (without one the inspector draws its own stand-in).

#include <memory>
#include <mutex>
#include <string>

#include "kits/glkit/KXFrame.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Hook.h"
#include "platform/ui/View.h"

class AssetPreviewSource {
public:
    virtual ~AssetPreviewSource() = default;

    // A new source of that size that starts on the pop-up's item of that title when there is
    // one; nullptr until installed.
    static Hook<std::shared_ptr<AssetPreviewSource>(gfx::Size size, const std::string& title)> maker;

    // Render thread: a new picture (nullptr: none this pass), then the upkeep.
    virtual Ref<KXFrame> allocAndRenderFrame() = 0;
    virtual void renderUpkeep() = 0;
    virtual bool playing() const = 0;
    // Plays the pop-up's item of that title; false when it lists none.
    virtual bool useSourceNamed(const std::string& title) = 0;
    // Main thread: the source pop-up as a strip at that frame, made once.
    virtual Ref<ui::View> strip(const gfx::Rect& frame) = 0;
    virtual void setUIItemDescription(const std::string& description) = 0;
    virtual void prepareToBeDeleted() = 0;
};

// What a preview shows of its source on each render pass: the new picture, the last one again
// on a pass without one while a source plays, else a drawn checkerboard of the given size.
// Runs the source's upkeep after the picture. Render thread.
class AssetPreviewPicture {
public:
    explicit AssetPreviewPicture(gfx::Size size) : size_(size) {}
    Ref<KXBuffer> next(AssetPreviewSource* source);

private:
    const gfx::Size size_;
    std::mutex lock_;
    Ref<KXBuffer> checkerboard_, lastPlayed_;  // under lock_
};
