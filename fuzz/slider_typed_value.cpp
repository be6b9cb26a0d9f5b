// What a user types into a slider inspector's value, envelope and smoothing fields, and the
// marks table's value cells: an expression, a number or SMPTE text at any frame rate. Parsing
// never crashes and every accepted value is finite; SMPTE is read only at a rounded rate of 1
// or more.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/elements/inspectors/TypedSliderValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double fps = 0;
    if (size >= sizeof fps) {
        std::memcpy(&fps, data, sizeof fps);
        data += sizeof fps;
        size -= sizeof fps;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool smpte : {false, true})
        for (double rate : {fps, 0.4, 29.97, 1e300})
            if (auto v = typedslidervalue::parse(text, smpte, rate, "fuzz"))
                if (!std::isfinite(*v) || (smpte && !typedslidervalue::roundedFrameRate(rate))) std::abort();
    if (auto d = typedslidervalue::smoothingDuration(fps, "fuzz"))
        if (!std::isfinite(*d) || *d < 0) std::abort();
    return 0;
}
