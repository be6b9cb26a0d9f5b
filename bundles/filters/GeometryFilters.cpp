// The geometry family: crop, flips, zooms, position and hold. Each keeps the input's domain;
// the kernel alone decides which pixels show. Positions and rectangles are in pixels, relative
// to the input's extent where the kernel says so.

#include "bundles/filters/FilterAttributes.h"

namespace tintworks {

namespace {
// Shared by the rows below except "FrameHoldManual", which leaves out the distortion category. At
// namespace scope the list's backing array lasts as long as the program.
constexpr std::initializer_list<const char*> kGeometry = {kCICategoryGeometryAdjustment, kCICategoryDistortionEffect,
                                                          kCICategoryVideo};
}  // namespace

std::vector<FilterSpec> geometryFilters() {
    // This vector and positionDefault each serve twice, as the default in the dictionary and as
    // the input's initial value, so a change here keeps the two equal.
    const CIVector cropDefault = CIVector::vectorWithXYZW(0, 40, 320, 200);
    const CIVector positionDefault = CIVector::vectorWithXY(150, 150);
    // Starting centre of both zooms. Their dictionaries state only the position type, so this
    // value appears in the inputs list and not as a registered default.
    const CIVector middle = CIVector::vectorWithXY(0.5, 0.5);
    std::vector<FilterSpec> list;
    // The rows of this table set no maker and no composite flag. They therefore become plain
    // TintworksFilter objects, which run applyPattern over the input's own domain.
    list.push_back({"Crop_KX",
                    "Crop_KX",
                    registration("Crop_KX", "Crop (KX)", nullptr, kGeometry,
                                 {{"center", vectorInput(kCIAttributeTypeRectangle, "Center", &cropDefault)}}),
                    {image(kCIInputImageKey), vec("center", cropDefault)},
                    {sampler(kCIInputImageKey), vector("center")}});
    // With a sampler as the only argument, the kernel has nothing to adjust; "FlipV" has the same
    // shape.
    list.push_back({"FlipH",
                    "FlipH",
                    registration("FlipH", "Flip H", "Flip the image horizontally", kGeometry),
                    {image(kCIInputImageKey)},
                    {sampler(kCIInputImageKey)}});
    list.push_back({"FlipV",
                    "FlipV",
                    registration("FlipV", "Flip V", "Flip the image vertically", kGeometry),
                    {image(kCIInputImageKey)},
                    {sampler(kCIInputImageKey)}});
    // The inputs run level, center, but the arguments run center, level. Only the argument order
    // has to match the kernel's parameters; swapping them would hand it a number where it takes a
    // vector.
    list.push_back({"KXZoom",
                    "KXZoom",
                    registration("KXZoom", "Zoom (KX)", "Simple zooming effect", kGeometry,
                                 {{"level", scalar(0.01, 10, 1)}, {"center", vectorInput(kCIAttributeTypePosition)}}),
                    {image(kCIInputImageKey), num("level", 1), vec("center", middle)},
                    {sampler(kCIInputImageKey), vector("center"), number("level")}});
    // As in "KXZoom", the centre goes before the levels in the arguments. Each level has its own
    // range of 0.01 to 10, which keeps zero outside the registered bounds.
    list.push_back({"XYZoom",
                    "XYZoom",
                    registration("XYZoom", "X/Y Zoom (KX)", "Independent X and Y zoom effect", kGeometry,
                                 {{"levelX", scalar(0.01, 10, 1)},
                                  {"levelY", scalar(0.01, 10, 1)},
                                  {"center", vectorInput(kCIAttributeTypePosition)}}),
                    {image(kCIInputImageKey), num("levelX", 1), num("levelY", 1), vec("center", middle)},
                    {sampler(kCIInputImageKey), vector("center"), number("levelX"), number("levelY")}});
    // Unlike the zoom centres, this one registers a display name and a default, and starts at the
    // same (150, 150).
    list.push_back(
        {"LayerPosition",
         "LayerPosition",
         registration("LayerPosition", "Layer Position", "Adjust the image's offset within its bounds", kGeometry,
                      {{"center", vectorInput(kCIAttributeTypePosition, "Center", &positionDefault)}}),
         {image(kCIInputImageKey), vec("center", positionDefault)},
         {sampler(kCIInputImageKey), vector("center")}});
    // The name and the kernel resource differ here: the filter registers as "FrameHoldManual" but
    // reads "FrameHold.cikernel". Renaming one must not drag the other along.
    list.push_back({"FrameHoldManual",
                    "FrameHold",
                    registration("FrameHoldManual", "FrameHold-Manual", "Horizontal and vertical hold/offset controls",
                                 {kCICategoryGeometryAdjustment, kCICategoryVideo},
                                 {{"offset", vectorInput(kCIAttributeTypePosition)}}),
                    {image(kCIInputImageKey), vec("offset", CIVector::vectorWithXY(0, 0))},
                    {sampler(kCIInputImageKey), vector("offset")}});
    return list;
}

}  // namespace tintworks
