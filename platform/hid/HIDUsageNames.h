#pragma once
// The usage-page and usage names of the HID usage tables (the "HIDUsage" resource: "pageNames",
// an array of page names by page number, and "usageStrings", an array by page of arrays of usage
// names by usage). They name elements and decide which devices are worth offering as controllers.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/foundation/Value.h"

namespace hid {

class HIDUsageNames {
public:
    HIDUsageNames() = default;
    explicit HIDUsageNames(Value table);
    // The resource file; an unreadable one gives no names.
    static HIDUsageNames load(const std::string& path);

    const Value& dictionary() const { return table_; }
    // "Undefined HID Page" for a page outside the list.
    std::string displayNameForPage(int64_t page) const;
    // nullopt when either index lies outside the table.
    std::optional<std::string> displayStringForUsage(int64_t page, int64_t usage) const;
    // Whether a device with this usage pair is offered: a named usage of pages 1 to 11 but the
    // keyboard page, not reserved, not a system, application or keyboard usage, and on page 1 not
    // a pointer, mouse, keyboard or keypad.
    bool matches(uint32_t page, uint32_t usage) const { return criteria_.count({page, usage}) > 0; }
    size_t criteriaCount() const { return criteria_.size(); }

private:
    Value table_;
    std::set<std::pair<uint32_t, uint32_t>> criteria_;
};

}  // namespace hid
