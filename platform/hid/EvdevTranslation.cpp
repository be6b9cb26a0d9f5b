/*
 * Describes an event device as a HID device and packs its events to match. The descriptor and the
 * assembler are both built from the same Capabilities, and they agree only because they walk axes
 * and buttons in the same order, apply the same 16 or 32 bit choice and stop at the same button
 * limit. The assembler holds the current state of all controls, so a report carries full state and
 * not just the latest change. A change to field order, width or padding on one side has to be made
 * on the other too.
 */
#include "platform/hid/EvdevTranslation.h"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace hid::evdev {
namespace {

// Signed or unsigned 16 bits will do: 0 to 65535 fits, while -1 to 40000 fits neither and takes 32
// bits.
bool fits16(const Axis& a) {
    return (a.minimum >= -32768 && a.maximum <= 32767) || (a.minimum >= 0 && a.maximum <= 65535);
}

bool hasButtonIn(const Capabilities& caps, uint16_t first, uint16_t last) {
    return std::any_of(caps.buttons.begin(), caps.buttons.end(), [&](uint16_t b) { return b >= first && b <= last; });
}

// A short item with its data in the fewest bytes (four when asked for).
void item(std::vector<uint8_t>& d, uint8_t prefix, int64_t value, bool fourBytes = false) {
    // The low two bits of the prefix give the data length, where 3 means four bytes. Data is
    // little-endian: 300 goes out as 2C 01 with length code 2.
    if (!fourBytes && value >= 0 && value <= 0xFF) {
        d.insert(d.end(), {uint8_t(prefix | 1), uint8_t(value)});
    } else if (!fourBytes && value >= 0 && value <= 0xFFFF) {
        d.insert(d.end(), {uint8_t(prefix | 2), uint8_t(value), uint8_t(value >> 8)});
    } else {
        // Negative values also come here and are written in two's complement, -1 as FF FF FF FF.
        const uint32_t v = uint32_t(int32_t(value));
        d.insert(d.end(), {uint8_t(prefix | 3), uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
}

// Item prefixes with the length bits left at zero, for item to fill in.
enum : uint8_t {
    kUsagePage = 0x04,
    kUsage = 0x08,
    kUsageMin = 0x18,
    kUsageMax = 0x28,
    kLogicalMin = 0x14,
    kLogicalMax = 0x24,
    kReportSize = 0x74,
    kReportCount = 0x94,
    kInput = 0x80,
    kCollection = 0xA0,
};

}  // namespace

UsagePair usageForAxis(uint16_t code) {
    switch (code) {
        case ABS_X: return {1, 0x30};
        case ABS_Y: return {1, 0x31};
        case ABS_Z: return {1, 0x32};
        case ABS_RX: return {1, 0x33};
        case ABS_RY: return {1, 0x34};
        case ABS_RZ: return {1, 0x35};
        case ABS_THROTTLE: return {2, 0xBB};
        case ABS_RUDDER: return {2, 0xBA};
        case ABS_WHEEL: return {2, 0xC8};
        case ABS_GAS: return {2, 0xC4};
        case ABS_BRAKE: return {2, 0xC5};
        case ABS_HAT0X:
        case ABS_HAT0Y:
        case ABS_HAT1X:
        case ABS_HAT1Y:
        case ABS_HAT2X:
        case ABS_HAT2Y:
        case ABS_HAT3X:
        case ABS_HAT3Y: return {1, 0x39};
        case ABS_PRESSURE: return {0x0D, 0x30};
        case ABS_VOLUME: return {0x0C, 0xE0};
        case ABS_MISC: return {1, 0x36};
        // The code itself becomes the usage, which keeps unlisted axes distinct from one another.
        default: return {0xFF00, code};
    }
}

// The first match wins, so a device with both pad and joystick buttons is a game pad. A touch pad
// with mouse buttons but no relative axes passes the mouse test by and ends as a multi-axis
// controller.
UsagePair primaryUsage(const Capabilities& caps) {
    if (hasButtonIn(caps, BTN_GAMEPAD, BTN_GAMEPAD + 15)) return {1, 5};
    if (hasButtonIn(caps, BTN_JOYSTICK, BTN_JOYSTICK + 15)) return {1, 4};
    if (caps.relativeAxes && hasButtonIn(caps, BTN_MOUSE, BTN_MOUSE + 15)) return {1, 2};
    if (caps.keyboardKeys && caps.axes.empty()) return {1, 6};
    if (!caps.axes.empty() || !caps.buttons.empty()) return {1, 8};
    return {0, 0};
}

std::vector<uint8_t> synthesizeDescriptor(const Capabilities& caps) {
    if (caps.axes.empty() && caps.buttons.empty()) return {};
    const UsagePair primary = primaryUsage(caps);
    std::vector<uint8_t> d;
    item(d, kUsagePage, primary.usagePage);
    item(d, kUsage, primary.usage);
    item(d, kCollection, 1);
    for (const Axis& a : caps.axes) {
        const UsagePair u = usageForAxis(a.code);
        item(d, kUsagePage, u.usagePage);
        item(d, kUsage, u.usage);
        // Logical limits are read as signed, so a maximum of 255 stored in the single byte FF
        // would mean -1. Four bytes avoid that.
        item(d, kLogicalMin, a.minimum, true);
        item(d, kLogicalMax, a.maximum, true);
        item(d, kReportSize, fits16(a) ? 16 : 32);
        item(d, kReportCount, 1);
        item(d, kInput, 0x02);
    }
    const size_t buttons = std::min(caps.buttons.size(), kMaxButtons);
    if (buttons > 0) {
        item(d, kUsagePage, 9);
        item(d, kUsageMin, 1);
        item(d, kUsageMax, int64_t(buttons));
        item(d, kLogicalMin, 0);
        item(d, kLogicalMax, 1);
        item(d, kReportSize, 1);
        item(d, kReportCount, int64_t(buttons));
        item(d, kInput, 0x02);
        // Fills the last byte with constant bits: 11 buttons get 5 bits of padding, which gives
        // the two bytes that take writes.
        if (buttons % 8) {
            item(d, kReportSize, int64_t(8 - buttons % 8));
            item(d, kReportCount, 1);
            item(d, kInput, 0x03);
        }
    }
    d.push_back(0xC0);
    return d;
}

ReportAssembler::ReportAssembler(const Capabilities& caps) {
    for (const Axis& a : caps.axes) {
        axisIndex_[a.code] = axes_.size();
        axes_.push_back(0);
        axisBits_.push_back(fits16(a) ? 16 : 32);
    }
    // The size is taken before the insertion, so indexes run 0, 1, 2 in list order and match
    // button usages 1, 2, 3 of the descriptor.
    for (size_t i = 0; i < caps.buttons.size() && i < kMaxButtons; ++i)
        buttonIndex_.try_emplace(caps.buttons[i], buttonIndex_.size());
    buttons_.assign(buttonIndex_.size(), false);
}

// Axis and key events only update the stored state; a report leaves at SYN_REPORT, and only if
// some value differs from before.
std::optional<std::vector<uint8_t>> ReportAssembler::take(uint16_t type, uint16_t code, int32_t value) {
    if (type == EV_ABS) {
        if (auto it = axisIndex_.find(code); it != axisIndex_.end() && axes_[it->second] != value) {
            axes_[it->second] = value;
            changed_ = true;
        }
        return std::nullopt;
    }
    if (type == EV_KEY) {
        // Any nonzero value counts as pressed, so the kernel's autorepeat value 2 on a held button
        // is no change.
        if (auto it = buttonIndex_.find(code); it != buttonIndex_.end() && buttons_[it->second] != (value != 0)) {
            buttons_[it->second] = value != 0;
            changed_ = true;
        }
        return std::nullopt;
    }
    if (type != EV_SYN || code != SYN_REPORT || !changed_) return std::nullopt;
    changed_ = false;
    std::vector<uint8_t> report;
    for (size_t i = 0; i < axes_.size(); ++i) {
        // Low byte first. Keeping the low 16 bits loses nothing for an axis that passed fits16,
        // whether signed or unsigned.
        const uint32_t v = uint32_t(axes_[i]);
        for (uint32_t byte = 0; byte < axisBits_[i] / 8; ++byte) report.push_back(uint8_t(v >> (8 * byte)));
    }
    // Button index 9 lands in byte 1, bit 1. Unused high bits stay 0 and form the descriptor's
    // padding.
    std::vector<uint8_t> bits((buttons_.size() + 7) / 8, 0);
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]) bits[i / 8] |= uint8_t(1u << (i % 8));
    report.insert(report.end(), bits.begin(), bits.end());
    return report;
}

}  // namespace hid::evdev
