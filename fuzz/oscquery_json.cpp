// OSCQuery JSON text from a remote server: parsed, written out and parsed again.
#include <cstdlib>
#include <string_view>

#include "app/control/oscquery/OSCQueryJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto value = oscqueryjson::valueFromString(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!value) return 0;
    std::string text = oscqueryjson::stringFromValue(*value);
    if (!oscqueryjson::valueFromString(text, &error)) std::abort();  // our own output reads back
    return 0;
}
