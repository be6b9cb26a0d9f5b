#pragma once
// One OSC argument. A small immutable value type: messages hold their values inline, so
// building and dispatching a message allocates only the message itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"

// Colour components in device RGB, 0 to 1.
struct OSCColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const OSCColor&) const = default;
};

// A MIDI message carried as one OSC argument.
struct OSCMIDIValue {
    uint8_t port = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    bool operator==(const OSCMIDIValue&) const = default;
};

enum class OSCValueType : int32_t {
    Unknown = 0,
    Int = 1,
    Float = 2,
    String = 3,
    TimeTag = 4,
    LongLong = 5,
    Double = 6,
    Char = 7,
    Color = 8,
    MIDI = 9,
    Bool = 10,
    Nil = 11,
    Infinity = 12,
    Array = 13,
    Blob = 14,  // bytes: no number, no text
};

class OSCValue {
public:
    using ValueArray = std::vector<OSCValue>;

    OSCValue() = default;  // nil

    static OSCValue createWithInt(int32_t v);
    static OSCValue createWithFloat(float v);
    static OSCValue createWithString(std::string v);
    static OSCValue createWithTimeTag(uint64_t v);
    static OSCValue createWithLongLong(int64_t v);
    static OSCValue createWithDouble(double v);
    static OSCValue createWithChar(char v);
    static OSCValue createWithColor(const OSCColor& v);
    static OSCValue createWithMIDI(const OSCMIDIValue& v);
    static OSCValue createWithBool(bool v);
    static OSCValue createWithNil();
    static OSCValue createWithInfinity();
    static OSCValue createArray();
    static OSCValue createWithBlob(std::vector<uint8_t> bytes);

    OSCValueType type() const { return type_; }

    // Arrays only: appends (other types ignore it). Arrays are built before they are shared.
    void addValue(const OSCValue& value);
    // The members of an array; empty for other types.
    const ValueArray& valueArray() const;

    // Plain readers: the stored value when the type matches, else the type's zero.
    int32_t intValue() const;
    float floatValue() const;
    const std::string& stringValue() const;
    uint64_t timeTagValue() const;
    int64_t longLongValue() const;
    double doubleValue() const;
    char charValue() const;
    OSCColor colorValue() const;
    OSCMIDIValue midiValue() const;
    bool boolValue() const;
    // A blob's bytes; empty for other types.
    const std::vector<uint8_t>& blobValue() const;

    // Converting readers. Numbers, characters and booleans convert among themselves;
    // infinitum reads as +infinity; a string holding a number reads as that number;
    // anything else (blobs too) reads as 0. The integer forms saturate and read NaN as 0.
    double calculateDoubleValue() const;
    // Whether the value reads as a number: numbers, characters, booleans, infinitum, and
    // strings that hold a number.
    bool hasNumericValue() const;
    float calculateFloatValue() const;
    int32_t calculateIntValue() const;
    int64_t calculateLongLongValue() const;
    bool calculateBoolValue() const;
    std::string calculateStringValue() const;

    // 0 when both have the same type and content; otherwise the sign orders them (type first).
    int compare(const OSCValue& other) const;
    bool isEqual(const OSCValue& other) const { return compare(other) == 0; }
    bool operator==(const OSCValue& other) const { return isEqual(other); }

    // The value converted to another type, or nullopt when there is no sensible conversion.
    std::optional<OSCValue> createValByConvertingToType(OSCValueType type) const;

    // The OSC type tag of this value ('[' ... ']' for arrays).
    std::string typeTagString() const;
    static char typeTagCharForType(OSCValueType type, bool boolValue = false);
    static std::string typeTagStringForType(OSCValueType type);
    static OSCValueType typeForTypeTagChar(char tag);

    // JSON-ready form: numbers, strings, booleans, null; a colour as "#RRGGBBAA"; an array
    // as an array; MIDI as its four bytes; a blob as null.
    Value jsonValue() const;

    std::string description() const;

private:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    using Storage = std::variant<std::monostate, int64_t, double, std::string, OSCColor, OSCMIDIValue,
                                 std::shared_ptr<ValueArray>, Bytes>;
    OSCValue(OSCValueType type, Storage storage) : type_(type), storage_(std::move(storage)) {}

    OSCValueType type_ = OSCValueType::Nil;
    Storage storage_;
};
