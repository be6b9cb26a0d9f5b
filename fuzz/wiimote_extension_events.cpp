// A nunchuk's or classic controller's axis ranges and input events: every event they make must
// carry values within 0 … 1 and only the buttons the plug-in knows.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/wiimote/ExtensionEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    wiikit::ExtensionEvents events(data[0] & 1 ? wiikit::Source::Classic : wiikit::Source::Nunchuk);
    size_t pos = 2;
    for (size_t i = 0; i < data[1] % 16 && pos + 10 <= size; ++i, pos += 10) {
        uint16_t code;
        int32_t lo, hi;
        std::memcpy(&code, data + pos, 2);
        std::memcpy(&lo, data + pos + 2, 4);
        std::memcpy(&hi, data + pos + 6, 4);
        events.setRange(code, lo, hi);
    }
    for (; pos + 8 <= size; pos += 8) {
        wiikit::InputEvent input;
        std::memcpy(&input.type, data + pos, 2);
        std::memcpy(&input.code, data + pos + 2, 2);
        std::memcpy(&input.value, data + pos + 4, 4);
        for (const wiikit::Event& e : events.take(input)) {
            for (double v : {e.x, e.y, e.z})
                if (!(v >= 0 && v <= 1)) std::abort();
            if (e.kind == wiikit::EventKind::Button && (e.button == 0 || e.button > 32768)) std::abort();
        }
    }
    return 0;
}
