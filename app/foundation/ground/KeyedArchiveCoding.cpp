#include "app/foundation/ground/KeyedArchiveCoding.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace keyedarchive {
namespace {
constexpr int kMaxDepth = 64;
constexpr double kMaxFontSize = 1000;
constexpr uint64_t kMaxValues = 1u << 20;
constexpr uint64_t kDecodeAllowance = 64ull << 20;
constexpr size_t kFreeElsewhereBytes = 1u << 20;

Value uid(size_t index) { return Value::dictionary({{"CF$UID", Value(static_cast<long long>(index))}}); }

std::optional<size_t> uidIndex(const Value& v) {
    if (!v.isDictionary() || v.size() != 1) return std::nullopt;
    const Value& n = v["CF$UID"];
    if (!n.isInteger() || n.toInt() < 0) return std::nullopt;
    return size_t(n.toInt());
}

// Moves a dictionary's member out (null when it has none).
Value takeMember(Value& dict, const char* key) {
    Value::Dictionary* d = dict.dictionaryPtr();
    if (!d) return Value();
    auto found = d->find(key);
    return found == d->end() ? Value() : std::move(found->second);
}

class Encoder {
public:
    Value objects = Value::array({Value("$null")});

    size_t encode(const Value& v) {
        if (v.isNull()) return 0;
        if (auto c = colorFromValue(v)) {
            char text[128];
            std::snprintf(text, sizeof text, "%.9g %.9g %.9g %.9g", c->red, c->green, c->blue, c->alpha);
            std::string s(text);
            Value::Data bytes(s.begin(), s.end());
            bytes.push_back(0);
            return add(Value::dictionary(
                {{"$class", uid(classFor("NSColor"))}, {"NSColorSpace", Value(2)}, {"NSRGB", Value(bytes)}}));
        }
        if (isFontValue(v)) {
            Value obj = Value::dictionary({{"NSSize", Value(v["$fontSize"].toDouble())}, {"NSfFlags", Value(16)}});
            obj.set("NSName", uid(encode(v["$fontName"])));
            obj.set("$class", uid(classFor("NSFont")));
            return add(obj);
        }
        if (isAttributedStringValue(v)) {
            Value obj = Value::dictionary();
            obj.set("NSString", uid(encode(v["$attrString"])));
            if (v["$attributes"].isDictionary() && v["$attributes"].size() > 0)
                obj.set("NSAttributes", uid(encode(v["$attributes"])));
            obj.set("$class", uid(classFor("NSAttributedString")));
            return add(obj);
        }
        if (v.isDictionary()) {
            Value keys = Value::array(), values = Value::array();
            for (const auto& [key, member] : v.asDictionary()) {
                if (member.isNull()) continue;
                keys.push_back(uid(encode(Value(key))));
                values.push_back(uid(encode(member)));
            }
            return add(Value::dictionary(
                {{"NS.keys", keys}, {"NS.objects", values}, {"$class", uid(classFor("NSMutableDictionary"))}}));
        }
        if (v.isArray()) {
            Value values = Value::array();
            for (const Value& member : v.asArray()) values.push_back(uid(encode(member)));
            return add(Value::dictionary({{"NS.objects", values}, {"$class", uid(classFor("NSMutableArray"))}}));
        }
        return add(v);
    }

private:
    size_t add(const Value& v) {
        objects.push_back(v);
        return objects.size() - 1;
    }
    size_t classFor(const std::string& name) {
        auto found = classes_.find(name);
        if (found != classes_.end()) return found->second;
        static const std::map<std::string, std::vector<std::string>> chains = {
            {"NSColor", {"NSColor", "NSObject"}},
            {"NSFont", {"NSFont", "NSObject"}},
            {"NSAttributedString", {"NSAttributedString", "NSObject"}},
            {"NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"}},
            {"NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}},
        };
        Value list = Value::array();
        for (const auto& c : chains.at(name)) list.push_back(Value(c));
        size_t index = add(Value::dictionary({{"$classname", Value(name)}, {"$classes", list}}));
        classes_[name] = index;
        return index;
    }
    std::map<std::string, size_t> classes_;
};

// Each object is decoded once and its value reused wherever the table links to it; a link
// back to an object still being decoded (a loop) is dropped. Copies of shared values still
// add up, so the decoded size has a budget: kMaxValues values, and bytes of text and data
// within kDecodeAllowance plus four times the archive's size. Beyond it the archive is refused.
// The decoder takes what it uses from the table it is given: each object is decoded once, and
// an object that at most one link in the archive names is handed on, not kept.
class Decoder {
public:
    Decoder(Value::Array& objects, const Value& root, size_t archiveBytes)
        : objects_(objects),
          links_(objects_.size(), 0),
          states_(objects_.size(), New),
          byteBudget_(kDecodeAllowance + 4 * uint64_t(archiveBytes)) {
        // Every place resolve reads a link from: a member of an object, an element of an
        // array member, the root. Counted up to two: "more than once".
        auto count = [this](const Value& v) {
            if (auto index = uidIndex(v); index && *index < links_.size() && links_[*index] < 2) ++links_[*index];
        };
        count(root);
        for (const Value& obj : objects_)
            if (const Value::Dictionary* d = obj.dictionaryPtr())
                for (const auto& [key, member] : *d) {
                    if (const Value::Array* a = member.arrayPtr())
                        for (const Value& element : *a) count(element);
                    else
                        count(member);
                }
    }

