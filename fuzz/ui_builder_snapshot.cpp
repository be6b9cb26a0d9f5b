// UI-builder snapshots as project files and local presets carry them, in the current form and
// the older one (element snapshots by key): any property list loads into a builder holding every
// kind of item without crashing; the grid keeps whole cells from 1 to 1000 a side (or stays
// unsized), every frame lies inside the largest grid, and a saved snapshot loads back to itself.
#include <cmath>
#include <cstdlib>

#include "app/effects/coreimage/UIBuilder.h"
#include "platform/foundation/PropertyList.h"

namespace {
using K = UIBuilder::Kind;

Ref<UIBuilder> makeBuilder() {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->rebuildInterface({
        {"gain", K::Slider, 0, 10, CIValue(1.0)},
        {"on", K::Toggle, 0, 1, CIValue(false)},
        {"go", K::Momentary},
        {"center", K::Position, 0, 1, CIValue(CIVector::vectorWithXY(0.5, 0.5))},
        {"rect", K::Rectangle, 0, 1, CIValue(CIVector::vectorWithXYZW(0, 0, 4, 3))},
        {"color", K::Color, 0, 1, CIValue(CIColor::colorWithRed(1, 0, 0, 1))},
        {"mode", K::PopUp, 0, 2, CIValue(1.0), false, {"a", "b", "c"}},
        {"pads", K::ButtonGrid, 0, 1, CIValue(CIVector::vectorWithXY(2, 2))},
        {"faders", K::SliderGrid, 0, 1, CIValue(CIVector::vectorWithXY(3, 1))},
        {"text", K::String, 0, 1, CIValue(), false, {}, "abc"},
        {"values", K::OSCNode},
        {"spectrum", K::AudioSpectrum},
        {"words", K::File},
    });
    return builder;
}

bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

void check(const UIBuilder& builder) {
    const gfx::Size size = builder.gridSize();
    const bool unsized = size.width == -1 && size.height == -1;
    if (!unsized && !(whole(size.width) && whole(size.height) && size.width >= 1 && size.height >= 1 &&
                      size.width <= UIBuilder::kMaxGridSide && size.height <= UIBuilder::kMaxGridSide))
        std::abort();
    if (builder.gridRotate() < 0 || builder.gridRotate() > 3) std::abort();
    for (const std::string& key : builder.keys()) {
        const gfx::Rect f = builder.gridFrameForKey(key);
        if (!whole(f.x()) || !whole(f.y()) || !whole(f.width()) || !whole(f.height())) std::abort();
        if (f.x() < 0 || f.y() < 0 || f.maxX() > UIBuilder::kMaxGridSide || f.maxY() > UIBuilder::kMaxGridSide)
            std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) return 0;
    UIBuilder::_convertB7SnapDict(*snap);
    Ref<UIBuilder> builder = makeBuilder();
    builder->loadSnapshot(*snap);
    check(*builder);
    builder->rotateGrid();
    builder->minimizeGrid();
    check(*builder);
    builder->takeTriggeredItems();
    const Value saved = builder->createSnapshot();
    Ref<UIBuilder> copy = makeBuilder();
    copy->loadSnapshot(saved);
    check(*copy);
    if (copy->gridSize() != builder->gridSize() || copy->gridMode() != builder->gridMode()) std::abort();
    for (const std::string& key : builder->keys())
        if (copy->gridFrameForKey(key) != builder->gridFrameForKey(key)) std::abort();
    builder->prepareToBeDeleted();
    copy->prepareToBeDeleted();
    return 0;
}
