/*
 * Links the colour panel to one of four variants of the family dictionary. The two check boxes
 * give the path, getRelevantColorDict walks it, and both showing and editing go through the
 * result, so an edit lands in the variant the boxes choose at that moment. Number sliders are
 * handled here; wells and fonts are left to ThemeColorManager.
 */
#include "app/elements/inspectors/VariantColorManager.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
std::string formatted(double v) {
    // "%f" writes six decimals, so 0.5 reads "0.500000"; snprintf cuts a very long number to fit
    // the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}
}  // namespace

Ref<ui::View> VariantColorManager::view() {
    // Off the main thread the panel is not built, so the result may be null.
    if (!view_ && dispatch::isMainThread()) loadInterface();
    return view_;
}

// Only a value of 1 counts as checked: inspected 1 with synced 0 gives "selected", "unsync".
ColorDict::Path VariantColorManager::variantPath() const {
    return {shownValue(kInspected).toInt() == 1 ? "selected" : "unselected",
            shownValue(kSynced).toInt() == 1 ? "sync" : "unsync"};
}

Ref<ColorDict> VariantColorManager::getRelevantColorDict() {
    const ColorDict::Path path = variantPath();
    Ref<ColorDict> half = dict_ ? dict_->subset(path[0]) : nullptr;
    return half ? half->subset(path[1]) : nullptr;
}

void VariantColorManager::pushColorsToUI() {
    Ref<ColorDict> set = getRelevantColorDict();
    if (!set) return;
    for (const Number& n : numbers_) {
        const Value v = set->valueAt({n.key});
        // A key without a number leaves its slider and label as they were.
        if (!v.isNumber()) continue;
        setShownValue(n.outlet, v);
        setShownValue(n.label, Value(formatted(v.toDouble())));
    }
    ThemeColorManager::pushColorsToUI();
}

void VariantColorManager::colorAttributeChanged(const std::string& sender) {
    for (const Number& n : numbers_) {
        if (n.outlet != sender) continue;
        Ref<ColorDict> set = getRelevantColorDict();
        const Value shown = shownValue(sender);
        // A refused number ends here too and is not passed on to the wells.
        if (!set || !shown.isNumber() || !std::isfinite(shown.toDouble())) return;
        const double v = shown.toDouble();
        // Truncation goes towards zero: 2.7 is stored as 2 and -2.7 as -2.
        set->setValueAt({n.key}, n.whole ? Value(int64_t(std::trunc(v))) : Value(double(float(v))));
        setShownValue(n.label, Value(formatted(v)));
        postFamilyNotification();
        return;
    }
    ThemeColorManager::colorAttributeChanged(sender);
}

void VariantColorManager::postFamilyNotification() const {
    if (!layout_.familyNotification.empty()) NotificationCenter::defaultCenter().post(layout_.familyNotification);
}

void VariantColorManager::mergeFromCopy(const ColorDict::Path& source, const ColorDict::Path& target) {
    if (!dict_ || source == target) return;
    const Value copy = dict_->valueAt(source);
    if (!copy.isDictionary()) return;
    Ref<ColorDict> to = dict_;
    // Goes down one key at a time, so a missing level ends the paste before anything is merged.
    for (const std::string& key : target)
        if (!(to = to->subset(key))) return;
    to->mergeStoredTheme(copy);
}

// Changes only the layout entry; the panel is not redrawn here.
void VariantColorManager::setWellPath(const std::string& outlet, const ColorDict::Path& path) {
    for (Well& w : layout_.wells)
        if (w.outlet == outlet) w.path = path;
}

void VariantColorManager::setFontPath(const std::string& nameField, const ColorDict::Path& path) {
    for (FontGroup& g : layout_.fonts)
        if (g.nameField == nameField) g.attribsPath = path;
}
