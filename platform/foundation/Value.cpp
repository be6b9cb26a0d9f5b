/*
 * Implements a variant value and its conversions, lookups, comparison and debug text. The to...
 * methods convert between scalar types and answer the caller's fallback when they can't, while the
 * as... methods answer only a value of their own type and otherwise an empty one. String
 * conversions share parseNumber(), which tries an exact integer before a real. Const lookups leave
 * the value alone; the non-const operator[] and push_back() turn it into the container they need.
 * Dates count seconds from 2001 and become calendar text through integer arithmetic, without the
 * time zone database.
 */
#include "platform/foundation/Value.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <locale.h>
#include <stdlib.h>

namespace {
// Seconds between 1970-01-01 and 2001-01-01.
constexpr double kReferenceDateOffset = 978307200.0;

// The result points into the caller's text, which must outlive it. Text of white space alone gives
// an empty view.
std::string_view trimmed(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Folds only A to Z, so the locale has no influence and other bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A whole-string number: an integer (exact) or a real. Locale-independent.
struct ParsedNumber {
    // While this is false, the other fields carry no result.
    bool ok = false;
    bool isInteger = false;
    // Counts only with isInteger set: "12.5" leaves 12 here from the first attempt, and its value
    // is in real.
    int64_t integer = 0;
    double real = 0;
};

ParsedNumber parseNumber(std::string_view text) {
    ParsedNumber out;
    std::string_view s = trimmed(text);
    // from_chars takes a minus sign but no plus, so one plus is dropped: "+5" reads as 5.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return out;
    const char* end = s.data() + s.size();
    auto ir = std::from_chars(s.data(), end, out.integer);
    // The integer stands only if it used up the text. "12" ends here; "12.5" stops at the point
    // and an integer beyond 64 bits is out of range, so both are read again as reals.
    if (ir.ec == std::errc() && ir.ptr == end) {
        out.ok = out.isInteger = true;
        out.real = static_cast<double>(out.integer);
        return out;
    }
    // This also accepts "inf" and "nan", so callers that can't use a NaN test for it.
    auto rr = std::from_chars(s.data(), end, out.real, std::chars_format::general);
    // Tested before the error code, as an out-of-range number still reports where it ended:
    // "1e999x" is refused, while "1e999" goes on to become infinity.
    if (rr.ptr != end) return out;
    if (rr.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity, underflow zero (from_chars leaves the value unset).
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        // strtod_l needs a terminating NUL, which a view into longer text doesn't have.
        std::string copy(s);
        out.real = strtod_l(copy.c_str(), nullptr, cLocale);
    } else if (rr.ec != std::errc()) {
        return out;
    }
    out.ok = true;
    return out;
}

// Cuts toward zero, so -2.7 gives -2, and holds values beyond the range at its ends. Callers must
// sort out NaN first: it passes both comparisons, and its cast is undefined.
int64_t clampToInt(double d) {
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit) return std::numeric_limits<int64_t>::max();
    if (d <= -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

std::string realText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01. With years starting in March, a leap day comes last and doesn't
    // shift the months before it. For 1970-01-01, z goes from 0 to 719468.
    z += 719468;
    // An era is 400 years, or 146097 days. The adjustment makes the division round down for
    // negative days. 719468 lies in era 4, with 135080 days left over.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365, which gives a year of the era from 0 to 399;
    // 135080 gives 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March as 0, using the 153 days that five months from March take. Day 306
    // of the year gives month 10, which is January, and day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year: 369 + 1600 + 1 is 1970.
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    // As unsigned char, bytes from 0x80 up don't pass for control characters below 0x20, so UTF-8
    // text goes through unchanged.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Calls itself for the items of arrays and dictionaries, adding to one string throughout. Strings
// and keys are quoted, so the text "1" can be told from the number 1.
void appendDebug(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: out += "null"; break;
        case Value::Type::Bool: out += v.toBool() ? "true" : "false"; break;
        case Value::Type::Integer:
        case Value::Type::Real: out += v.toString(); break;
        case Value::Type::String: appendQuoted(out, v.asString()); break;
        case Value::Type::Data: {
            const auto& d = v.asData();
            // Keeps long data short: 40 bytes show the first 32 in hexadecimal, then "... 40
            // bytes".
            constexpr size_t shown = 32;
            out += '<';
            char buf[4];
            for (size_t i = 0; i < d.size() && i < shown; ++i) {
                std::snprintf(buf, sizeof buf, "%02x", d[i]);
                out += buf;
            }
            if (d.size() > shown) out += "... " + std::to_string(d.size()) + " bytes";
            out += '>';
            break;
        }
        case Value::Type::Date: out += v.asDate().isoString(); break;
        case Value::Type::Array: {
            out += '[';
            bool first = true;
            for (const auto& item : v.asArray()) {
                if (!first) out += ", ";
                first = false;
                appendDebug(out, item);
            }
            out += ']';
            break;
        }
        case Value::Type::Dictionary: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : v.asDictionary()) {
                if (!first) out += ", ";
                first = false;
                appendQuoted(out, key);
                out += ": ";
                appendDebug(out, item);
            }
            out += '}';
            break;
        }
    }
}
}  // namespace

