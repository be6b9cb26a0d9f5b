/*
 * Builds, reads, converts, orders and prints single OSC arguments. Each factory pairs a type with
 * one slot of the storage variant, and the readers check the type before they touch that slot, so
 * the pairing must hold or std::get throws. Conversions mostly run through calculateDoubleValue,
 * with parseNumber reading strings and saturate narrowing the result to an integer. Arrays and
 * blobs sit behind shared pointers, so copying a value is cheap, and addValue gives an array its
 * own storage before changing it.
 */
#include "platform/osc/OSCValue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {
// The plain readers return references, so a type mismatch needs an object that outlives the call.
// These three fallbacks are allocated once and never deleted, which keeps such references valid
// even while static objects are being destroyed at exit.
const std::string& emptyString() {
    static const std::string* s = new std::string;
    return *s;
}
const std::vector<uint8_t>& emptyBytes() {
    static const auto* b = new std::vector<uint8_t>;
    return *b;
}
const OSCValue::ValueArray& emptyArray() {
    static const auto* a = new OSCValue::ValueArray;
    return *a;
}

// The types kept in the int64_t slot of the storage. Callers rely on this to use
// std::get<int64_t>, so a type added here must be stored that way too.
bool isIntegral(OSCValueType t) {
    return t == OSCValueType::Int || t == OSCValueType::LongLong || t == OSCValueType::Char ||
           t == OSCValueType::Bool || t == OSCValueType::TimeTag;
}

// Succeeds only when the whole string is one number: strtod skips leading white space, and the
// loop below skips trailing spaces and tabs. "12 " gives 12, while "12abc" and "" fail. On failure
// `out` keeps its old value. Whatever strtod takes counts as a number, including "1e3", "inf" and
// "nan".
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* begin = s.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    out = v;
    return true;
}

// Truncates toward zero, so -2.7 gives -2, and clamps what does not fit. Casting an out-of-range
// or NaN double to an integer is undefined behaviour, so every such input has to be caught before
// the final cast.
template <class Int>
Int saturate(double v) {
    if (std::isnan(v)) return 0;
    // For int64_t the maximum rounds up to 2^63 as a double, a value that no longer fits. Testing
    // with >= rather than > catches exactly that input.
    if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    return static_cast<Int>(v);
}

// Red 1, green 0.5, blue 0, alpha 1 gives "#FF8000FF": 0.5 * 255 is 127.5, which lround takes to
// 128, hex 80.
std::string hexColor(const OSCColor& c) {
    auto byte = [](double v) {
        // Written as a negation so that NaN lands here as well as zero and negatives; `v <= 0`
        // would let NaN through to lround.
        if (!(v > 0)) return 0;
        if (v >= 1) return 255;
        return static_cast<int>(std::lround(v * 255.0));
    };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
    return buf;
}
}  // namespace

