/*
 * Keeps the built-in table of text looks and turns a look into the measured style the rasteriser
 * draws with. A look is a dictionary Value, and the base look supplies its keys, its fallback
 * values and, through the type of each value, the test that given values must pass. overlaid lays
 * panel values over a look, and rasterStyle scales the result to a frame height, checking every
 * entry again because it also accepts dictionaries that never went through overlaid. The table is
 * built once and only read afterwards.
 */
#include "app/players/sources/text/MediaPlayerTextStyle.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/UserDefaults.h"

namespace {

Value rgba(double r, double g, double b, double a) {
    return Value(Value::Array{Value(r), Value(g), Value(b), Value(a)});
}

// A key missing here never gets into a look built from this one, because overlaid walks the look's
// own keys.
Value baseStyle() {
    Value v = Value::dictionary();
    v.set("Font", Value("DejaVu Sans"));
    v.set("Size", Value(0.1));
    v.set("Bold", Value(false));
    v.set("Italic", Value(false));
    v.set("Color", rgba(1, 1, 1, 1));
    v.set("Alignment", Value(int64_t(1)));
    v.set("Outline Width", Value(0.0));
    v.set("Outline Color", rgba(0, 0, 0, 1));
    v.set("Shadow", Value(false));
    v.set("Shadow X", Value(0.004));
    // Y runs upwards, so a negative offset puts the shadow below the text: in a frame 1000 high it
    // lies 4 lower.
    v.set("Shadow Y", Value(-0.004));
    v.set("Shadow Color", rgba(0, 0, 0, 0.75));
    return v;
}

struct Style {
    std::string name;
    Value values;
};

// Order matters: the first entry is what defaultStyleName falls back on, and styleNames lists them
// in this order.
const std::vector<Style>& styles() {
    static const std::vector<Style> all = [] {
        std::vector<Style> list;
        list.push_back({"Centered Text", baseStyle()});
        Value outlined = baseStyle();
        outlined.set("Bold", Value(true));
        outlined.set("Outline Width", Value(0.006));
        list.push_back({"Outlined Text", outlined});
        Value shadowed = baseStyle();
        shadowed.set("Shadow", Value(true));
        list.push_back({"Drop Shadow Text", shadowed});
        Value lower = baseStyle();
        lower.set("Alignment", Value(int64_t(0)));
        lower.set("Size", Value(0.06));
        lower.set("Font", Value("DejaVu Sans Mono"));
        list.push_back({"Typewriter Text", lower});
        return list;
    }();
    return all;
}

// The first argument is the trusted pattern, the second the value under test. Only type,
// finiteness and array length are checked; ranges are left to colorOf and number.
bool sameKind(const Value& a, const Value& b) {
    if (a.isNumber()) return b.isNumber() && std::isfinite(b.toDouble());
    if (a.isString()) return b.isString();
    if (a.isArray()) {
        if (!b.isArray() || b.asArray().size() != 4) return false;
        for (const Value& c : b.asArray())
            if (!c.isNumber() || !std::isfinite(c.toDouble())) return false;
        return true;
    }
    return false;
}

// Reads four elements unchecked, so the value must have passed sameKind or come from the base
// look. Components are clamped: [2, 0.5, -1, 1] becomes 1, 0.5, 0, 1.
ui::Color colorOf(const Value& v) {
    const Value::Array& c = v.asArray();
    auto unit = [&](size_t i) { return std::clamp(c[i].toDouble(), 0.0, 1.0); };
    return ui::Color{unit(0), unit(1), unit(2), unit(3)};
}

// A finite number within [lo, hi], else the fallback.
double number(const Value& v, double fallback, double lo, double hi) {
    const double d = v.isNumber() ? v.toDouble() : fallback;
    // Finite values out of range are clamped, not replaced: a Size of 50 becomes 10. NaN has to be
    // caught first, as std::clamp would let it through.
    return std::isfinite(d) ? std::clamp(d, lo, hi) : fallback;
}

}  // namespace

const std::vector<std::string>& MediaPlayerTextStyle::styleNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const Style& s : styles()) list.push_back(s.name);
        return list;
    }();
    return names;
}

Value MediaPlayerTextStyle::valuesForStyle(const std::string& name) {
    for (const Style& s : styles())
        if (s.name == name) return s.values;
    return Value();
}

std::string MediaPlayerTextStyle::defaultStyleName() {
    const Value named = UserDefaults::standard().objectForKey("FileDefaultTextStyle");
    if (named.isString() && !valuesForStyle(named.asString()).isNull()) return named.asString();
    return styles().front().name;
}

Value MediaPlayerTextStyle::overlaid(const Value& look, const Value& values) {
    Value merged = look.isDictionary() ? look : baseStyle();
    if (!values.isDictionary()) return merged;
    // Over a Size of 0.1, the values {Size: "big", Shadow X: 0.01, Glow: 2} leave Size alone,
    // replace Shadow X and drop Glow.
    for (const auto& [key, own] : merged.asDictionary()) {
        const Value& given = values[key];
        if (!given.isNull() && sameKind(own, given)) merged.set(key, given);
    }
    return merged;
}

ui::TextRasterStyle MediaPlayerTextStyle::rasterStyle(const Value& v, double frameHeight) {
    const Value base = baseStyle();
    const Value& values = v.isDictionary() ? v : base;
    auto fraction = [&](const char* key, double lo, double hi) {
        return number(values[key], base[key].toDouble(), lo, hi) * frameHeight;
    };
    auto color = [&](const char* key) { return colorOf(sameKind(base[key], values[key]) ? values[key] : base[key]); };
    ui::TextRasterStyle style;
    const std::string family = values["Font"].isString() ? values["Font"].asString() : base["Font"].asString();
    // The size is the capitals' height, whatever the family's proportions.
    const bool bold = values["Bold"].isNumber() && values["Bold"].toBool();
    const bool italic = values["Italic"].isNumber() && values["Italic"].toBool();
    // Measured at 100 points to get a ratio. In a frame 1080 high, Size 0.1 asks for capitals of
    // 108, which at a ratio of 0.729 takes about 148 points.
    double capRatio = ui::Font(family, 100, bold, italic).capHeight() / 100;
    // The negated test also catches a NaN ratio.
    if (!(capRatio > 0.1 && capRatio < 2)) capRatio = 0.729;  // DejaVu's, when unmeasured
    const double pointSize = std::max(1.0, fraction("Size", 0.0, 10.0) / capRatio);
    style.font = ui::Font(family, pointSize, bold, italic);
    style.color = color("Color");
    // Clamped before the cast, which then drops the fraction: 1.9 is centre, 7 is right, -3 is
    // left.
    const int64_t align = int64_t(number(values["Alignment"], 1, 0, 2));
    style.alignment = align == 0   ? gfx::TextAlignment::Left
                      : align == 2 ? gfx::TextAlignment::Right
                                   : gfx::TextAlignment::Center;
    style.outlineWidth = fraction("Outline Width", 0.0, 1.0);
    style.outlineColor = color("Outline Color");
    style.shadow = values["Shadow"].isNumber() && values["Shadow"].toBool();
    style.shadowOffset = {fraction("Shadow X", -1.0, 1.0), fraction("Shadow Y", -1.0, 1.0)};
    style.shadowColor = color("Shadow Color");
    return style;
}
