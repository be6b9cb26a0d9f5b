// The feedback family: a motion blur and per-channel trails.

#include "bundles/filters/FeedbackFilter.h"
#include "bundles/filters/FilterAttributes.h"

namespace tintworks {

std::vector<FilterSpec> feedbackFilters() {
    std::vector<FilterSpec> list;
    // "previous" is a kernel argument but no input: FeedbackFilter fills that place from its
    // accumulator and never looks the key up. The two samplers must stay first, as it copies
    // parameters from the third entry on.
    list.push_back({"MotionBlur",
                    "MotionBlur",
                    registration("MotionBlur", "KXMotion Blur", "Feedback-based motion blur",
                                 {kCICategoryBlur, kCICategoryVideo}, {{"amount", scalar(0, 1, 0)}}),
                    {image(kCIInputImageKey), num("amount", 0.5)},
                    {sampler(kCIInputImageKey), sampler("previous"), number("amount")},
                    false,
                    [] { return makeObject<FeedbackFilter>(); }});
    // The four weights reach the kernel as one vector, in the order x = rWeight, y = gWeight, z =
    // bWeight, w = aWeight, so it takes three arguments in all. Moving a key inside pack4 moves
    // its weight to another component.
    list.push_back(
        {"RGB_Trails",
         "RGB_Trails",
         registration("RGBTrails", "RGB Trails", "Indpenendent R, G, and B blurs",
                      {kCICategoryColorEffect, kCICategoryVideo},
                      {{"rWeight", scalar(0, 1, 0)},
                       {"gWeight", scalar(0, 1, 0)},
                       {"bWeight", scalar(0, 1, 0)},
                       {"aWeight", scalar(0, 1, 0)}}),
         {image(kCIInputImageKey), num("rWeight", 0), num("gWeight", 0), num("bWeight", 0), num("aWeight", 0)},
         {sampler(kCIInputImageKey), sampler("previous"), pack4("rWeight", "gWeight", "bWeight", "aWeight")},
         false,
         [] { return makeObject<FeedbackFilter>(); }});
    return list;
}

}  // namespace tintworks
