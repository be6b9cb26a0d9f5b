// The window position memory as the file carries it: every entry read into margins and a limit
// stays within range, whatever its keys hold.
#include <cstdlib>

#include "app/video_io/WindowInput.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> memory = plist::parse(Value::Data(data, data + size));
    if (!memory || !memory->isDictionary()) return 0;
    for (const auto& [name, entry] : memory->asDictionary()) {
        WindowInput::Margins m;
        WindowInput::Limit l;
        if (!WindowInput::readEntry(entry, m, l)) continue;
        for (int side : {m.top, m.left, m.bottom, m.right})
            if (side < 0 || side > WindowInput::kMaxSize) std::abort();
        if (l.width < 1 || l.width > WindowInput::kMaxSize || l.height < 1 || l.height > WindowInput::kMaxSize)
            std::abort();
    }
    return 0;
}
