// Web archives from disk: the property list, then its main resource.
#include <cstdlib>
#include <string>

#include "app/players/sources/web/MediaPlayerWeb.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::string error;
    if (std::optional<Value> root = plist::parse(bytes, &error)) {
        const auto archive = MediaPlayerWeb::webArchiveFromPlist(*root, &error);
        if (!archive && error.empty()) std::abort();
    }
    return 0;
}
