// The direct binary reader against libplist's reader: what libplist reads, the direct reader
// reads too, to the same value. libplist refuses some files that other readers take (empty
// UTF-16 strings, for one); the direct reader may read those.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PlistRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || std::memcmp(data, "bplist", 6) != 0) return 0;
    const Value::Data bytes(data, data + size);
    std::string directError;
    const std::optional<Value> direct = plist::parse(bytes, &directError);
    const std::optional<Value> library = plist::parseBinaryWithLibrary(bytes);
    if (!library) return 0;
    if (!direct) {
        std::fprintf(stderr, "refused what libplist reads: %s\n", directError.c_str());
        std::abort();
    }
    // Equal values write equal bytes, NaNs included; what the writer refuses is compared as values.
    const auto a = plist::serialize(*direct, plist::Format::Binary);
    const auto b = plist::serialize(*library, plist::Format::Binary);
    const std::string apart = fuzzsupport::difference(*direct, *library, true);
    if (a && b ? *a != *b : !apart.empty()) {
        std::fprintf(stderr, "read apart: %s\n", apart.c_str());
        std::abort();
    }
    return 0;
}