    bool overBudget() const { return overBudget_; }
    bool sawForeignClass() const { return loggedForeignClass_; }

    Value resolve(const Value& link, int depth) {
        auto index = uidIndex(link);
        if (!index || *index == 0 || *index >= objects_.size() || depth > kMaxDepth || overBudget_) return Value();
        uint8_t& state = states_[*index];
        if (state == Visiting || state == Taken) return Value();  // a loop
        if (state == New) {
            state = Visiting;
            const uint64_t values = values_, bytes = bytes_;
            Value value = decode(objects_[*index], depth);
            if (links_[*index] < 2) {
                // No other link names it: nothing reads it again.
                states_[*index] = Taken;
                return value;
            }
            states_[*index] = Done;
            Memo& memo = memo_[*index];
            memo.value = std::move(value);
            memo.values = values_ - values;
            memo.bytes = bytes_ - bytes;
            return memo.value;
        }
        // A shared object: its copy costs what decoding it did.
        const Memo& memo = memo_[*index];
        if (!charge(memo.values, memo.bytes)) return Value();
        return memo.value;
    }

private:
    enum State : uint8_t { New, Visiting, Done, Taken };
    // What a shared object decoded to.
    struct Memo {
        Value value;
        uint64_t values = 0, bytes = 0;
    };

    bool charge(uint64_t values, uint64_t bytes) {
        values_ += values;
        bytes_ += bytes;
        if (values_ > kMaxValues || bytes_ > byteBudget_) overBudget_ = true;
        return !overBudget_;
    }

    // A value's own cost: itself and, for one taken from the table as it is, what it holds.
    static void measure(const Value& v, bool deep, uint64_t& values, uint64_t& bytes) {
        ++values;
        bytes += v.isString() ? v.asString().size() : v.isData() ? v.asData().size() : 0;
        if (!deep) return;
        for (const Value& item : v.asArray()) measure(item, true, values, bytes);
        for (const auto& [key, item] : v.asDictionary()) {
            bytes += key.size();
            measure(item, true, values, bytes);
        }
    }

    Value decode(Value& obj, int depth) {
        const bool deep = !obj.isDictionary();
        Value out = decodeObject(obj, depth);
        if (out.isNull()) return out;
        uint64_t values = 0, bytes = 0;
        measure(out, deep, values, bytes);
        if (!charge(values, bytes)) return Value();
        return out;
    }

