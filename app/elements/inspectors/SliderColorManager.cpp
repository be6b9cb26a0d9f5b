/*
 * Describes the slider colour panel as data for the shared variant editor: which well, font and
 * number control edits which path of the slider colour dictionary. On top of that it re-aims the
 * mark well when the lock switch changes, and copies and pastes whole variants by their paths.
 * Both a re-aimed well and a paste are followed by pushColorsToUI, so that the controls show the
 * new values.
 */
#include "app/elements/inspectors/SliderColorManager.h"

#include "app/uiobjects/slider/SliderColorTheme.h"
#include "platform/foundation/Log.h"

Ref<SliderColorManager> SliderColorManager::shared() {
    // Never destroyed: the panel's views must not outlive the window system at exit.
    static auto* manager = new Ref<SliderColorManager>([] {
        Layout layout;
        layout.interfaceName = "SliderColorManager";
        layout.familyNotification = kKXRedrawSlidersNotification;
        // A text colour lies one level deeper than the other colours, under NSColor in the same
        // attributes dictionary that the matching font entry below edits.
        layout.wells = {{"fill", {"SliderColorFill"}, ""},
                        {"bg", {"SliderColorBG"}, ""},
                        {"stroke", {"SliderColorStroke"}, ""},
                        {"mark", {"SliderColorIPs"}, ""},
                        {"slider", {"SliderColorSlider"}, ""},
                        {"presetFill", {"SliderColorPresetFill"}, ""},
                        {"env", {"SliderColorEnv"}, ""},
                        {"envHandle", {"SliderColorEnvHandle"}, ""},
                        {"sliderText", {"SliderColorTextAttribs", "NSColor"}, ""},
                        {"envText", {"SliderColorEnvTextAttribs", "NSColor"}, ""},
                        {"presetText", {"SliderColorPresetTextAttribs", "NSColor"}, ""}};
        layout.fonts = {
            {"sliderTextFont", "sliderTextFontSize", "sliderTextFontSizeLabel", {"SliderColorTextAttribs"}, ""},
            {"envTextFont", "envTextFontSize", "envTextFontSizeLabel", {"SliderColorEnvTextAttribs"}, ""},
            {"presetTextFont", "presetTextFontSize", "presetTextFontSizeLabel", {"SliderColorPresetTextAttribs"}, ""}};
        layout.wellTitles = {{"bg", "Background"},        {"mark", "Marks"},
                             {"slider", "Knob"},          {"env", "Envelope"},
                             {"envHandle", "Env handle"}, {"sliderText", "Text"},
                             {"envText", "Env text"},     {"presetFill", "Preset fill"}};
        return makeObject<SliderColorManager>(std::move(layout), slidercolors::dict(),
                                              std::vector<Number>{{"rounding", "roundingLabel", "radius", true}});
    }());
    return *manager;
}

void SliderColorManager::pushColorsToUI() {
    // This check only logs. The base call below runs in every case, so a missing font does not
    // keep the controls from being filled.
    if (Ref<ColorDict> set = getRelevantColorDict()) {
        const Value attribs = set->valueAt({"SliderColorPresetTextAttribs"});
        if (!attribs.isDictionary())
            KXLog("********* ERR: NO FONT DICT %s", "-[SliderColorManager pushColorsToUI]");
        else if (!attribs.has("NSFont"))
            KXLog("*********** ERR: NO FONT %s", "-[SliderColorManager pushColorsToUI]");
    }
    VariantColorManager::pushColorsToUI();
}

void SliderColorManager::markLockChanged() {
    // The path has to change before the push, or the well would be filled from the colour it
    // showed before.
    setWellPath("mark", {shownValue(kMarkLock).toInt() == 1 ? "SliderColorUnlockedIPs" : "SliderColorIPs"});
    pushColorsToUI();
}

void SliderColorManager::copyPressed() {
    if (getRelevantColorDict())
        copied_ = variantPath();
    else
        copied_.reset();
}

void SliderColorManager::pastePressed() {
    if (!copied_) return;
    mergeFromCopy(*copied_, variantPath());
    pushColorsToUI();
    postFamilyNotification();
}
