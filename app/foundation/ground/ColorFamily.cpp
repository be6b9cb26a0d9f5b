/*
 * Keeps a family's colours and fonts in one shared dictionary, merges the user's stored theme into
 * it, and lets an editor change it. Reads take the published copy and look up a path below the
 * prefix; writes go through edit, which swaps in a changed copy. In the editor, pushColorsToUI
 * copies dictionary entries to the shown values, and the two action methods carry a changed shown
 * value back, then post notifications. The new shown value therefore has to be set before its
 * action is called.
 */
#include "app/foundation/ground/ColorFamily.h"

#include <cstdio>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"

namespace {
enum class Kind { Other, Color, Font, Dict, Number, String };

// Colours and fonts are themselves marker dictionaries, so they are tested before isDictionary.
// Tested later they would count as Dict, and merge would mix the parts of two colours key by key.
Kind kindOf(const Value& v) {
    if (keyedarchive::isColorValue(v)) return Kind::Color;
    if (keyedarchive::isFontValue(v)) return Kind::Font;
    if (v.isDictionary()) return Kind::Dict;
    if (v.isNumber()) return Kind::Number;
    if (v.isString()) return Kind::String;
    return Kind::Other;
}

// A stored dictionary with only the entries of known kinds.
Value sanitized(const Value& stored) {
    if (kindOf(stored) != Kind::Dict) return stored;
    Value out = Value::dictionary();
    for (const auto& [key, v] : stored.asDictionary()) {
        Kind k = kindOf(v);
        if (k == Kind::Other) continue;
        out.set(key, k == Kind::Dict ? sanitized(v) : v);
    }
    return out;
}

// Changes defaults in place and recurses only where both sides hold a plain dictionary. With
// defaults {size: 12, fill: a colour} and stored {size: 14, fill: "red"}, size becomes 14 and fill
// keeps its colour, because a string is not the kind already there.
void merge(Value& defaults, const Value& stored) {
    if (!defaults.isDictionary() || !stored.isDictionary()) return;
    for (const auto& [key, v] : stored.asDictionary()) {
        Kind k = kindOf(v);
        if (k == Kind::Other) continue;
        if (!defaults.has(key)) {
            defaults.set(key, sanitized(v));
            continue;
        }
        Value& current = defaults[key];
        if (kindOf(current) != k) continue;
        if (k == Kind::Dict)
            merge(current, v);
        else
            current = v;
    }
}

// The result points into root, so it is valid only while the caller holds that dictionary
// unchanged. An empty path gives root itself; a missing key or a non-dictionary on the way gives
// nullptr.
const Value* find(const Value& root, const ColorDict::Path& path) {
    const Value* v = &root;
    for (const auto& key : path) {
        if (!v->isDictionary() || !v->has(key)) return nullptr;
        v = &(*v)[key];
    }
    return v;
}

std::optional<TextAttribs> textAttribsOf(const Value& v) {
    if (!v.isDictionary()) return std::nullopt;
    return TextAttribs{keyedarchive::fontFromValue(v["NSFont"]), keyedarchive::colorFromValue(v["NSColor"])};
}

std::string pointSizeText(double size) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", size);
    return text;
}

void post(const std::string& name) {
    if (!name.empty()) NotificationCenter::defaultCenter().post(name);
}
}  // namespace

Ref<ColorDict> ColorDict::make(const Value& contents) {
    auto storage = std::make_shared<Storage>();
    storage->root = std::make_shared<const Value>(contents.isDictionary() ? contents : Value::dictionary());
    return makeObject<ColorDict>(std::move(storage), Path{});
}

// The subset keeps a path, not a copy, so it sees later edits made through any other ColorDict on
// the storage. With the prefix {"locked"}, a read of {"fill"} looks up {"locked", "fill"} from the
// root.
Ref<ColorDict> ColorDict::subset(const std::string& key) const {
    if (!valueAt({key}).isDictionary()) return nullptr;
    return makeObject<ColorDict>(storage_, full({key}));
}

ColorDict::Path ColorDict::full(const Path& path) const {
    Path out = prefix_;
    out.insert(out.end(), path.begin(), path.end());
    return out;
}

Value ColorDict::copyValue() const { return valueAt({}); }

std::shared_ptr<const Value> ColorDict::published() const {
    std::lock_guard guard(storage_->slotLock);
    return storage_->root;
}

// editLock is held from copy to publication; otherwise two edits could start from the same version
// and the later one would undo the earlier. It is not recursive, so fn must not edit the same
// storage, though it may read, since reads take only slotLock.
bool ColorDict::edit(const std::function<bool(Value& root)>& fn) {
    std::lock_guard guard(storage_->editLock);
    Value copy = *published();
    if (!fn(copy)) return false;
    auto next = std::make_shared<const Value>(std::move(copy));
    std::lock_guard slot(storage_->slotLock);
    // The old dictionary moves into next, which was declared before slot and is therefore
    // destroyed after slotLock is released. Readers do not wait while it is freed.
    storage_->root.swap(next);
    return true;
}

