/*
 * Gathers the family tables into one list and registers its rows with CIFilter, each with a
 * factory that builds instances from that row. Loading the module runs initialize, which walks a
 * fixed list of names through initializeClass; the exported C functions lead to the same two
 * methods.
 */
#include "bundles/filters/Tintworks.h"

#include <mutex>
#include <set>

#include "bundles/filters/FilterAttributes.h"
#include "platform/foundation/Log.h"

namespace {

// Every filter class of the module; built once, never changed (filters keep pointers to rows).
const std::vector<FilterSpec>& specs() {
    // Built on first use, which makes it ready even when the load-time constructor is the first
    // caller. The rows must stay at their addresses, since factories and filters point into this
    // vector.
    static const std::vector<FilterSpec> all = [] {
        std::vector<FilterSpec> list;
        for (auto family : {tintworks::colorToneFilters, tintworks::maskCompositeFilters, tintworks::geometryFilters,
                            tintworks::feedbackFilters})
            for (auto& spec : family()) list.push_back(std::move(spec));
        return list;
    }();
    return all;
}

}  // namespace

bool Tintworks::initializeClass(const std::string& className) {
    static std::mutex mutex;
    static std::set<std::string> registered;
    for (const FilterSpec& spec : specs()) {
        if (spec.name != className) continue;
        std::lock_guard lock(mutex);
        // The insert succeeds only the first time a name comes in. A repeat skips the registration
        // but still returns true, because the result tells whether the name is known, not whether
        // it was new.
        if (registered.insert(spec.name).second) {
            const FilterSpec* row = &spec;
            std::vector<std::string> keys;
            // The keys keep the order of the row's inputs.
            for (const auto& input : spec.inputs) keys.push_back(input.key);
            CIFilter::registerFilterName(
                spec.name, [row](const std::string&) { return TintworksFilter::create(*row); }, spec.attributes,
                std::move(keys));
        }
        return true;
    }
    return false;
}

void Tintworks::initialize() {
    static std::once_flag once;
    // Loading has normally used up this one run, so a later call of TintworksInitialize does
    // nothing.
    std::call_once(once, [] {
        KXLog("%s", "+[Tintworks initialize]");
        // Registration follows this order, not that of the tables. A new row needs its name here
        // to be registered at load.
        for (const char* name : {"KXFilterAlpha",   "KXFilterFullAlpha",
                                 "AlphaMask",       "LayerMask",
                                 "ChannelSlide",    "MotionBlur",
                                 "Contrast",        "Bright",
                                 "FadeToBlack",     "FrameHoldManual",
                                 "AddModulus",      "Luma",
                                 "KXZoom",          "RGB_Trails",
                                 "SourceAtop_KX",   "ChromaMask",
                                 "XYZoom",          "LayerPosition",
                                 "BWDuotone",       "TwoColorDuotone",
                                 "FlipH",           "FlipV",
                                 "KXColorControls", "Strobe",
                                 "UnPremultiply",   "Invert"})
            initializeClass(name);
    });
}

// The explicit visibility keeps the symbol exported even when the module is built with hidden
// symbols by default.
extern "C" __attribute__((visibility("default"))) void TintworksInitialize() { Tintworks::initialize(); }

extern "C" __attribute__((visibility("default"))) bool TintworksInitializeClass(const char* className) {
    // The null test comes first because building a std::string from a null pointer is undefined.
    return className && Tintworks::initializeClass(className);
}

// Loading the module is what asks for the principal class.
__attribute__((constructor)) static void tintworksLoaded() { Tintworks::initialize(); }