Value::Date Value::Date::now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixTime(std::chrono::duration<double>(since).count());
}

Value::Date Value::Date::fromUnixTime(double seconds) { return Date{seconds - kReferenceDateOffset}; }

double Value::Date::unixTime() const { return secondsSinceReferenceDate + kReferenceDateOffset; }

std::string Value::Date::isoString() const {
    // Rounds down, not toward zero, so half a second before 1970 becomes -1 and prints as 23:59:59
    // on 1969-12-31.
    double unix = std::floor(unixTime());
    // Must come before the cast, which is undefined for a NaN, an infinity or a number too large
    // for int64_t.
    if (!std::isfinite(unix) || std::fabs(unix) > 1e15) return "invalid date";
    auto secs = static_cast<int64_t>(unix);
    // Division cuts toward zero, so negative seconds are shifted first: -1 gives day -1 and leaves
    // 86399 seconds, keeping rest between 0 and 86399.
    int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t rest = secs - days * 86400;
    int64_t year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

// Numbers above the int64_t range become reals and may lose low digits; the others stay exact
// integers.
Value::Value(unsigned long long i) {
    if (i > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()))
        v_ = static_cast<double>(i);
    else
        v_ = static_cast<int64_t>(i);
}

const char* Value::typeName(Type t) {
    switch (t) {
        case Type::Null: return "null";
        case Type::Bool: return "bool";
        case Type::Integer: return "integer";
        case Type::Real: return "real";
        case Type::String: return "string";
        case Type::Data: return "data";
        case Type::Date: return "date";
        case Type::Array: return "array";
        case Type::Dictionary: return "dictionary";
    }
    return "unknown";
}

// Strings are tried as words in either case, then as numbers, so " Yes " and "0.5" are true and
// "0.0" is false. NaN, other text and types without a case here give the fallback.
bool Value::toBool(bool fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_);
        case Type::Integer: return std::get<int64_t>(v_) != 0;
        case Type::Real: {
            double d = std::get<double>(v_);
            return std::isnan(d) ? fallback : d != 0;
        }
        case Type::String: {
            std::string_view s = trimmed(std::get<std::string>(v_));
            if (equalsIgnoringCase(s, "yes") || equalsIgnoringCase(s, "true")) return true;
            if (equalsIgnoringCase(s, "no") || equalsIgnoringCase(s, "false")) return false;
            ParsedNumber n = parseNumber(s);
            if (!n.ok || std::isnan(n.real)) return fallback;
            return n.isInteger ? n.integer != 0 : n.real != 0;
        }
        default: return fallback;
    }
}

// Reals and real text lose their fraction and are held within range: "7.9" gives 7 and "1e30" the
// largest int64_t. An integer in text is kept exact, without a detour through double.
int64_t Value::toInt(int64_t fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return std::get<int64_t>(v_);
        case Type::Real: {
            double d = std::get<double>(v_);
            return std::isnan(d) ? fallback : clampToInt(d);
        }
        case Type::String: {
            ParsedNumber n = parseNumber(std::get<std::string>(v_));
            if (!n.ok || std::isnan(n.real)) return fallback;
            return n.isInteger ? n.integer : clampToInt(n.real);
        }
        default: return fallback;
    }
}

// Unlike toInt() and toBool(), this hands a NaN on instead of the fallback. Integers beyond 2^53
// may be rounded.
double Value::toDouble(double fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        case Type::String: {
            ParsedNumber n = parseNumber(std::get<std::string>(v_));
            return n.ok ? n.real : fallback;
        }
        default: return fallback;
    }
}

std::string Value::toString(const std::string& fallback) const {
    switch (type()) {
        case Type::String: return std::get<std::string>(v_);
        case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
        case Type::Integer: return std::to_string(std::get<int64_t>(v_));
        case Type::Real: return realText(std::get<double>(v_));
        default: return fallback;
    }
}

