/*
 * Turns a device's report descriptor into a flat list of elements, then uses the positions
 * recorded there to pick input values out of raw reports. Parser::run() walks the items: global
 * items change g_, which persists, local items gather in l_, and a main item combines both into
 * elements and clears l_. Bit offsets add up per report kind and report ID, so fields must be
 * handled in descriptor order, padding included. decodeInputReport() needs only the finished
 * descriptor and keeps no state between reports.
 */
#include "platform/hid/HIDReportDescriptor.h"

#include <algorithm>
#include <array>

namespace hid {
namespace {

// A prefix byte holds the size code in bits 0 and 1, the type in bits 2 and 3 and the tag in bits
// 4 to 7. Tags are numbered per type: 8 is an input under kMain but a report ID under kGlobal.
enum : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum : uint8_t { kInput = 8, kOutput = 9, kCollection = 10, kFeature = 11, kEndCollection = 12 };
enum : uint8_t {
    kUsagePage = 0,
    kLogicalMin = 1,
    kLogicalMax = 2,
    kReportSize = 7,
    kReportID = 8,
    kReportCount = 9,
    kPush = 10,
    kPop = 11,
};
enum : uint8_t { kUsage = 0, kUsageMin = 1, kUsageMax = 2 };

// 32768 bits. It bounds the size and the count of a single field as well as the running length of
// a whole report.
constexpr uint32_t kMaxReportBits = kMaxReportBytes * 8;
// Slots of an array field that are read (keyboards use six).
constexpr uint32_t kMaxArraySlots = 32;

// State that stays in force across main items until a global item changes it. Push and pop copy
// the whole struct, so a member added here is saved and restored too.
struct Globals {
    uint32_t usagePage = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportID = 0;
};

// A local usage; a four-byte one names its page in the high half.
struct LocalUsage {
    bool hasPage = false;
    uint32_t value = 0;
};

// Usages gathered for the next main item. A range needs both ends; one end alone contributes
// nothing.
struct Locals {
    std::vector<LocalUsage> usages;
    std::optional<LocalUsage> rangeMin;
    std::optional<LocalUsage> rangeMax;
};

class Parser {
public:
    // Stops at the first problem, so a caller gets a complete list or none. State is not reset
    // here and out_ is moved away at the end, so a Parser serves one run.
    std::optional<ReportDescriptor> run(const uint8_t* data, size_t size, std::string* error) {
        if (!data || size == 0) return fail(error, "empty descriptor");
        if (size > kMaxDescriptorSize) return fail(error, "descriptor too long");
        size_t pos = 0;
        while (pos < size) {
            const uint8_t prefix = data[pos++];
            if (prefix == 0xFE) {  // a long item: its size, its tag, then data nobody defines
                // pos is at the length byte; that byte and the tag byte after it must both exist
                // before data[pos] is read.
                if (pos + 2 > size) return fail(error, "truncated long item");
                const size_t length = data[pos];
                pos += 2;
                if (length > size - pos) return fail(error, "truncated long item");
                pos += length;
                continue;
            }
            // Size code 3 means four bytes, not three. Prefix 0x75 has size code 1, type 1 and tag
            // 7: a report size with one byte of data.
            static constexpr size_t kSizes[] = {0, 1, 2, 4};
            const size_t length = kSizes[prefix & 3];
            // Since pos never exceeds size, the subtraction cannot wrap, as a test on pos + length
            // might.
            if (length > size - pos) return fail(error, "truncated item");
            uint32_t udata = 0;
            for (size_t i = 0; i < length; ++i) udata |= uint32_t(data[pos + i]) << (8 * i);
            int32_t sdata = int32_t(udata);
            // The short forms are sign-extended: one byte 0x81 gives udata 129 and sdata -127.
            // Both readings are passed on because the right one depends on the tag.
            if (length == 1) sdata = int8_t(udata);
            if (length == 2) sdata = int16_t(udata);
            pos += length;
            const uint8_t type = (prefix >> 2) & 3, tag = prefix >> 4;
            const char* problem = nullptr;
            switch (type) {
                case kMain: problem = main(tag, udata); break;
                case kGlobal: problem = global(tag, udata, sdata, length); break;
                case kLocal: local(tag, udata, length); break;
                default: break;  // reserved items are skipped
            }
            if (problem) return fail(error, problem);
        }
        if (out_.elements.empty()) return fail(error, "no elements");
        return std::move(out_);
    }

private:
    static std::optional<ReportDescriptor> fail(std::string* error, const char* why) {
        if (error) *error = why;
        return std::nullopt;
    }

