// An OSCQuery server's JSON as the mirror reads it: the text is parsed and fills a mirror tree.
#include <string_view>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/oscquery/OSCQueryJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto value = oscqueryjson::valueFromString(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!value) return 0;
    Ref<J5OSCAddressSpace> mirror = J5OSCAddressSpace::make();
    mirror->populateWithOSCQueryJSON(*value);
    oscqueryjson::stringFromValue(*value);
    mirror->prepareToBeDeleted();
    return 0;
}
