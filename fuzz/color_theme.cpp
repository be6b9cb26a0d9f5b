// Colour-theme files from the user's and the shared themes folder: decoding any bytes never
// crashes, and a set that is accepted has dictionaries for its sections.
#include <cstdlib>

#include "app/shell/preferences/ColorThemes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto set = colorthemes::decodeColorSet(Value::Data(data, data + size));
    if (set && !set->isDictionary()) std::abort();
    return 0;
}
