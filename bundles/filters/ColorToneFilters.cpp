// The colour and tone family: single-image filters that change colour, tone or opacity pixel
// by pixel.

#include "bundles/filters/FilterAttributes.h"
#include "bundles/filters/KXFilterAlpha.h"
#include "bundles/filters/Strobe.h"

namespace tintworks {

namespace {
// The categories a filter is listed under. Copying an initializer_list copies no elements; the
// array behind this one lives as long as the program because the list is at namespace scope, so it
// can be handed to registration freely. A list built inside a function could not outlive that
// function.
constexpr std::initializer_list<const char*> kAdjust = {kCICategoryColorAdjustment, kCICategoryVideo};
constexpr std::initializer_list<const char*> kEffect = {kCICategoryColorEffect, kCICategoryVideo};
}  // namespace

// Builds a fresh table on each call, one entry per filter. The fields are positional: filter name,
// kernel name, registration, the inputs with their starting values, then the kernel's arguments in
// the order they are passed. Some entries add a flag and a factory for a filter class of their
// own; the rest leave both at their defaults.
std::vector<FilterSpec> colorToneFilters() {
    std::vector<FilterSpec> list;
    // The key "bright" ties three places together: the registered range, the input and the kernel
    // argument, so renaming it means changing all three. The default is also written twice, in
    // scalar(-1, 1, 0) and in num("bright", 0), and the two have to agree.
    list.push_back(
        {"Bright",
         "Bright",
         registration("Bright", "Bright", "A simple bright adjustment", kAdjust, {{"bright", scalar(-1, 1, 0)}}),
         {image(kCIInputImageKey), num("bright", 0)},
         {sampler(kCIInputImageKey), number("bright")}});
    list.push_back({"Contrast",
                    "Contrast",
                    registration("Contrast", "Contrast", "Adjust the image contrast (including negative contrast)",
                                 kAdjust, {{"contrast", scalar(-4, 4, 1)}}),
                    {image(kCIInputImageKey), num("contrast", 1)},
                    {sampler(kCIInputImageKey), number("contrast")}});
    // The kernel takes three numbers after the image, while the registration gives ranges for two.
    // Saturation is set up only by its input entry, which starts it at 1.
    list.push_back({"KXColorControls",
                    "KXColorControls",
                    registration("KXColorControls", "KXColorControls", "Brightness and contrast controls in one effect",
                                 kAdjust, {{"contrast", scalar(-2, 2, 1)}, {"brightness", scalar(-1.25, 1.25, 0)}}),
                    {image(kCIInputImageKey), num("contrast", 1), num("brightness", 0), num("saturation", 1)},
                    {sampler(kCIInputImageKey), number("contrast"), number("brightness"), number("saturation")}});
    list.push_back({"BWDuotone",
                    "BWDuotone",
                    registration("BWDuotone", "Duotone- BW",
                                 "Simple duotone- if the image is brighter than the range, it becomes white.  If it's "
                                 "darker, it becomes black.",
                                 kEffect, {{"range", scalar(0, 1, 0.5)}}),
                    {image(kCIInputImageKey), num("range", 0.5)},
                    {sampler(kCIInputImageKey), number("range")}});
    // The inputs list highColor before lowColor, but the arguments pass lowColor first; arguments
    // go by position, so keep their order when editing either list. The registration gives no
    // default for the flag or the colours, so those come from the inputs: preserveAlpha off, high
    // green, low red.
    list.push_back(
        {"TwoColorDuotone",
         "TwoColorDuotone",
         registration("TwoColorDuotone", "Duotone- 2 color",
                      "2 color duotone: where the image is lighter than the passed range it adopts the high color.  "
                      "Where the image is darker than the passed range, it adopts the low color",
                      kEffect,
                      {{"preserveAlpha", boolean()},
                       {"range", scalar(0, 1, 0.5)},
                       {"highColor", colour()},
                       {"lowColor", colour()}}),
         {image(kCIInputImageKey), flag("preserveAlpha", false), num("range", 0.5),
          col("highColor", CIColor::colorWithRed(0, 1, 0, 1)), col("lowColor", CIColor::colorWithRed(1, 0, 0, 1))},
         {sampler(kCIInputImageKey), number("preserveAlpha"), number("range"), color("lowColor"), color("highColor")}});
    // The four offsets stay separate inputs but reach the kernel as one packed argument, in the
    // order red, green, blue, alpha.
    list.push_back(
        {"ChannelSlide",
         "ChannelSlide",
         registration("ChannelSlide", "Channel Slide", "Modulate the R, G, and B values of the passed video image",
                      kEffect,
                      {{"rOffset", scalar(0, 1.001, 0)},
                       {"gOffset", scalar(0, 1.001, 0)},
                       {"bOffset", scalar(0, 1.001, 0)},
                       {"aOffset", scalar(0, 1.001, 0)}}),
         {image(kCIInputImageKey), num("rOffset", 0), num("gOffset", 0), num("bOffset", 0), num("aOffset", 0)},
         {sampler(kCIInputImageKey), pack4("rOffset", "gOffset", "bOffset", "aOffset")}});
    list.push_back({"FadeToBlack",
                    "FadeToBlack",
                    registration("FadeToBlack", "Fade To Black", "Fades an image to black", kEffect),
                    {image(kCIInputImageKey)},
                    {sampler(kCIInputImageKey)}});
    // Kernel and arguments are the same as Invert's below; the difference is the factory, which
    // makes a Strobe object. The false is spelled out only because the factory comes after it by
    // position.
    list.push_back({"Strobe",
                    "Strobe",
                    registration("Strobe", "Strobe",
                                 "Rapidly switches between the inverse and original of the input image.", kEffect),
                    {image(kCIInputImageKey)},
                    {sampler(kCIInputImageKey), constant(1.0)},
                    false,
                    [] { return makeObject<Strobe>(); }});
    // The Strobe kernel at full amount, on every output.
    list.push_back({"Invert",
                    "Strobe",
                    registration("Invert", "Invert", "Inverts the colours of the input image.", kEffect),
                    {image(kCIInputImageKey)},
                    {sampler(kCIInputImageKey), constant(1.0)}});
    // Here the kernel's name differs from the filter's, so the second field can't be copied from
    // the first. The null is the description, which this filter goes without.
    list.push_back(
        {"KXFilterAlpha",
         "KXFilterAlphaKernelCode",
         registration("KXFilterAlpha", "KXOpacityAdjust", nullptr, kAdjust, {{"alphaNumber", scalar(0, 1, 1, false)}}),
         {image(kCIInputImageKey), num("alphaNumber", 1)},
         {sampler(kCIInputImageKey), number("alphaNumber")},
         false,
         [] { return makeObject<KXFilterAlpha>(); }});
    // The registration is an empty dictionary, whereas UnPremultiply below passes an empty
    // Value(). These are different values, so don't swap one for the other as a tidy-up.
    list.push_back({"KXFilterFullAlpha",
                    "KXFilterFullAlpha",
                    Value::dictionary(),
                    {image(kCIInputImageKey)},
                    {sampler(kCIInputImageKey)}});
    list.push_back({"UnPremultiply", "UnPremultiply", Value(), {image(kCIInputImageKey)}, {sampler(kCIInputImageKey)}});
    return list;
}

}  // namespace tintworks