    const char* global(uint8_t tag, uint32_t udata, int32_t sdata, size_t length) {
        switch (tag) {
            case kUsagePage: g_.usagePage = udata & 0xFFFF; break;
            case kLogicalMin: g_.logicalMin = sdata; break;
            case kLogicalMax:
                // Read unsigned while the minimum is not negative, as devices write 0..255 in one byte.
                g_.logicalMax = g_.logicalMin < 0 || length == 4 ? sdata : int32_t(udata);
                break;
            case kReportSize:
                if (udata > kMaxReportBits) return "report size out of bounds";
                g_.reportSize = udata;
                break;
            case kReportCount:
                if (udata > kMaxReportBits) return "report count out of bounds";
                g_.reportCount = udata;
                break;
            case kReportID:
                // 0 stands for a descriptor without IDs, and the upper bound keeps the ID a valid
                // index into the 256-entry offset tables.
                if (udata == 0 || udata > 255) return "report ID out of bounds";
                g_.reportID = uint8_t(udata);
                out_.usesReportIDs = true;
                break;
            case kPush:
                if (stack_.size() >= size_t(kMaxPushDepth)) return "push too deep";
                // Bit offsets are not part of the globals, so a later pop restores sizes and
                // ranges but does not move back within the report.
                stack_.push_back(g_);
                break;
            case kPop:
                if (stack_.empty()) return "pop without push";
                g_ = stack_.back();
                stack_.pop_back();
                break;
            default: break;  // physical range, units: not needed here
        }
        return nullptr;
    }

    void local(uint8_t tag, uint32_t udata, size_t length) {
        const LocalUsage usage{length == 4, udata};
        switch (tag) {
            case kUsage:
                if (l_.usages.size() < kMaxUsagesPerField) l_.usages.push_back(usage);
                break;
            case kUsageMin: l_.rangeMin = usage; break;
            case kUsageMax: l_.rangeMax = usage; break;
            default: break;  // designators, strings, delimiters
        }
    }

    // Runs when the main item arrives, not when the usage is read, so a short usage takes the
    // usage page in force at that moment. A four-byte 0x00010030 gives page 1, usage 0x30,
    // whatever the current page.
    UsagePair resolve(const LocalUsage& u) const {
        if (u.hasPage) return {u.value >> 16, u.value & 0xFFFF};
        return {g_.usagePage, u.value & 0xFFFF};
    }

    // The field's usages: the listed ones, then a range, at most kMaxUsagesPerField.
    std::vector<UsagePair> usages() const {
        std::vector<UsagePair> list;
        for (const LocalUsage& u : l_.usages) list.push_back(resolve(u));
        if (l_.rangeMin && l_.rangeMax) {
            const UsagePair lo = resolve(*l_.rangeMin), hi = resolve(*l_.rangeMax);
            // The whole range lies on the page of its lower end. A minimum above the maximum adds
            // nothing, and the size test stops a range such as 0 to 0xFFFF at the limit.
            for (uint32_t u = lo.usage; u <= hi.usage && list.size() < kMaxUsagesPerField; ++u)
                list.push_back({lo.usagePage, u});
        }
        return list;
    }

    const char* add(Element e) {
        if (out_.elements.size() >= kMaxElements) return "too many elements";
        // Cookies start at 1, so cookie n belongs to elements[n - 1]. The element is taken by
        // value, which lets field() reuse one Element for a series of calls.
        e.cookie = uint32_t(out_.elements.size() + 1);
        out_.elements.push_back(e);
        return nullptr;
    }

