// Messages between the application and the renderer service as either side checks them: a
// binary property list, then the protocol's fields and parameter lists.
#include <cstdlib>

#include "app/players/sources/flash/OffscreenViewWindowXPCProtocol.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto message = plist::parse(Value::Data(data, data + size));
    if (!message) return 0;
    ovwxpc::Message m;
    if (!ovwxpc::checkMessage(*message, &m)) return 0;
    // What passes is within the protocol's bounds.
    if (m.size.width < 0 || m.size.width > ovwxpc::kMaxSide || m.size.height > ovwxpc::kMaxSide) std::abort();
    if (m.path.size() > ovwxpc::kMaxPathBytes) std::abort();
    for (const Value& p : m.params.asArray())
        if (!ovwxpc::validParameter(p)) std::abort();
    return 0;
}
