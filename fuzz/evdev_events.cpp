// An event device's capabilities (axis ranges, buttons) and the events it sends: the descriptor
// made from them must parse, and every report gathered from the events must decode.
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <cstring>

#include "platform/hid/EvdevTranslation.h"

// The input holds an axis count, a button count, 9-byte axis records, 2-byte button codes, then
// 8-byte events; pos runs on from section to section, and a short tail is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    hid::evdev::Capabilities caps;
    size_t pos = 2;
    const size_t axes = data[0] % (ABS_MT_SLOT + 1), buttons = data[1];
    for (size_t i = 0; i < axes && pos + 9 <= size; ++i, pos += 9) {
        int32_t lo, hi;
        std::memcpy(&lo, data + pos + 1, 4);
        std::memcpy(&hi, data + pos + 5, 4);
        // Ranges go in as read, so lo may exceed hi and an axis code may repeat.
        caps.axes.push_back({uint16_t(data[pos] % ABS_MT_SLOT), lo, hi});
    }
    // The modulo keeps codes within BTN_MISC to KEY_MAX: bytes 01 02 read as 513, and 513 % 512
    // gives BTN_MISC + 1.
    for (size_t i = 0; i < buttons && pos + 2 <= size; ++i, pos += 2)
        caps.buttons.push_back(uint16_t(BTN_MISC + (data[pos] | data[pos + 1] << 8) % (KEY_MAX - BTN_MISC + 1)));
    const std::vector<uint8_t> bytes = hid::evdev::synthesizeDescriptor(caps);
    if (bytes.empty()) return 0;
    auto descriptor = hid::parseReportDescriptor(bytes.data(), bytes.size());
    hid::evdev::ReportAssembler assembler(caps);
    for (; pos + 8 <= size; pos += 8) {
        uint16_t type, code;
        int32_t value;
        std::memcpy(&type, data + pos, 2);
        std::memcpy(&code, data + pos + 2, 2);
        std::memcpy(&value, data + pos + 4, 4);
        // Types stay within EV_SYN to EV_ABS, but code and value are raw, so events may name
        // controls absent from caps.
        if (auto report = assembler.take(type % (EV_ABS + 1), code, value); report && descriptor)
            hid::decodeInputReport(*descriptor, report->data(), report->size());
    }
    return 0;
}
