// Property-list reader on arbitrary bytes; what it reads must survive the writer. Built twice,
// as plist_xml and plist_binary, each with seeds of its format.
#include "fuzz/PlistRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto value = plist::parse(Value::Data(data, data + size), &error);
    if (!value) {
        if (error.empty()) std::abort();  // every refusal says why
        return 0;
    }
    fuzzsupport::expectRoundTrip(*value);
    return 0;
}
