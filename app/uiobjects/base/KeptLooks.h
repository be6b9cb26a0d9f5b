#pragma once
// The pixels a control's render had drawn at one point (after its clear colour and body, say),
// kept for the last few states it was drawn in: a render that meets a kept state again puts
// them back instead of drawing that part. The key holds everything those pixels depend on.
// One thread at a time (a control's render, under its layout lock).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/gfx/Context.h"

// Where a kept look was drawn, part of every key: the sprite's rectangle, the render's bounds,
// the layout generation of the paths drawn, the clear colour under them and the transform.
struct KeptLookPlace {
    gfx::Rect rect, bounds;
    uint64_t pathGeneration = 0;
    ui::Color clear;
    gfx::AffineTransform ctm;
    bool operator==(const KeptLookPlace& o) const {
        return rect == o.rect && bounds == o.bounds && pathGeneration == o.pathGeneration && clear == o.clear &&
               ctm.a == o.ctm.a && ctm.b == o.ctm.b && ctm.c == o.ctm.c && ctm.d == o.ctm.d && ctm.tx == o.ctm.tx &&
               ctm.ty == o.ctm.ty;
    }
};

template <class Key>
class KeptLooks {
public:
    explicit KeptLooks(size_t most) : most_(most) {}

    // Completes the key's place (key.place) with the render's bounds, clear colour and
    // transform, then puts back the pixels kept for it and makes them the newest; false when
    // none are kept.
    bool restore(gfx::Context& ctx, Key& key, const gfx::Rect& bounds, const ui::Color& clear) {
        key.place.bounds = bounds;
        key.place.clear = clear;
        key.place.ctm = ctx.ctm();
        auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == key; });
        if (kept == kept_.end() || !ctx.restorePixels(*kept->pixels)) return false;
        std::rotate(kept, kept + 1, kept_.end());
        return true;
    }
    // Keeps what ctx holds now for key, dropping the oldest beyond the limit.
    void keep(const gfx::Context& ctx, const Key& key) {
        if (most_ == 0) return;
        std::shared_ptr<const gfx::PixelSnapshot> pixels = ctx.snapshotPixels();
        if (!pixels) return;
        if (kept_.size() >= most_) kept_.erase(kept_.begin());
        kept_.push_back({key, std::move(pixels)});
    }
    void clear() { kept_.clear(); }

private:
    struct Kept {
        Key key;
        std::shared_ptr<const gfx::PixelSnapshot> pixels;
    };
    size_t most_;
    std::vector<Kept> kept_;  // newest last
};
