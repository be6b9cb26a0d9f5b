// The demo project's media resolution on any property list: never crashes, and resolving what it
// resolved already changes nothing more.
#include <cstdlib>

#include "app/shell/startup/DemoProject.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> file = plist::parse(Value::Data(data, data + size));
    if (!file) return 0;
    const Value once = demoproject::withMediaIn(*file, "/m/Demo Media");
    // Compared as stored bytes: a real that is not a number equals nothing, itself included.
    const auto a = plist::serialize(once, plist::Format::Binary);
    const auto b = plist::serialize(demoproject::withMediaIn(once, "/m/Demo Media"), plist::Format::Binary);
    if (a.has_value() != b.has_value() || (a && *a != *b)) std::abort();
    return 0;
}