OSCValue OSCValue::createWithInt(int32_t v) { return OSCValue(OSCValueType::Int, int64_t{v}); }
// Widening a float to double is exact, so floatValue gets the same float back and both floating
// types can share one slot.
OSCValue OSCValue::createWithFloat(float v) { return OSCValue(OSCValueType::Float, double{v}); }
OSCValue OSCValue::createWithString(std::string v) { return OSCValue(OSCValueType::String, std::move(v)); }
// The unsigned tag keeps its 64 bits in the signed slot. Readers must cast back to uint64_t, or a
// tag with the top bit set would come out negative.
OSCValue OSCValue::createWithTimeTag(uint64_t v) { return OSCValue(OSCValueType::TimeTag, static_cast<int64_t>(v)); }
OSCValue OSCValue::createWithLongLong(int64_t v) { return OSCValue(OSCValueType::LongLong, v); }
OSCValue OSCValue::createWithDouble(double v) { return OSCValue(OSCValueType::Double, v); }
OSCValue OSCValue::createWithChar(char v) { return OSCValue(OSCValueType::Char, int64_t{v}); }
OSCValue OSCValue::createWithColor(const OSCColor& v) { return OSCValue(OSCValueType::Color, v); }
OSCValue OSCValue::createWithMIDI(const OSCMIDIValue& v) { return OSCValue(OSCValueType::MIDI, v); }
OSCValue OSCValue::createWithBool(bool v) { return OSCValue(OSCValueType::Bool, int64_t{v ? 1 : 0}); }
OSCValue OSCValue::createWithNil() { return OSCValue(OSCValueType::Nil, std::monostate{}); }
OSCValue OSCValue::createWithInfinity() { return OSCValue(OSCValueType::Infinity, std::monostate{}); }
// The array's vector is mutable because addValue grows it in place; a blob's vector is const and
// is never changed once built.
OSCValue OSCValue::createArray() { return OSCValue(OSCValueType::Array, std::make_shared<ValueArray>()); }
OSCValue OSCValue::createWithBlob(std::vector<uint8_t> bytes) {
    return OSCValue(OSCValueType::Blob, std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

void OSCValue::addValue(const OSCValue& value) {
    if (type_ != OSCValueType::Array) return;
    auto& arr = std::get<std::shared_ptr<ValueArray>>(storage_);
    if (arr.use_count() > 1) arr = std::make_shared<ValueArray>(*arr);  // copies share until written
    arr->push_back(value);
}

const OSCValue::ValueArray& OSCValue::valueArray() const {
    if (type_ != OSCValueType::Array) return emptyArray();
    return *std::get<std::shared_ptr<ValueArray>>(storage_);
}

// The plain readers never convert: a Float holding 3 reads as 0 here, while calculateIntValue
// gives 3.
int32_t OSCValue::intValue() const {
    return type_ == OSCValueType::Int ? static_cast<int32_t>(std::get<int64_t>(storage_)) : 0;
}
float OSCValue::floatValue() const {
    return type_ == OSCValueType::Float ? static_cast<float>(std::get<double>(storage_)) : 0.0f;
}
const std::string& OSCValue::stringValue() const {
    return type_ == OSCValueType::String ? std::get<std::string>(storage_) : emptyString();
}
uint64_t OSCValue::timeTagValue() const {
    return type_ == OSCValueType::TimeTag ? static_cast<uint64_t>(std::get<int64_t>(storage_)) : 0;
}
int64_t OSCValue::longLongValue() const { return type_ == OSCValueType::LongLong ? std::get<int64_t>(storage_) : 0; }
double OSCValue::doubleValue() const { return type_ == OSCValueType::Double ? std::get<double>(storage_) : 0.0; }
char OSCValue::charValue() const {
    return type_ == OSCValueType::Char ? static_cast<char>(std::get<int64_t>(storage_)) : '\0';
}
OSCColor OSCValue::colorValue() const {
    return type_ == OSCValueType::Color ? std::get<OSCColor>(storage_) : OSCColor{0, 0, 0, 0};
}
OSCMIDIValue OSCValue::midiValue() const {
    return type_ == OSCValueType::MIDI ? std::get<OSCMIDIValue>(storage_) : OSCMIDIValue{};
}
bool OSCValue::boolValue() const { return type_ == OSCValueType::Bool && std::get<int64_t>(storage_) != 0; }
const std::vector<uint8_t>& OSCValue::blobValue() const {
    return type_ == OSCValueType::Blob ? *std::get<Bytes>(storage_) : emptyBytes();
}

// The common path for numeric conversion. A Char reads as its code, so 'A' is 65, and a Bool as 0
// or 1. A result of 0 may also mean that the value holds no number; hasNumericValue tells the two
// apart.
double OSCValue::calculateDoubleValue() const {
    switch (type_) {
        case OSCValueType::Int:
        case OSCValueType::LongLong:
        case OSCValueType::Char:
        case OSCValueType::Bool: return static_cast<double>(std::get<int64_t>(storage_));
        // Goes through uint64_t first, so a tag with the top bit set becomes a large positive
        // number.
        case OSCValueType::TimeTag: return static_cast<double>(static_cast<uint64_t>(std::get<int64_t>(storage_)));
        case OSCValueType::Float:
        case OSCValueType::Double: return std::get<double>(storage_);
        case OSCValueType::Infinity: return std::numeric_limits<double>::infinity();
        case OSCValueType::String: {
            double v = 0;
            return parseNumber(std::get<std::string>(storage_), v) ? v : 0.0;
        }
        default: return 0.0;
    }
}

// Has to accept the same types that calculateDoubleValue reads as numbers; a type added to one
// switch belongs in the other.
bool OSCValue::hasNumericValue() const {
    double v = 0;
    switch (type_) {
        case OSCValueType::Int:
        case OSCValueType::Float:
        case OSCValueType::LongLong:
        case OSCValueType::Double:
        case OSCValueType::Char:
        case OSCValueType::Bool:
        case OSCValueType::TimeTag:
        case OSCValueType::Infinity: return true;
        case OSCValueType::String: return parseNumber(std::get<std::string>(storage_), v);
        default: return false;
    }
}

float OSCValue::calculateFloatValue() const { return static_cast<float>(calculateDoubleValue()); }

// Everything but Int goes through double and is clamped: a LongLong of 5000000000 reads as
// 2147483647, and infinity does too.
int32_t OSCValue::calculateIntValue() const {
    if (type_ == OSCValueType::Int) return intValue();
    return saturate<int32_t>(calculateDoubleValue());
}

int64_t OSCValue::calculateLongLongValue() const {
    // Reads the stored integer directly, because a double holds integers exactly only up to 2^53.
    // Time tags are left to the double path, where one above the int64_t range clamps to the
    // maximum instead of turning negative.
    if (isIntegral(type_) && type_ != OSCValueType::TimeTag) return std::get<int64_t>(storage_);
    return saturate<int64_t>(calculateDoubleValue());
}

bool OSCValue::calculateBoolValue() const {
    if (type_ == OSCValueType::Infinity) return true;
    if (type_ == OSCValueType::String) {
        const auto& s = std::get<std::string>(storage_);
        // These spellings are matched exactly. Any other string is judged as a number: "2" is
        // true, while "0", "TRUE" and "hello" are false.
        if (s == "true" || s == "YES" || s == "yes") return true;
    }
    double v = calculateDoubleValue();
    return !std::isnan(v) && v != 0.0;
}

std::string OSCValue::calculateStringValue() const {
    char buf[64];
    switch (type_) {
        case OSCValueType::String: return std::get<std::string>(storage_);
        case OSCValueType::Int:
        case OSCValueType::LongLong: return std::to_string(std::get<int64_t>(storage_));
        case OSCValueType::TimeTag: return std::to_string(static_cast<uint64_t>(std::get<int64_t>(storage_)));
        case OSCValueType::Char: return std::string(1, charValue());
        case OSCValueType::Bool: return boolValue() ? "true" : "false";
        case OSCValueType::Float:
        // %g keeps six significant digits, so a float 0.1 prints as "0.1" although its double form
        // has more digits, and 1234567 prints as "1.23457e+06".
        case OSCValueType::Double: std::snprintf(buf, sizeof buf, "%g", std::get<double>(storage_)); return buf;
        case OSCValueType::Color: return hexColor(std::get<OSCColor>(storage_));
        case OSCValueType::Infinity: return "inf";
        case OSCValueType::MIDI: {
            auto m = std::get<OSCMIDIValue>(storage_);
            std::snprintf(buf, sizeof buf, "%d %d %d %d", m.port, m.status, m.data1, m.data2);
            return buf;
        }
        // Members are printed recursively and strings are not quoted: an array of 1, true and "a"
        // gives "[1, true, a]".
        case OSCValueType::Array: {
            std::string out = "[";
            bool first = true;
            for (const auto& v : valueArray()) {
                if (!first) out += ", ";
                first = false;
                out += v.calculateStringValue();
            }
            return out + "]";
        }
        default: return "";
    }
}

// Values of different types never compare equal, whatever they hold: Int 5 sorts before LongLong 5
// because of the enum order. Changing the numbers in OSCValueType therefore changes this order.
int OSCValue::compare(const OSCValue& other) const {
    if (type_ != other.type_) return type_ < other.type_ ? -1 : 1;
    auto cmp = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    switch (type_) {
        case OSCValueType::Int:
        case OSCValueType::LongLong:
        case OSCValueType::Char:
        case OSCValueType::Bool:
        case OSCValueType::TimeTag: return cmp(std::get<int64_t>(storage_), std::get<int64_t>(other.storage_));
        case OSCValueType::Float:
        case OSCValueType::Double: {
            double a = std::get<double>(storage_), b = std::get<double>(other.storage_);
            // NaN equals NaN and sorts after every other number. Plain < would report NaN as equal
            // to everything, since both of its tests would be false.
            if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
            return cmp(a, b);
        }
        case OSCValueType::String:
            return std::get<std::string>(storage_).compare(std::get<std::string>(other.storage_)) < 0
                       ? -1
                       : (std::get<std::string>(storage_) == std::get<std::string>(other.storage_) ? 0 : 1);
        case OSCValueType::Color: {
            auto a = std::get<OSCColor>(storage_), b = std::get<OSCColor>(other.storage_);
            if (int c = cmp(a.red, b.red)) return c;
            if (int c = cmp(a.green, b.green)) return c;
            if (int c = cmp(a.blue, b.blue)) return c;
            return cmp(a.alpha, b.alpha);
        }
        case OSCValueType::MIDI: {
            auto a = std::get<OSCMIDIValue>(storage_), b = std::get<OSCMIDIValue>(other.storage_);
            // Packs the four bytes into one integer so that port decides first, then status, data1
            // and data2. Port 1, status 0x90, data 60 and 100 become 0x01903C64.
            auto pack = [](const OSCMIDIValue& m) {
                return (uint32_t{m.port} << 24) | (uint32_t{m.status} << 16) | (uint32_t{m.data1} << 8) | m.data2;
            };
            return cmp(pack(a), pack(b));
        }
        // The first differing member decides; if one array is a prefix of the other, the shorter
        // sorts first, so [1, 2] comes before [1, 2, 0].
        case OSCValueType::Array: {
            const auto& a = valueArray();
            const auto& b = other.valueArray();
            for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
                if (int c = a[i].compare(b[i])) return c;
            }
            return cmp(a.size(), b.size());
        }
        case OSCValueType::Blob: {
            const auto& a = blobValue();
            const auto& b = other.blobValue();
            return a < b ? -1 : (b < a ? 1 : 0);
        }
        // Nil and Infinity carry no content, so equal types are enough.
        default: return 0;
    }
}

// Unlike the calculate readers, which fall back to 0, this reports a failed conversion: "abc" to
// Int gives nullopt, not 0. TimeTag, Color, MIDI, Array and Blob can be reached only from their
// own type.
std::optional<OSCValue> OSCValue::createValByConvertingToType(OSCValueType type) const {
    // Must come before the blob test, so that a blob asked for as a blob still succeeds.
    if (type == type_) return *this;
    if (type_ == OSCValueType::Blob) return std::nullopt;  // bytes convert to nothing
    bool numeric = isIntegral(type_) || type_ == OSCValueType::Float || type_ == OSCValueType::Double ||
                   type_ == OSCValueType::Infinity;
    double num = 0;
    // For a string, `numeric` depends on its content, and the parsed number is kept in `num` so
    // the cases below need not parse again.
    if (type_ == OSCValueType::String) numeric = parseNumber(stringValue(), num);
    if (numeric && type_ != OSCValueType::String) num = calculateDoubleValue();
    switch (type) {
        case OSCValueType::Int:
            if (!numeric) return std::nullopt;
            return createWithInt(saturate<int32_t>(num));
        case OSCValueType::LongLong:
            if (!numeric) return std::nullopt;
            return createWithLongLong(saturate<int64_t>(num));
        case OSCValueType::Float:
            if (!numeric) return std::nullopt;
            return createWithFloat(static_cast<float>(num));
        case OSCValueType::Double:
            if (!numeric) return std::nullopt;
            return createWithDouble(num);
        case OSCValueType::Char:
            if (!numeric) return std::nullopt;
            // Clamps to -128..127 before narrowing, so 200 becomes 127 rather than wrapping to a
            // negative code.
            return createWithChar(static_cast<char>(saturate<int8_t>(num)));
        case OSCValueType::Bool:
            // A string passes even when it holds no number, so "yes" converts to true and "hello"
            // to false instead of failing.
            if (!numeric && type_ != OSCValueType::String) return std::nullopt;
            return createWithBool(calculateBoolValue());
        case OSCValueType::String:
            if (type_ == OSCValueType::Nil) return std::nullopt;
            return createWithString(calculateStringValue());
        // Nil and Infinity have no content to fill in, so any source that gets this far converts,
        // arrays included.
        case OSCValueType::Nil: return createWithNil();
        case OSCValueType::Infinity: return createWithInfinity();
        default: return std::nullopt;
    }
}

// Bool is the one type whose tag depends on the value, which is why it is passed in. '\0' means
// the type has no tag; callers turn it into an empty string.
char OSCValue::typeTagCharForType(OSCValueType type, bool boolValue) {
    switch (type) {
        case OSCValueType::Int: return 'i';
        case OSCValueType::Float: return 'f';
        case OSCValueType::String: return 's';
        case OSCValueType::TimeTag: return 't';
        case OSCValueType::LongLong: return 'h';
        case OSCValueType::Double: return 'd';
        case OSCValueType::Char: return 'c';
        case OSCValueType::Color: return 'r';
        case OSCValueType::MIDI: return 'm';
        case OSCValueType::Bool: return boolValue ? 'T' : 'F';
        case OSCValueType::Nil: return 'N';
        case OSCValueType::Infinity: return 'I';
        case OSCValueType::Array: return '[';
        case OSCValueType::Blob: return 'b';
        default: return '\0';
    }
}

// Works from the type alone, so an array shows no member tags and Bool is given as "T".
std::string OSCValue::typeTagStringForType(OSCValueType type) {
    if (type == OSCValueType::Array) return "[]";
    char c = typeTagCharForType(type, true);
    return c ? std::string(1, c) : std::string();
}

// Nearly the inverse of typeTagCharForType: 'S' is accepted but written back as 's', and 'T' and
// 'F' both give Bool, so the caller must take the truth value from the tag itself. A closing ']'
// yields Unknown.
OSCValueType OSCValue::typeForTypeTagChar(char tag) {
    switch (tag) {
        case 'i': return OSCValueType::Int;
        case 'f': return OSCValueType::Float;
        case 's':
        case 'S': return OSCValueType::String;
        case 't': return OSCValueType::TimeTag;
        case 'h': return OSCValueType::LongLong;
        case 'd': return OSCValueType::Double;
        case 'c': return OSCValueType::Char;
        case 'r': return OSCValueType::Color;
        case 'm': return OSCValueType::MIDI;
        case 'T':
        case 'F': return OSCValueType::Bool;
        case 'N': return OSCValueType::Nil;
        case 'I': return OSCValueType::Infinity;
        case '[': return OSCValueType::Array;
        case 'b': return OSCValueType::Blob;
        default: return OSCValueType::Unknown;
    }
}

// Arrays nest by recursion: an array holding 1 and an inner array of true and false gives
// "[i[TF]]".
std::string OSCValue::typeTagString() const {
    if (type_ != OSCValueType::Array) {
        char c = typeTagCharForType(type_, boolValue());
        return c ? std::string(1, c) : std::string();
    }
    std::string out = "[";
    for (const auto& v : valueArray()) out += v.typeTagString();
    return out + "]";
}

Value OSCValue::jsonValue() const {
    switch (type_) {
        case OSCValueType::Int:
        case OSCValueType::LongLong: return Value(std::get<int64_t>(storage_));
        case OSCValueType::TimeTag: return Value(static_cast<double>(timeTagValue()));
        case OSCValueType::Float:
        case OSCValueType::Double: {
            double v = std::get<double>(storage_);
            // JSON has no notation for NaN or infinity, so those become null, as the Infinity type
            // does through the default case.
            return std::isfinite(v) ? Value(v) : Value();
        }
        case OSCValueType::String: return Value(std::get<std::string>(storage_));
        case OSCValueType::Char: return Value(std::string(1, charValue()));
        case OSCValueType::Bool: return Value(boolValue());
        case OSCValueType::Color: return Value(hexColor(std::get<OSCColor>(storage_)));
        case OSCValueType::MIDI: {
            auto m = midiValue();
            return Value::array({Value(int{m.port}), Value(int{m.status}), Value(int{m.data1}), Value(int{m.data2})});
        }
        case OSCValueType::Array: {
            Value::Array out;
            for (const auto& v : valueArray()) out.push_back(v.jsonValue());
            return Value(std::move(out));
        }
        default: return Value();
    }
}

// An Int 5 prints as "<OSCValue i 5>". Nil and blobs have no text, so only their tag shows,
// followed by a space.
std::string OSCValue::description() const {
    return "<OSCValue " + typeTagString() + " " + calculateStringValue() + ">";
}