Value ColorDict::valueAt(const Path& path) const {
    const std::shared_ptr<const Value> root = published();
    const Value* v = find(*root, full(path));
    return v ? *v : Value();
}

std::optional<ui::Color> ColorDict::colorAt(const Path& path) const {
    return keyedarchive::colorFromValue(valueAt(path));
}

std::optional<TextAttribs> ColorDict::textAttribsAt(const Path& path) const { return textAttribsOf(valueAt(path)); }

std::optional<TableAttribs> ColorDict::tableAttribsAt(const Path& path) const {
    Value v = valueAt(path);
    if (!v.isDictionary()) return std::nullopt;
    return TableAttribs{keyedarchive::colorFromValue(v["fill"]), keyedarchive::colorFromValue(v["frame"]),
                        keyedarchive::colorFromValue(v["selection"]), textAttribsOf(v["textAttribs"])};
}

// Only the last key may be new. Storing at {"tableAttribs", "fill"} needs a tableAttribs
// dictionary but not an existing fill; when tableAttribs is missing, the lambda answers false and
// nothing is published.
bool ColorDict::setValueAt(const Path& path, const Value& value) {
    Path p = full(path);
    if (p.empty() || value.isNull()) return false;
    return edit([&](Value& root) {
        Value* v = &root;
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            if (!v->isDictionary() || !v->has(p[i])) return false;
            v = &(*v)[p[i]];
        }
        if (!v->isDictionary()) return false;
        v->set(p.back(), value);
        return true;
    });
}

void ColorDict::setContents(const Value& contents) {
    edit([&](Value& root) {
        Value* v = &root;
        // With an empty prefix v stays at the root and the whole family is replaced; in a subset
        // the neighbouring entries stay.
        for (const auto& key : prefix_) v = &(*v)[key];
        *v = contents;
        return true;
    });
}

void ColorDict::mergeStoredTheme(const Value& stored) {
    edit([&](Value& root) {
        Value* v = &root;
        for (const auto& key : prefix_) v = &(*v)[key];
        merge(*v, stored);
        return true;
    });
}

namespace colorfamily {
Value textAttribs(const ui::Color& color, const std::string& fontName, double size) {
    Value attribs = Value::dictionary({{"NSColor", keyedarchive::colorValue(color)}});
    // Kept when the family is missing here: it reads as the system font of that size.
    if (!fontName.empty()) attribs.set("NSFont", keyedarchive::fontValue(fontName, size));
    return attribs;
}

// Null stands for every failure alike: data that does not decode, a decoded value that is no
// dictionary, or a family entry that is none. makeFamilyDict then keeps the plain defaults.
Value storedFamilyTheme(const Value& colors, const std::string& familyKey) {
    auto decoded = keyedarchive::unarchiveStored(colors);
    if (!decoded || !decoded->isDictionary()) return Value();
    const Value& family = (*decoded)[familyKey];
    return family.isDictionary() ? family : Value();
}

Ref<ColorDict> makeFamilyDict(const Value& defaults, const std::string& familyKey) {
    auto dict = ColorDict::make(defaults);
    Value stored = storedFamilyTheme(UserDefaults::standard().objectForKey("colors"), familyKey);
    if (!stored.isNull()) dict->mergeStoredTheme(stored);
    return dict;
}
}  // namespace colorfamily

ThemeColorManager::ThemeColorManager(Layout layout, Ref<ColorDict> dict)
    : layout_(std::move(layout)), dict_(std::move(dict)) {}

ThemeColorManager::Layout ThemeColorManager::elementFamilyLayout(const std::string& interfaceName,
                                                                 const std::string& familyNotification,
                                                                 bool notifyForOtherSenders) {
    Layout layout;
    layout.interfaceName = interfaceName;
    layout.familyNotification = familyNotification;
    layout.notifyForOtherSenders = notifyForOtherSenders;
    // Each well is an outlet, a path and the notification posted before the family's. A change of
    // labelText, for example, writes textLabelAttribs/NSColor and posts the labels' redraw first;
    // the title bar wells post the family's alone.
    layout.wells = {{"titleBar", {"titleBar"}, ""},
                    {"fill", {"fill"}, kRedrawLabelsNotification},
                    {"expand", {"expand"}, ""},
                    {"resize", {"resize"}, ""},
                    {"titleBarText", {"titleBarFontAttribs", "NSColor"}, ""},
                    {"labelText", {"textLabelAttribs", "NSColor"}, kRedrawLabelsNotification},
                    {"tableFill", {"tableAttribs", "fill"}, kRedrawTablesNotification},
                    {"tableFrame", {"tableAttribs", "frame"}, kRedrawTablesNotification},
                    {"tableSelection", {"tableAttribs", "selection"}, kRedrawTablesNotification},
                    {"tableText", {"tableAttribs", "textAttribs", "NSColor"}, kRedrawTablesNotification}};
    // These paths stop at the attributes dictionary; the push and the font action append NSFont
    // themselves.
    layout.fonts = {
        {"titleBarTextFont", "titleBarTextFontSize", "titleBarTextFontSizeLabel", {"titleBarFontAttribs"}, ""},
        {"labelTextFont",
         "labelTextFontSize",
         "labelTextFontSizeLabel",
         {"textLabelAttribs"},
         kRedrawLabelsNotification},
        {"tableTextFont",
         "tableTextFontSize",
         "tableTextFontSizeLabel",
         {"tableAttribs", "textAttribs"},
         kRedrawTablesNotification}};
    return layout;
}

