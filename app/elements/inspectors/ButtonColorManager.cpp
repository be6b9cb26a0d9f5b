/*
 * Builds the one process-wide editor of button colours and points its wells at the keys of the
 * state picked in the matrix. statePrefix() turns the matrix row into a key prefix, and
 * buttonStateChanged(), copyPressed() and pastePressed() build their keys from it, so the three
 * agree on which state is edited. A copy holds fill and stroke as values but the text attributes
 * as a path, which is read only when pasting.
 */
#include "app/elements/inspectors/ButtonColorManager.h"

#include "app/foundation/controls/ButtonColorTheme.h"

Ref<ButtonColorManager> ButtonColorManager::shared() {
    // Never destroyed: the panel's views must not outlive the window system at exit.
    static auto* manager = new Ref<ButtonColorManager>([] {
        Layout layout;
        layout.interfaceName = "ButtonColorManager";
        layout.familyNotification = kRedrawButtonsNotification;
        // The first three wells and "textFont" start on the "on" keys, matching row 0 set below.
        // buttonStateChanged() moves them later, while the preset wells keep these paths for every
        // state.
        layout.wells = {{"bg", {"onFillColor"}, ""},
                        {"stroke", {"onStrokeColor"}, ""},
                        {"text", {"onFontAttribs", "NSColor"}, ""},
                        {"presetFill", {"presetFill"}, ""},
                        {"presetText", {"presetTextAttribs", "NSColor"}, ""}};
        layout.fonts = {{"textFont", "textFontSize", "textFontSizeLabel", {"onFontAttribs"}, ""},
                        {"presetTextFont", "presetTextFontSize", "presetTextFontSizeLabel", {"presetTextAttribs"}, ""}};
        layout.wellTitles = {{"bg", "Fill"}, {"presetFill", "Preset fill"}, {"presetText", "Preset text"}};
        auto m = makeObject<ButtonColorManager>(std::move(layout), buttontheme::colorDict(),
                                                std::vector<Number>{{"strokeWidth", "strokeWidthLabel", "strokeWidth"},
                                                                    {"rounding", "roundingLabel", "radius"}});
        m->setShownValue(kStateMatrix, Value(int64_t(0)));
        return m;
    }());
    return *manager;
}

std::optional<std::string> ButtonColorManager::statePrefix() const {
    switch (shownValue(kStateMatrix).toInt()) {
        case 0: return "on";
        case 1: return "transition";
        case 2: return "off";
        default: return std::nullopt;
    }
}

void ButtonColorManager::buttonStateChanged() {
    // Another row edits no state key: the paths then lead nowhere.
    const std::string p = statePrefix().value_or("");
    const ColorDict::Path none{"", ""};
    // Row 2 gives the prefix "off", so this well edits "offFillColor" and the next ones
    // "offStrokeColor" and the "NSColor" inside "offFontAttribs".
    setWellPath("bg", p.empty() ? none : ColorDict::Path{p + "FillColor"});
    setWellPath("stroke", p.empty() ? none : ColorDict::Path{p + "StrokeColor"});
    setWellPath("text", p.empty() ? none : ColorDict::Path{p + "FontAttribs", "NSColor"});
    setFontPath("textFont", p.empty() ? none : ColorDict::Path{p + "FontAttribs"});
    pushColorsToUI();
}

void ButtonColorManager::copyPressed() {
    // The earlier copy is replaced before the checks, so a press that returns early below still
    // discards it.
    copy_ = Copy{};
    Ref<ColorDict> set = getRelevantColorDict();
    const std::optional<std::string> p = statePrefix();
    if (!set || !p) return;
    copy_->fill = set->valueAt({*p + "FillColor"});
    copy_->stroke = set->valueAt({*p + "StrokeColor"});
    // Fill and stroke are read relative to the variant's dictionary, but this path begins with
    // variantPath(), so it still names the source after another variant is chosen.
    ColorDict::Path attribs = variantPath();
    attribs.push_back(*p + "FontAttribs");
    copy_->fontAttribs = attribs;
}

void ButtonColorManager::pastePressed() {
    if (!copy_) return;
    Ref<ColorDict> set = getRelevantColorDict();
    if (const std::optional<std::string> p = statePrefix(); set && p) {
        // A null fill or stroke is skipped, so the target state keeps its own colour.
        if (!copy_->fill.isNull()) set->setValueAt({*p + "FillColor"}, copy_->fill);
        if (!copy_->stroke.isNull()) set->setValueAt({*p + "StrokeColor"}, copy_->stroke);
        if (copy_->fontAttribs) {
            ColorDict::Path target = variantPath();
            target.push_back(*p + "FontAttribs");
            mergeFromCopy(*copy_->fontAttribs, target);
        }
    }
    pushColorsToUI();
    postFamilyNotification();
}
