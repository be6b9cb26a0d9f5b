/*
 * Assembles the bytes of a binary property list by hand, one object at a time. The methods that
 * make an object append its encoded bytes to a shared list and return its index; array and dict
 * take such indexes as references, and build takes one as the top object. Nothing checks the
 * references, so a test can also write lists that point to themselves or to objects that do not
 * exist. build comes last and lays out the magic, the objects, the offset table and the trailer.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plisttest {
// Hand-made binary property lists: 2-byte object references, 4-byte offsets.
struct BinaryBuilder {
    // An object's position here is its reference number, so reordering entries would redirect
    // references already written.
    std::vector<Value::Data> objects;

    size_t add(Value::Data bytes) {
        objects.push_back(std::move(bytes));
        return objects.size() - 1;
    }
    // High byte first. A reference above 65535 loses its upper bits.
    static void putRef(Value::Data& out, size_t ref) {
        out.push_back(static_cast<uint8_t>(ref >> 8));
        out.push_back(static_cast<uint8_t>(ref));
    }
    // Counts up to 14 fit in the marker's low four bits; 0xF there means that an integer object
    // with the count follows. An array of 300 starts AF 11 01 2C.
    static Value::Data header(uint8_t kind, size_t count) {
        if (count < 15) return {static_cast<uint8_t>(kind << 4 | count)};
        if (count < 65536)
            return {static_cast<uint8_t>(kind << 4 | 0xF), 0x11, static_cast<uint8_t>(count >> 8),
                    static_cast<uint8_t>(count)};
        return {static_cast<uint8_t>(kind << 4 | 0xF), 0x12,
                static_cast<uint8_t>(count >> 24),     static_cast<uint8_t>(count >> 16),
                static_cast<uint8_t>(count >> 8),      static_cast<uint8_t>(count)};
    }
    size_t array(const std::vector<size_t>& refs) {
        Value::Data d = header(0xA, refs.size());
        for (size_t r : refs) putRef(d, r);
        return add(d);
    }
    // All keys come before all values, and the count is taken from the keys alone.
    size_t dict(const std::vector<size_t>& keys, const std::vector<size_t>& values) {
        Value::Data d = header(0xD, keys.size());
        for (size_t r : keys) putRef(d, r);
        for (size_t r : values) putRef(d, r);
        return add(d);
    }
    size_t ascii(const std::string& s) {
        Value::Data d = header(0x5, s.size());
        d.insert(d.end(), s.begin(), s.end());
        return add(d);
    }
    // The count is in 16-bit units, not bytes, so a surrogate pair counts as two.
    size_t utf16(const std::vector<uint16_t>& units) {
        Value::Data d = header(0x6, units.size());
        for (uint16_t u : units) {
            d.push_back(static_cast<uint8_t>(u >> 8));
            d.push_back(static_cast<uint8_t>(u));
        }
        return add(d);
    }
    // The low four bits of the marker are a power of two: 2^4 = 16 bytes.
    size_t int128(uint64_t high, uint64_t low) {
        Value::Data d{0x14};
        for (int i = 7; i >= 0; --i) d.push_back(static_cast<uint8_t>(high >> (8 * i)));
        for (int i = 7; i >= 0; --i) d.push_back(static_cast<uint8_t>(low >> (8 * i)));
        return add(d);
    }
    size_t data(size_t length, uint8_t fill) {
        Value::Data d = header(0x4, length);
        d.insert(d.end(), length, fill);
        return add(d);
    }
    size_t date(double seconds) {
        uint64_t bits;
        std::memcpy(&bits, &seconds, 8);
        Value::Data d{0x33};
        for (int i = 7; i >= 0; --i) d.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return add(d);
    }
    Value::Data build(size_t top) const {
        Value::Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint32_t> offsets;
        for (const auto& o : objects) {
            offsets.push_back(static_cast<uint32_t>(out.size()));
            out.insert(out.end(), o.begin(), o.end());
        }
        // Taken before the offsets are appended, since the trailer must point at the first of
        // them.
        uint64_t table = out.size();
        for (uint32_t off : offsets)
            for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(off >> (8 * i)));
        Value::Data trailer(32, 0);
        // The widths of an offset and of a reference, which must match the four bytes written
        // above and the two of putRef.
        trailer[6] = 4;
        trailer[7] = 2;
        auto put64 = [&](size_t at, uint64_t v) {
            for (int i = 0; i < 8; ++i) trailer[at + i] = static_cast<uint8_t>(v >> (8 * (7 - i)));
        };
        put64(8, objects.size());
        put64(16, top);
        put64(24, table);
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }
};

}  // namespace plisttest
