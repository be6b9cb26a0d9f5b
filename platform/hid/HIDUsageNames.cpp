/*
 * Looks up page and usage names in a loaded table and works out once, on construction, which usage
 * pairs matches() accepts. The name lookups read table_ each time, while matches() consults only
 * criteria_, so the two stay in step because table_ is not changed after the constructor. Without
 * a usable table there are no names and no pair matches.
 */
#include "platform/hid/HIDUsageNames.h"

#include <utility>

#include "platform/foundation/PropertyList.h"

namespace hid {

HIDUsageNames::HIDUsageNames(Value table) : table_(std::move(table)) {
    const Value& usages = std::as_const(table_)["usageStrings"];
    if (!usages.isArray()) return;
    const Value::Array& pages = usages.asArray();
    // Array positions are the page and usage numbers themselves, so both loops start at 1 and
    // leave out entry 0.
    for (uint32_t page = 1; page <= 11 && page < pages.size(); ++page) {
        if (page == 7 || !pages[page].isArray()) continue;
        const Value::Array& names = pages[page].asArray();
        for (uint32_t usage = 1; usage < names.size(); ++usage) {
            if (page == 1 && (usage == 1 || usage == 2 || usage == 6 || usage == 7)) continue;
            if (!names[usage].isString()) continue;
            const std::string& name = names[usage].asString();
            if (name.empty() || name == "Reserved") continue;
            // These are case-sensitive substring tests, so a name containing "System" anywhere is
            // left out.
            if (name.find("System") != std::string::npos || name.find("Application") != std::string::npos ||
                name.find("Keyboard") != std::string::npos)
                continue;
            criteria_.insert({page, usage});
        }
    }
}

HIDUsageNames HIDUsageNames::load(const std::string& path) {
    std::optional<Value> table = plist::readFile(path);
    if (!table || !table->isDictionary()) return HIDUsageNames();
    return HIDUsageNames(std::move(*table));
}

// A negative page, one past the end and an entry that is not a string all end in the same fallback
// text.
std::string HIDUsageNames::displayNameForPage(int64_t page) const {
    const Value& names = table_["pageNames"];
    if (page >= 0 && names.isArray() && uint64_t(page) < names.asArray().size()) {
        const Value& name = names.asArray()[size_t(page)];
        if (name.isString()) return name.asString();
    }
    return "Undefined HID Page";
}

std::optional<std::string> HIDUsageNames::displayStringForUsage(int64_t page, int64_t usage) const {
    const Value& pages = table_["usageStrings"];
    if (page < 0 || usage < 0 || !pages.isArray() || uint64_t(page) >= pages.asArray().size()) return std::nullopt;
    const Value& names = pages.asArray()[size_t(page)];
    if (!names.isArray() || uint64_t(usage) >= names.asArray().size()) return std::nullopt;
    const Value& name = names.asArray()[size_t(usage)];
    // An entry that is not a string counts as missing, but an empty string is returned as it is.
    if (!name.isString()) return std::nullopt;
    return name.asString();
}

}  // namespace hid