    // obj is the table's entry, decoded once: what it holds is moved out. Class entries are
    // dictionaries, read for their names only, and keep what they hold.
    Value decodeObject(Value& entry, int depth) {
        if (!entry.isDictionary()) return std::move(entry);  // strings, numbers, data, dates
        const Value& obj = entry;
        auto classIndex = uidIndex(obj["$class"]);
        if (!classIndex || *classIndex >= objects_.size()) return Value();
        const Value& className = std::as_const(objects_[*classIndex])["$classname"];
        const std::string name = className.isString() ? className.asString() : className.toString();
        if (name == "NSDictionary" || name == "NSMutableDictionary") return dictionary(obj, depth);
        if (name == "NSArray" || name == "NSMutableArray") {
            Value out = Value::array();
            for (const Value& member : obj["NS.objects"].asArray()) {
                Value v = resolve(member, depth + 1);
                if (!v.isNull()) out.push_back(std::move(v));
            }
            return out;
        }
        if (name == "NSString" || name == "NSMutableString") {
            if (obj["NS.string"].isString()) return takeMember(entry, "NS.string");
            const Value& bytes = obj["NS.bytes"];
            return bytes.isData() ? Value(std::string(bytes.asData().begin(), bytes.asData().end())) : Value();
        }
        if (name == "NSData" || name == "NSMutableData")
            return obj["NS.data"].isData() ? takeMember(entry, "NS.data") : Value();
        if (name == "NSDate") {
            double t = obj["NS.time"].toDouble(NAN);
            return std::isfinite(t) ? Value(Value::Date{t}) : Value();
        }
        if (name == "NSColor") return color(obj);
        if (name == "NSFont") {
            Value fontName = resolve(obj["NSName"], depth + 1);
            double size = obj["NSSize"].toDouble(NAN);
            if (!fontName.isString() || !(size > 0) || size > kMaxFontSize) return Value();
            return fontValue(fontName.asString(), size);
        }
        if (name == "NSAttributedString" || name == "NSMutableAttributedString") {
            Value text = resolve(obj["NSString"], depth + 1);
            if (!text.isString()) return Value();
            // Several runs store an array of attribute dictionaries: the first one stands for all.
            Value attributes = resolve(obj["NSAttributes"], depth + 1);
            if (attributes.isArray()) attributes = attributes.size() > 0 ? attributes.at(0) : Value();
            return attributedStringValue(text.asString(), attributes);
        }
        // Once an archive: a crafted one may hold a million of them.
        if (!loggedForeignClass_) {
            loggedForeignClass_ = true;
            KXLog("\t\terr: a keyed archive holds an object of class %s, treated as missing", name.c_str());
        }
        return Value();
    }

    Value dictionary(const Value& obj, int depth) {
        const Value::Array& keys = obj["NS.keys"].asArray();
        const Value::Array& values = obj["NS.objects"].asArray();
        Value out = Value::dictionary();
        for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
            Value key = resolve(keys[i], depth + 1);
            if (!key.isString()) continue;
            Value v = resolve(values[i], depth + 1);
            if (!v.isNull()) out.set(key.asString(), std::move(v));
        }
        return out;
    }

    static Value color(const Value& obj) {
        auto components = [](const Value& data) {
            std::vector<double> out;
            if (!data.isData()) return out;
            std::string text(data.asData().begin(), data.asData().end());
            std::istringstream in(text.c_str());
            in.imbue(std::locale::classic());
            double d;
            while (out.size() < 4 && in >> d) out.push_back(d);
            return out;
        };
        int space = int(obj["NSColorSpace"].toInt(0));
        std::vector<double> c;
        if (space == 1 || space == 2) {
            c = components(obj["NSRGB"]);
            if (c.size() < 3) return Value();
            if (c.size() == 3) c.push_back(1);
        } else if (space == 3 || space == 4) {
            std::vector<double> w = components(obj["NSWhite"]);
            if (w.empty()) return Value();
            c = {w[0], w[0], w[0], w.size() > 1 ? w[1] : 1.0};
        } else {
            return Value();
        }
        auto clamped = colorFromValue(Value::dictionary({{"$rgba", Value::array({c[0], c[1], c[2], c[3]})}}));
        return clamped ? colorValue(*clamped) : Value();
    }

    Value::Array& objects_;
    std::vector<uint8_t> links_;  // how many links name each object: 0, 1, or 2 for more
    std::vector<uint8_t> states_;
    std::unordered_map<size_t, Memo> memo_;  // the decoded shared objects
    const uint64_t byteBudget_;
    uint64_t values_ = 0, bytes_ = 0;
    bool overBudget_ = false;
    bool loggedForeignClass_ = false;
};
}  // namespace

