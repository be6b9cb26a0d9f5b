// The mask and composite family: alpha, layer and chroma masks, and three ways of combining
// an image with a background.

#include "bundles/filters/FilterAttributes.h"
#include "bundles/filters/LayerMask.h"

namespace tintworks {

namespace {
constexpr std::initializer_list<const char*> kEffect = {kCICategoryColorEffect, kCICategoryVideo};
constexpr std::initializer_list<const char*> kComposite = {kCICategoryCompositeOperation, kCICategoryVideo};

// "AlphaMask" and "LayerMask" share this dictionary, so both register the same three inputs with
// the same ranges. The defaults, 1 for contrast and 0 for offset, repeat the initial values in
// maskInputs and should change together with them.
Value maskRegistration(const char* name, const char* displayName, const char* description) {
    return registration(
        name, displayName, description, kEffect,
        {{"maskImage", imageInput("Mask Image")}, {"contrast", scalar(-4, 4, 1)}, {"offset", scalar(-1, 1, 0)}});
}

// The closing true sets the composite flag. With it, a missing sampler yields the background
// instead of the input, and the output domain covers both images. The name doubles as the kernel
// resource.
FilterSpec composite(const char* name, const char* displayName) {
    return {name,
            name,
            registration(name, displayName, nullptr, kComposite),
            {image(kCIInputImageKey), image(kCIInputBackgroundImageKey)},
            {sampler(kCIInputImageKey), sampler(kCIInputBackgroundImageKey)},
            true};
}
}  // namespace

std::vector<FilterSpec> maskCompositeFilters() {
    const std::vector<FilterSpec::Input> maskInputs = {image(kCIInputImageKey), image("maskImage"), num("contrast", 1),
                                                       num("offset", 0)};
    std::vector<FilterSpec> list;
    // The mask is sampled as it lies, without being fitted. If it is missing, applyPattern returns
    // the input unchanged; if present, it does not widen the domain, which stays the input's.
    list.push_back({"AlphaMask",
                    "AlphaMask",
                    maskRegistration("AlphaMask", "Alpha Mask",
                                     "Take video from a tap source and apply it to the alpha channel- this effect does "
                                     "NOT resize the mask image!  Resembles a lumakey."),
                    maskInputs,
                    {sampler(kCIInputImageKey), sampler("maskImage"), number("contrast"), number("offset")}});
    // No kernel resource and no arguments, because LayerMask overrides outputImage and reads the
    // inputs by key. The false is spelled out only to reach the maker, the last field of the row.
    list.push_back({"LayerMask",
                    "",
                    maskRegistration("LayerMask", "Layer Mask",
                                     "Take video from a tap source and apply it to the alpha channel- this effect "
                                     "resizes the mask image to fit your source!  Resembles a lumakey."),
                    maskInputs,
                    {},
                    false,
                    [] { return makeObject<LayerMask>(); }});
    // The colour comes before the range in the arguments, the reverse of the inputs. Its alpha is
    // replaced by 1 on the way to the kernel, so only red, green and blue of the key colour
    // matter.
    list.push_back({"ChromaMask",
                    "ChromaMask",
                    registration("ChromaMask", "Chroma Mask",
                                 "A bad chroma mask.  It works in the RGB color space, so color matching is very poor",
                                 kEffect, {{"range", scalar(0, 1, 0)}, {"keyColor", colour()}}),
                    {image(kCIInputImageKey), num("range", 0), col("keyColor", CIColor::colorWithRed(0, 0, 0, 1))},
                    {sampler(kCIInputImageKey), color("keyColor"), number("range")}});
    // These three differ only in name and kernel; inputs, fallback and domain come from
    // composite().
    list.push_back(composite("AddModulus", "Add Modulus"));
    list.push_back(composite("Luma", "Luma"));
    list.push_back(composite("SourceAtop_KX", "Source Atop-KX"));
    return list;
}

}  // namespace tintworks