    const char* main(uint8_t tag, uint32_t flags) {
        const char* problem = nullptr;
        switch (tag) {
            case kCollection: problem = collection(flags); break;
            case kEndCollection:
                if (depth_ == 0)
                    problem = "end collection without collection";
                else
                    --depth_;
                break;
            case kInput: problem = field(ElementType::InputMisc, inputBits_, flags); break;
            case kOutput: problem = field(ElementType::Output, outputBits_, flags); break;
            case kFeature: problem = field(ElementType::Feature, featureBits_, flags); break;
            default: break;
        }
        // Each main item uses up the local items before it, even one with an unknown tag;
        // otherwise a collection's usage would leak into its first field.
        l_ = Locals{};
        return problem;
    }

    const char* collection(uint32_t kind) {
        if (depth_ >= kMaxCollectionDepth) return "collections nested too deep";
        const std::vector<UsagePair> list = usages();
        const UsagePair usage = list.empty() ? UsagePair{g_.usagePage, 0} : list.front();
        // Tested before depth_ is raised, so only outermost collections count. Kind 1 is an
        // application collection.
        if (depth_ == 0 && (kind & 0xFF) == 1) out_.applicationUsages.push_back(usage);
        ++depth_;
        Element e;
        e.type = ElementType::Collection;
        e.usagePage = usage.usagePage;
        e.usage = usage.usage;
        return add(e);
    }

    // The order of the tests matters: a one-bit 0..1 field on page 7, such as a keyboard modifier,
    // becomes a button and not scan codes, and a one-bit field in the axis range is a button as
    // well.
    static ElementType inputType(const UsagePair& u, uint32_t bits, int32_t lo, int32_t hi) {
        if (u.usagePage == 9 || (bits == 1 && lo == 0 && hi == 1)) return ElementType::InputButton;
        if (u.usagePage == 1 && u.usage >= 0x30 && u.usage <= 0x38) return ElementType::InputAxis;
        if (u.usagePage == 7) return ElementType::InputScanCodes;
        return ElementType::InputMisc;
    }

    // Adds the elements of one input, output or feature item. The kind InputMisc stands for any
    // input, and inputType() then picks the exact type. offsets is the table for this kind of
    // report.
    const char* field(ElementType kind, std::array<uint32_t, 256>& offsets, uint32_t flags) {
        const uint64_t bits = uint64_t(g_.reportSize) * g_.reportCount;
        uint32_t& offset = offsets[g_.reportID];
        // The offset never passes kMaxReportBits, so the subtraction cannot wrap.
        if (bits > kMaxReportBits - offset) return "report too long";
        const uint32_t start = offset;
        // Advanced before the early returns, because padding and fields without usages still take
        // up room. Three one-bit buttons use bits 0 to 2, five constant bits follow, and the next
        // field starts at bit 8.
        offset += uint32_t(bits);
        const bool constant = flags & 1, variable = flags & 2;
        if (constant || g_.reportCount == 0 || g_.reportSize == 0) return nullptr;  // padding
        const std::vector<UsagePair> list = usages();
        if (list.empty()) return nullptr;
        const bool input = kind == ElementType::InputMisc;
        Element e;
        e.logicalMin = g_.logicalMin;
        e.logicalMax = g_.logicalMax;
        e.reportID = g_.reportID;
        e.bitSize = g_.reportSize;
        if (variable) {
            const uint32_t n = std::min<uint32_t>(g_.reportCount, kMaxUsagesPerField);
            for (uint32_t i = 0; i < n; ++i) {
                // When there are more values than usages, the last usage repeats: a count of 3
                // with usages X and Y gives X, Y, Y.
                const UsagePair u = list[std::min<size_t>(i, list.size() - 1)];
                e.usagePage = u.usagePage;
                e.usage = u.usage;
                e.bitOffset = start + i * g_.reportSize;
                e.type = input ? inputType(u, g_.reportSize, g_.logicalMin, g_.logicalMax) : kind;
                if (const char* problem = add(e)) return problem;
            }
            return nullptr;
        }
        // An array: each slot holds the index of a usage that is on; one element per usage.
        e.arrayItem = true;
        e.arraySlots = std::min<uint32_t>(g_.reportCount, kMaxArraySlots);
        e.bitOffset = start;
        for (size_t j = 0; j < list.size(); ++j) {
            e.usagePage = list[j].usagePage;
            e.usage = list[j].usage;
            // Indexes count up from the logical minimum. With a minimum of 1 and usages 0xE9, 0xEA
            // and 0xCD, the indexes are 1, 2 and 3, so a slot holding 2 turns 0xEA on.
            e.arrayIndex = uint32_t(int64_t(g_.logicalMin) + int64_t(j));
            e.type = input ? (list[j].usagePage == 7 ? ElementType::InputScanCodes : ElementType::InputButton) : kind;
            // The element's own value is only off or on; the field's range describes the indexes
            // in the slots.
            e.logicalMin = 0;
            e.logicalMax = 1;
            if (const char* problem = add(e)) return problem;
        }
        return nullptr;
    }

