#pragma once
// HID report descriptors and the input reports they describe. A device's descriptor comes from the
// device itself (outside input), so the parser is bounded everywhere: descriptor length, items per
// report, usages per field, nesting of collections and of pushed global states. A descriptor that
// breaks a bound is refused as a whole.
//
// Elements are numbered by cookie in descriptor order from 1: collections, inputs, outputs and
// features alike, as the device lists them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hid {

// Element types, as the device layer's callers store and compare them.
enum class ElementType : int32_t {
    InputMisc = 1,
    InputButton = 2,
    InputAxis = 3,
    InputScanCodes = 4,
    Output = 129,
    Feature = 257,
    Collection = 513,
};

inline constexpr size_t kMaxDescriptorSize = 4096;  // the kernel's own bound
inline constexpr size_t kMaxElements = 1024;
inline constexpr size_t kMaxUsagesPerField = 256;
inline constexpr int kMaxCollectionDepth = 32;
inline constexpr int kMaxPushDepth = 8;
inline constexpr size_t kMaxReportBytes = 4096;

struct Element {
    uint32_t cookie = 0;
    ElementType type = ElementType::InputMisc;
    uint32_t usagePage = 0;
    uint32_t usage = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    // Where an input's value lies (inputs only).
    uint8_t reportID = 0;
    uint32_t bitOffset = 0;  // from the start of the report's data, after the ID byte
    uint32_t bitSize = 0;
    // An array field's slot: the element is on (1) while any of the field's slots holds its index.
    bool arrayItem = false;
    uint32_t arrayIndex = 0;  // the logical value that names this usage
    uint32_t arraySlots = 0;  // slots of the field (each bitSize wide, from bitOffset)
};

struct UsagePair {
    uint32_t usagePage = 0;
    uint32_t usage = 0;
    bool operator==(const UsagePair&) const = default;
};

struct ReportDescriptor {
    std::vector<Element> elements;
    // The usages of the top-level application collections, in order; the first is the primary one.
    std::vector<UsagePair> applicationUsages;
    bool usesReportIDs = false;
};

// nullopt (with the reason in `error`) for a descriptor that is empty, truncated or beyond a bound.
std::optional<ReportDescriptor> parseReportDescriptor(const uint8_t* data, size_t size, std::string* error = nullptr);

struct ElementValue {
    uint32_t cookie = 0;
    int64_t value = 0;
    uint32_t bitSize = 0;
};

// The values of every input element one report carries (its first byte is the report ID when
// the descriptor uses IDs). A report shorter than its fields gives the fields it holds.
std::vector<ElementValue> decodeInputReport(const ReportDescriptor& descriptor, const uint8_t* data, size_t size);

}  // namespace hid
