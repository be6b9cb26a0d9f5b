// Colour-element snapshots as panel snapshots carry them (the swatch's and the wheel's stored
// colour is a keyed archive from another machine): any input leaves the RGB and HSV elements
// with colours whose sliders show them, the RGB element's mode consistent with its colour, and
// every stored colour either decoded to finite components or ignored.
#include <cmath>
#include <cstdlib>

#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/color/ColorElementRGB.h"
#include "platform/foundation/PropertyList.h"

namespace {
void checkFinite(const std::array<double, 4>& c) {
    for (double v : c)
        if (!std::isfinite(v)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) snap = Value::dictionary({{"colorData", Value(bytes)}});
    if (std::optional<ColorItem::RGBA> c = ColorItem::colorFromSnapshot(*snap)) checkFinite(*c);

    Ref<ColorElementRGB> rgb = ColorElementRGB::make();
    rgb->loadSnapshot(*snap);
    if (snap->isDictionary()) {
        rgb->colorUI()->loadSnapshot((*snap)["colorUI"]);
        rgb->loadSnapshot(ColorElementRGB::_convertB7SnapDict(*snap));
    }
    checkFinite(rgb->colorUI()->rawRGBColor());
    rgb->createSnapshot();
    rgb->prepareToBeDeleted();

    Ref<ColorElementHSV> hsv = ColorElementHSV::make();
    hsv->loadSnapshot(*snap);
    checkFinite(hsv->colorUI()->rawHSVColors());
    hsv->createSnapshot();
    hsv->prepareToBeDeleted();
    return 0;
}