std::optional<Value::Data> archive(const Value& root) {
    Encoder encoder;
    size_t top = encoder.encode(root);
    Value archiveValue = Value::dictionary({{"$archiver", Value("NSKeyedArchiver")},
                                            {"$version", Value(100000)},
                                            {"$top", Value::dictionary({{"root", uid(top)}})},
                                            {"$objects", encoder.objects}});
    return plist::serialize(archiveValue, plist::Format::Binary);
}

std::optional<Value> unarchive(const Value::Data& data, bool* sawForeignClass) {
    std::optional<Value> parsed = plist::parse(data);
    if (!parsed || !parsed->isDictionary() || !std::as_const(*parsed)["$objects"].isArray()) return std::nullopt;
    if (std::as_const(*parsed)["$archiver"].toString() != "NSKeyedArchiver") return std::nullopt;
    const Value& top = std::as_const(*parsed)["$top"]["root"];
    Value root;
    bool overBudget = false;
    {
        Decoder decoder(*(*parsed)["$objects"].arrayPtr(), top, data.size());
        root = decoder.resolve(top, 0);
        if (sawForeignClass) *sawForeignClass = decoder.sawForeignClass();
        overBudget = decoder.overBudget();
    }
    // What is left of a large archive's table is a tree of many small blocks: it is freed off
    // the caller's thread (a project's file, read on the main thread).
    if (data.size() >= kFreeElsewhereBytes) dispatch::global()->async([left = std::move(*parsed)] {});
    if (root.isNull() || overBudget) return std::nullopt;
    return root;
}

std::optional<Value> unarchiveStored(const Value& stored) {
    if (stored.isData()) return unarchive(stored.asData());
    if (stored.isDictionary() || stored.isArray()) return stored;
    return std::nullopt;
}

Value colorValue(const ui::Color& c) {
    return Value::dictionary({{"$rgba", Value::array({c.red, c.green, c.blue, c.alpha})}});
}

std::optional<ui::Color> colorFromValue(const Value& value) {
    if (!value.isDictionary() || value.size() != 1) return std::nullopt;
    const Value& rgba = value["$rgba"];
    if (!rgba.isArray() || rgba.size() != 4) return std::nullopt;
    double c[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!rgba.at(i).isNumber()) return std::nullopt;
        c[i] = rgba.at(i).toDouble(NAN);
        if (!std::isfinite(c[i])) return std::nullopt;
        c[i] = std::clamp(c[i], 0.0, 1.0);
    }
    return ui::Color::deviceRGB(c[0], c[1], c[2], c[3]);
}

bool isColorValue(const Value& value) { return colorFromValue(value).has_value(); }

Value fontValue(const ui::Font& font) { return fontValue(font.familyName(), font.pointSize()); }

Value fontValue(const std::string& name, double size) {
    return Value::dictionary({{"$fontName", Value(name)}, {"$fontSize", Value(size)}});
}

bool isFontValue(const Value& value) {
    if (!value.isDictionary() || value.size() != 2) return false;
    double size = value["$fontSize"].toDouble(NAN);
    return value["$fontName"].isString() && value["$fontSize"].isNumber() && size > 0 && size <= kMaxFontSize;
}

std::optional<ui::Font> fontFromValue(const Value& value) {
    if (!isFontValue(value)) return std::nullopt;
    const double size = value["$fontSize"].toDouble();
    if (auto font = ui::Font::fontWithName(value["$fontName"].asString(), size)) return font;
    // A family this machine lacks (a theme's default or one made elsewhere) reads as the
    // system font of its size, as text set in it would draw.
    return ui::Font::systemFont(size);
}

Value attributedStringValue(const std::string& text, const Value& attributes) {
    Value kept = Value::dictionary();
    if (attributes.isDictionary())
        for (const auto& [key, value] : attributes.asDictionary())
            if (!value.isNull()) kept.set(key, value);
    return Value::dictionary({{"$attrString", Value(text)}, {"$attributes", kept}});
}

bool isAttributedStringValue(const Value& value) {
    return value.isDictionary() && value.size() == 2 && value["$attrString"].isString() &&
           value["$attributes"].isDictionary();
}

}  // namespace keyedarchive
