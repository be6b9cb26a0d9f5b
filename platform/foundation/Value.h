#pragma once
// Property-list value: null, bool, integer, real, string, data, date, array, dictionary.
// Snapshots, defaults, pasteboards and project files are Values.
//
// Equality is deep and strict about kinds: bool, integer and real are three different
// kinds, so true != 1 and 1 != 1.0 (as in property-list files). Reals compare by value,
// except that NaN equals NaN so every value equals its own copy. Dates compare by seconds.
// Unsigned integers above INT64_MAX become reals (the nearest double) rather than wrapping.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <variant>
#include <vector>

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;  // sorted keys
    using Data = std::vector<uint8_t>;
    // Seconds since 2001-01-01 00:00:00 UTC (the property-list reference date).
    struct Date {
        double secondsSinceReferenceDate = 0;
        static Date now();
        static Date fromUnixTime(double seconds);
        double unixTime() const;
        // "YYYY-MM-DDTHH:MM:SSZ" (UTC, whole seconds rounded down).
        std::string isoString() const;
        bool operator==(const Date&) const = default;
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<int64_t>(i)) {}
    Value(long i) : v_(static_cast<int64_t>(i)) {}
    Value(long long i) : v_(static_cast<int64_t>(i)) {}
    Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
    Value(unsigned long long i);
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    static Value array(std::initializer_list<Value> items = {}) { return Value(Array(items)); }
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items = {}) {
        return Value(Dictionary(items));
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    static const char* typeName(Type t);

    // Converting reads (numbers convert among themselves; a numeric string converts to a
    // number; anything else gives the fallback). Reals convert to integers toward zero,
    // clamped to the int64 range; NaN gives the fallback. toBool also takes "yes"/"true"
    // and "no"/"false" in any case; toString writes bools as "1"/"0" and reals in their
    // shortest exact form. Strings are read without regard to the C locale.
    bool toBool(bool fallback = false) const;
    int64_t toInt(int64_t fallback = 0) const;
    double toDouble(double fallback = 0) const;
    std::string toString(const std::string& fallback = "") const;

    // Exact reads: the stored value, or an empty static one of the type.
    const std::string& asString() const;
    const Data& asData() const;
    Date asDate() const;
    const Array& asArray() const;
    const Dictionary& asDictionary() const;
    Array* arrayPtr() { return std::get_if<Array>(&v_); }
    Dictionary* dictionaryPtr() { return std::get_if<Dictionary>(&v_); }
    const Array* arrayPtr() const { return std::get_if<Array>(&v_); }
    const Dictionary* dictionaryPtr() const { return std::get_if<Dictionary>(&v_); }

    // Dictionary access. The const form answers a null Value for a missing key or a
    // non-dictionary; the mutable form and set() turn any non-dictionary (null or otherwise)
    // into an empty dictionary first.
    const Value& operator[](const std::string& key) const;
    Value& operator[](const std::string& key);
    bool has(const std::string& key) const;
    void set(const std::string& key, Value value);
    bool remove(const std::string& key);
    std::vector<std::string> keys() const;

    // Array access; out-of-range reads answer a null Value.
    const Value& at(size_t index) const;
    void push_back(Value value);  // turns any non-array into an empty array first
    size_t size() const;          // members of an array or dictionary, bytes of data, else 0
    bool empty() const { return size() == 0; }

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A short human-readable form (for logs and descriptions).
    std::string debugString() const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, Array, Dictionary> v_;
};
