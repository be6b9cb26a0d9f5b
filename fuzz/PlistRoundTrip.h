#pragma once
// What every property-list reader must keep: a value it reads and the writer accepts comes back
// from the writer's output in either format, equal but for the documented precision of dates.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace fuzzsupport {
// The value as XML keeps it: dates in whole seconds, rounded down.
inline Value wholeSeconds(const Value& v) {
    if (v.isDate()) return Value(Value::Date{std::floor(v.asDate().secondsSinceReferenceDate)});
    Value out = v;
    if (auto* a = out.arrayPtr())
        for (Value& item : *a) item = wholeSeconds(item);
    if (auto* d = out.dictionaryPtr())
        for (auto& [key, item] : *d) item = wholeSeconds(item);
    return out;
}

// Where `back` differs from `value`, or "" when it doesn't; binary dates keep microseconds,
// and whole seconds beyond about 68 years from 2001.
inline std::string difference(const Value& value, const Value& back, bool binary, const std::string& path = "") {
    if (value.isDate() && back.isDate()) {
        double a = value.asDate().secondsSinceReferenceDate, b = back.asDate().secondsSinceReferenceDate;
        double tolerance = !binary ? 0 : std::fabs(a) < 2.1e9 ? 2e-6 : 1;
        if (!binary) a = std::floor(a);
        return std::fabs(a - b) <= tolerance
                   ? ""
                   : path + ": date " + std::to_string(a) + " came back as " + std::to_string(b);
    }
    if (value.type() != back.type()) return path + ": kind changed";
    if (value.isArray()) {
        if (value.size() != back.size()) return path + ": size changed";
        for (size_t i = 0; i < value.size(); ++i) {
            std::string d = difference(value.at(i), back.at(i), binary, path + "/" + std::to_string(i));
            if (!d.empty()) return d;
        }
        return "";
    }
    if (value.isDictionary()) {
        if (value.keys() != back.keys()) return path + ": keys changed";
        for (const auto& [key, item] : value.asDictionary()) {
            std::string d = difference(item, back[key], binary, path + "/" + key);
            if (!d.empty()) return d;
        }
        return "";
    }
    double real = value.toDouble();  // a NaN has no sign in XML
    if (value.isReal() && !std::isnan(real) && std::signbit(real) != std::signbit(back.toDouble()))
        return path + ": sign lost";
    return value == back ? "" : path + ": " + value.debugString() + " came back as " + back.debugString();
}

inline void expectRoundTrip(const Value& value) {
    for (plist::Format format : {plist::Format::XML, plist::Format::Binary}) {
        std::string error;
        auto bytes = plist::serialize(value, format, &error);
        if (!bytes) continue;  // refused with a reason, as documented
        auto back = plist::parse(*bytes, &error);
        const bool binary = format == plist::Format::Binary;
        std::string d = back ? difference(value, *back, binary) : "unreadable: " + error;
        if (!d.empty()) {
            std::fprintf(stderr, "%s round trip lost the value: %s\n", binary ? "binary" : "XML", d.c_str());
            std::abort();
        }
    }
}
}  // namespace fuzzsupport