    ReportDescriptor out_;
    Globals g_;
    Locals l_;
    std::vector<Globals> stack_;
    int depth_ = 0;
    // The next free bit for each report ID, by kind of report. A descriptor may switch IDs and
    // come back, and the earlier count then goes on.
    std::array<uint32_t, 256> inputBits_{}, outputBits_{}, featureBits_{};
};

// Bits [offset, offset + size) of the data, least significant first; nullopt past the end.
std::optional<uint64_t> bitsAt(const uint8_t* data, size_t size, uint32_t offset, uint32_t bitSize) {
    // At most the low 32 bits are read, but the whole field must fit in the data. For bytes 0x34
    // 0x12, offset 4 and size 12 give 0x123.
    const uint32_t n = std::min<uint32_t>(bitSize, 32);
    if (uint64_t(offset) + bitSize > uint64_t(size) * 8) return std::nullopt;
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bit = offset + i;
        if (data[bit / 8] >> (bit % 8) & 1) v |= uint64_t(1) << i;
    }
    return v;
}

}  // namespace

std::optional<ReportDescriptor> parseReportDescriptor(const uint8_t* data, size_t size, std::string* error) {
    return Parser().run(data, size, error);
}

std::vector<ElementValue> decodeInputReport(const ReportDescriptor& descriptor, const uint8_t* data, size_t size) {
    std::vector<ElementValue> values;
    // The extra byte leaves room for a report ID in front of a report of full length.
    if (!data || size == 0 || size > kMaxReportBytes + 1) return values;
    uint8_t id = 0;
    if (descriptor.usesReportIDs) {
        id = data[0];
        ++data;
        --size;
    }
    for (const Element& e : descriptor.elements) {
        // A zero width must not get past here, as the sign test below shifts by n - 1.
        if (e.reportID != id || e.bitSize == 0) continue;
        if (e.type == ElementType::Collection || e.type == ElementType::Output || e.type == ElementType::Feature)
            continue;
        if (e.arrayItem) {
            bool on = false, complete = true;
            for (uint32_t s = 0; s < e.arraySlots && !on; ++s) {
                const auto slot = bitsAt(data, size, e.bitOffset + s * e.bitSize, e.bitSize);
                if (!slot)
                    complete = false;
                else if (*slot == e.arrayIndex)
                    on = true;
            }
            // A match in any slot settles the value as on. Off needs every slot to have been read:
            // if a short report cuts off a slot and the others don't match, the element is left
            // out instead of being shown as released.
            if (on || complete) values.push_back({e.cookie, on ? 1 : 0, e.bitSize});
            continue;
        }
        const auto raw = bitsAt(data, size, e.bitOffset, e.bitSize);
        if (!raw) continue;
        int64_t v = int64_t(*raw);
        const uint32_t n = std::min<uint32_t>(e.bitSize, 32);
        // Two's complement applies only when the logical minimum is negative. Eight bits holding
        // 0xFB read as 251, and with a minimum of -127 they become 251 - 256 = -5.
        if (e.logicalMin < 0 && n < 64 && (*raw >> (n - 1) & 1)) v -= int64_t(1) << n;
        values.push_back({e.cookie, v, e.bitSize});
    }
    return values;
}

}  // namespace hid