// Doesn't convert: an integer gives the empty string. The reference points into this value, or to
// a shared empty object, so it mustn't be used after the value changes or goes away. The data,
// array and dictionary forms work alike.
const std::string& Value::asString() const {
    static const std::string empty;
    const auto* p = std::get_if<std::string>(&v_);
    return p ? *p : empty;
}

const Value::Data& Value::asData() const {
    static const Data empty;
    const auto* p = std::get_if<Data>(&v_);
    return p ? *p : empty;
}

Value::Date Value::asDate() const {
    const auto* p = std::get_if<Date>(&v_);
    return p ? *p : Date{};
}

const Value::Array& Value::asArray() const {
    static const Array empty;
    const auto* p = std::get_if<Array>(&v_);
    return p ? *p : empty;
}

const Value::Dictionary& Value::asDictionary() const {
    static const Dictionary empty;
    const auto* p = std::get_if<Dictionary>(&v_);
    return p ? *p : empty;
}

// A missing key or a value that is no dictionary gives a shared null, so lookups can be chained
// through absent levels without checks. Nothing is added.
const Value& Value::operator[](const std::string& key) const {
    static const Value null;
    const auto* d = dictionaryPtr();
    if (!d) return null;
    auto it = d->find(key);
    return it == d->end() ? null : it->second;
}

// Made for writing: a value of another type is replaced by an empty dictionary and loses its
// contents, and a missing key is added. Use has() or the const form just to look.
Value& Value::operator[](const std::string& key) {
    if (!isDictionary()) v_ = Dictionary();
    return std::get<Dictionary>(v_)[key];
}

// A key stored with a null counts as present here, though the const operator[] gives null for it
// as for a missing one.
bool Value::has(const std::string& key) const {
    const auto* d = dictionaryPtr();
    return d && d->count(key) > 0;
}

// The argument is a copy of its own, so a part of this same value can be passed even when the call
// replaces the contents.
void Value::set(const std::string& key, Value value) { (*this)[key] = std::move(value); }

bool Value::remove(const std::string& key) {
    auto* d = dictionaryPtr();
    return d && d->erase(key) > 0;
}

// The keys are copies, so a caller may remove entries while going through them.
std::vector<std::string> Value::keys() const {
    std::vector<std::string> out;
    if (const auto* d = dictionaryPtr()) {
        out.reserve(d->size());
        for (const auto& entry : *d) out.push_back(entry.first);
    }
    return out;
}

// An index past the end gives the same null as a value that is no array.
const Value& Value::at(size_t index) const {
    static const Value null;
    const auto* a = arrayPtr();
    return a && index < a->size() ? (*a)[index] : null;
}

// Like the non-const operator[], this discards a value of another type and starts an empty array.
void Value::push_back(Value value) {
    if (!isArray()) v_ = Array();
    std::get<Array>(v_).push_back(std::move(value));
}

// Counts entries of containers and bytes of data. Strings give 0, whatever their length.
size_t Value::size() const {
    switch (type()) {
        case Type::Array: return std::get<Array>(v_).size();
        case Type::Dictionary: return std::get<Dictionary>(v_).size();
        case Type::Data: return std::get<Data>(v_).size();
        default: return 0;
    }
}

// Types must match before contents are compared, so integer 1 and real 1.0 differ. Containers
// compare item by item through this same operator.
bool Value::operator==(const Value& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::Null: return true;
        case Type::Bool: return std::get<bool>(v_) == std::get<bool>(other.v_);
        case Type::Integer: return std::get<int64_t>(v_) == std::get<int64_t>(other.v_);
        case Type::Real: {
            double a = std::get<double>(v_), b = std::get<double>(other.v_);
            // NaN equals NaN here, against the usual rule for doubles, so that a value equals its
            // own copy.
            return a == b || (std::isnan(a) && std::isnan(b));
        }
        case Type::String: return std::get<std::string>(v_) == std::get<std::string>(other.v_);
        case Type::Data: return std::get<Data>(v_) == std::get<Data>(other.v_);
        case Type::Date: {
            double a = std::get<Date>(v_).secondsSinceReferenceDate;
            double b = std::get<Date>(other.v_).secondsSinceReferenceDate;
            return a == b || (std::isnan(a) && std::isnan(b));
        }
        case Type::Array: return std::get<Array>(v_) == std::get<Array>(other.v_);
        case Type::Dictionary: return std::get<Dictionary>(v_) == std::get<Dictionary>(other.v_);
    }
    return false;
}

std::string Value::debugString() const {
    std::string out;
    appendDebug(out, *this);
    return out;
}