Ref<ThemeColorManager> ThemeColorManager::initWithLayout(Layout layout, Ref<ColorDict> dict) {
    auto manager = makeObject<ThemeColorManager>(std::move(layout), std::move(dict));
    manager->loadInterface();
    return manager;
}

void ThemeColorManager::loadInterface() {
    auto& registry = ui::InterfaceRegistry::shared();
    if (!registry.hasInterface(layout_.interfaceName)) return;
    if (auto objects = registry.loadInterface(layout_.interfaceName, selfRef<Object>())) nibTopLevelObjects_ = *objects;
}

Value ThemeColorManager::shownValue(const std::string& outlet) const {
    std::lock_guard guard(shownLock_);
    return shown_[outlet];
}

void ThemeColorManager::setShownValue(const std::string& outlet, const Value& value) {
    std::lock_guard guard(shownLock_);
    shown_.set(outlet, value);
}

void ThemeColorManager::pushColorsToUI() {
    Ref<ColorDict> set = getRelevantColorDict();
    if (!set) return;
    // Entries that are missing or of the wrong kind are skipped, leaving the earlier shown value.
    for (const Well& well : layout_.wells) {
        Value v = set->valueAt(well.path);
        if (keyedarchive::isColorValue(v)) setShownValue(well.outlet, v);
    }
    for (const FontGroup& group : layout_.fonts) {
        ColorDict::Path path = group.attribsPath;
        path.push_back("NSFont");
        Value font = set->valueAt(path);
        if (!keyedarchive::isFontValue(font)) continue;
        setShownValue(group.nameField, font["$fontName"]);
        setShownValue(group.sizeSlider, font["$fontSize"]);
        setShownValue(group.sizeLabel, Value(pointSizeText(font["$fontSize"].toDouble())));
    }
    // Copied out so that it runs without shownLock_: an observer that calls shownValue takes the
    // same non-recursive lock and would deadlock if it were still held.
    std::function<void()> observer;
    {
        std::lock_guard guard(shownLock_);
        observer = shownValuesObserver_;
    }
    if (observer) dispatch::asyncMainOrNow(observer);
}

void ThemeColorManager::setShownValuesObserver(std::function<void()> observer) {
    std::lock_guard guard(shownLock_);
    shownValuesObserver_ = std::move(observer);
}

void ThemeColorManager::colorAttributeChanged(const std::string& sender) {
    Ref<ColorDict> set = getRelevantColorDict();
    if (!set) return;
    for (const Well& well : layout_.wells) {
        if (well.outlet != sender) continue;
        // A shown value that is no colour leaves the dictionary unchanged, but the notifications
        // still go out. They follow the write, so views that redraw on them read the new colour.
        if (auto color = keyedarchive::colorFromValue(shownValue(sender)))
            set->setValueAt(well.path, keyedarchive::colorValue(*color));
        post(well.preNotification);
        post(layout_.familyNotification);
        return;
    }
    if (layout_.notifyForOtherSenders) post(layout_.familyNotification);
}

void ThemeColorManager::fontAttributeChanged(const std::string& sender) {
    Ref<ColorDict> set = getRelevantColorDict();
    if (!set) return;
    for (const FontGroup& group : layout_.fonts) {
        if (group.nameField != sender && group.sizeSlider != sender) continue;
        // A font needs both name and size, so both are read whichever control changed.
        auto font =
            ui::Font::fontWithName(shownValue(group.nameField).toString(), shownValue(group.sizeSlider).toDouble());
        ColorDict::Path path = group.attribsPath;
        path.push_back("NSFont");
        if (font && set->valueAt(group.attribsPath).isDictionary())
            set->setValueAt(path, keyedarchive::fontValue(*font));
        // Shows the size of the font actually made; without a font the label reads "0.000000" and
        // the dictionary keeps its old entry.
        setShownValue(group.sizeLabel, Value(pointSizeText(font ? font->pointSize() : 0)));
        post(group.preNotification);
        post(layout_.familyNotification);
        return;
    }
    if (layout_.notifyForOtherSenders) post(layout_.familyNotification);
}
