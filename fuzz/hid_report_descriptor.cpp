// A device's report descriptor, then an input report it sends: the first byte splits the input.
#include <algorithm>
#include <cstdlib>

#include "platform/hid/HIDReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t split = std::min<size_t>(data[0] * 8u, size - 1);
    const uint8_t* descriptor = data + 1;
    auto parsed = hid::parseReportDescriptor(descriptor, split);
    if (!parsed) return 0;
    if (parsed->elements.empty() || parsed->elements.size() > hid::kMaxElements) std::abort();
    for (size_t i = 0; i < parsed->elements.size(); ++i)
        if (parsed->elements[i].cookie != i + 1) std::abort();
    const auto values = hid::decodeInputReport(*parsed, descriptor + split, size - 1 - split);
    if (values.size() > parsed->elements.size()) std::abort();
    return 0;
}
