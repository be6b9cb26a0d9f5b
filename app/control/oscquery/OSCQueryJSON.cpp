/*
 * Converts property-list Values to JSON text and back. Writing copies the Value into a json tree
 * and dumps that on one line; reading lets the parser's events drive a builder that keeps a stack
 * of the containers still open. Both directions apply the same nesting limit, but writing puts
 * null in place of what is too deep, while reading gives up with an error text.
 */
#include "app/control/oscquery/OSCQueryJSON.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace oscqueryjson {
namespace {

using json = nlohmann::json;

// depth is the number of containers around v. The outermost is at 0, so 128 nested containers are
// written and a 129th becomes null; scalars have no limit of their own.
json toJSON(const Value& v, int depth) {
    switch (v.type()) {
        case Value::Type::Bool: return v.toBool();
        case Value::Type::Integer: return v.toInt();
        case Value::Type::Real: {
            // JSON has no notation for NaN or infinity. A Real that gives no number takes the NaN
            // default and ends as null too.
            double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
            return std::isfinite(d) ? json(d) : json();
        }
        case Value::Type::String: return v.asString();
        case Value::Type::Date: return v.asDate().isoString();
        case Value::Type::Array: {
            if (depth >= kMaxJSONDepth) return json();
            json out = json::array();
            for (const auto& item : v.asArray()) out.push_back(toJSON(item, depth + 1));
            return out;
        }
        case Value::Type::Dictionary: {
            if (depth >= kMaxJSONDepth) return json();
            json out = json::object();
            for (const auto& [key, item] : v.asDictionary()) out[key] = toJSON(item, depth + 1);
            return out;
        }
        default: return json();
    }
}

// Builds Values straight from the parser's events, so no intermediate tree is made and the
// depth is checked as the text is read.
class ValueBuilder : public nlohmann::json_sax<json> {
public:
    Value result;
    std::string error;

    bool null() override { return put(Value()); }
    bool boolean(bool v) override { return put(Value(v)); }
    bool number_integer(number_integer_t v) override { return put(Value(static_cast<int64_t>(v))); }
    // The parser reports non-negative integers here and negative ones through number_integer;
    // integers too large for 64 bits arrive as floats.
    bool number_unsigned(number_unsigned_t v) override { return put(Value(static_cast<unsigned long long>(v))); }
    bool number_float(number_float_t v, const string_t&) override { return put(Value(v)); }
    bool string(string_t& v) override { return put(Value(std::move(v))); }
    bool binary(binary_t&) override { return put(Value()); }
    bool start_object(std::size_t) override { return open(Value(Value::Dictionary())); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Value::Array())); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error = ex.what();
        return false;
    }

private:
    struct Open {
        Value container;
        std::string key;  // the key the container goes under in its parent
    };

    // Stores a finished value in the innermost open container, or as the result when none is open.
    bool put(Value v) {
        if (stack_.empty()) {
            result = std::move(v);
        } else if (auto* array = stack_.back().container.arrayPtr()) {
            array->push_back(std::move(v));
        } else {
            stack_.back().container.set(key_, std::move(v));
        }
        return true;
    }
    bool open(Value container) {
        // Checked before the push: with 128 containers open, the next one is refused.
        if (stack_.size() >= static_cast<size_t>(kMaxJSONDepth)) {
            error = "nested deeper than " + std::to_string(kMaxJSONDepth);
            return false;
        }
        // The key is saved because keys inside the container overwrite key_.
        stack_.push_back({std::move(container), key_});
        return true;
    }
    // Pops before storing, so the container lands in its parent and not in itself. For
    // {"a":{"b":1}} key_ is "b" when the inner object ends; restoring "a" puts it in the right
    // place.
    bool close() {
        Open top = std::move(stack_.back());
        stack_.pop_back();
        key_ = std::move(top.key);
        return put(std::move(top.container));
    }

    std::vector<Open> stack_;
    std::string key_;
};

}  // namespace

std::string stringFromValue(const Value& value) {
    // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw.
    return toJSON(value, 0).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Value> valueFromString(std::string_view text, std::string* error) {
    ValueBuilder builder;
    bool ok = false;
    try {
        // The last argument makes the parser refuse text left over after the value.
        ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    } catch (const json::exception& e) {
        builder.error = e.what();
    }
    if (!ok) {
        // The caller's error text is written only on failure.
        if (error) *error = builder.error.empty() ? "malformed JSON" : builder.error;
        return std::nullopt;
    }
    return std::move(builder.result);
}

}  // namespace oscqueryjson
