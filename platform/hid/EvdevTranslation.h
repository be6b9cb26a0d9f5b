#pragma once
// Input devices of the kernel's event interface seen as HID devices: their absolute axes and
// buttons get HID usages from the event-code table, a report descriptor is made from them, and
// their events are gathered into reports of that descriptor at each synchronisation, so event
// devices and raw HID devices reach the manager the same way.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/hid/HIDReportDescriptor.h"

namespace hid::evdev {

inline constexpr size_t kMaxButtons = kMaxUsagesPerField;

struct Axis {
    uint16_t code = 0;
    int32_t minimum = 0, maximum = 0;
};

struct Capabilities {
    std::vector<Axis> axes;         // absolute axes, by code
    std::vector<uint16_t> buttons;  // key codes from the button range up, by code
    bool keyboardKeys = false;      // keys below the button range
    bool relativeAxes = false;
};

// The usage of an absolute axis (a vendor usage for codes the table has none for).
UsagePair usageForAxis(uint16_t code);
// Game pad, joystick, keyboard, mouse or multi-axis controller, from what the device has.
UsagePair primaryUsage(const Capabilities& caps);
// One application collection of the primary usage: the axes (16 bits when their range fits,
// else 32), then one bit per button, padded to a byte. Empty when the device has neither.
std::vector<uint8_t> synthesizeDescriptor(const Capabilities& caps);

class ReportAssembler {
public:
    explicit ReportAssembler(const Capabilities& caps);
    // Takes one event; gives the report when a synchronisation ends a set of changes.
    std::optional<std::vector<uint8_t>> take(uint16_t type, uint16_t code, int32_t value);

private:
    std::map<uint16_t, size_t> axisIndex_, buttonIndex_;
    std::vector<uint32_t> axisBits_;
    std::vector<int32_t> axes_;
    std::vector<bool> buttons_;
    bool changed_ = false;
};

}  // namespace hid::evdev
