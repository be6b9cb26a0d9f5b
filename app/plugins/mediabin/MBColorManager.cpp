/*
 * Builds the two process-wide objects behind the bins' colours: the dictionary of defaults merged
 * with the theme, and the manager that edits it. shared() describes the editor as a layout that
 * ties each control to a key path in that dictionary, then hands both to the base class. The keys
 * in defaultColors() and the paths in the layout therefore have to agree. The view is loaded
 * later, by view().
 */
#include "app/plugins/mediabin/MBColorManager.h"

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/InterfaceRegistry.h"

// The name given here is the one shared() puts in layout.interfaceName, so keep the two equal.
JEXO_REGISTER_INTERFACE(MBColorManager, [](const Ref<Object>& owner) { return coloreditor::build(owner); })

namespace {
Value rgba(double r, double g, double b, double a) {
    return keyedarchive::colorValue(ui::Color::deviceRGB(r, g, b, a));
}
}  // namespace

// Every entry is a colour except "titleFontAttribs", a set of text attributes that the layout
// reaches into for the title's colour and font.
Value MBColorManager::defaultColors() {
    return Value::dictionary({
        {"bg", rgba(0.454902, 0.454902, 0.454902, 1)},
        {"frame", rgba(0, 0, 0, 1)},
        {"sel", rgba(1, 1, 1, 0.75)},
        {"trig", rgba(1, 0.649194, 0, 1)},
        {"trigBG", rgba(0, 0, 0, 0.5)},
        {"titleBG", rgba(0, 0, 0, 1)},
        {"titleFontAttribs", colorfamily::textAttribs(ui::Color::deviceRGB(1, 1, 1, 1), "Bitstream Vera Sans", 10)},
        {"layerSel", rgba(1, 0, 0, 0.65)},
        {"layerSelText", rgba(1, 1, 1, 1)},
        {"attrVal", rgba(0.956481, 0.705699, 0.173892, 1)},
        {"attrSnap", rgba(0.02901, 0.93333, 0.25882, 1)},
        {"attrMix", rgba(0.956481, 0.173892, 0.173892, 1)},
    });
}

Ref<ColorDict> MBColorManager::mediaBinColorDict() {
    // Lives for the process, like the other colour families.
    static auto* dict = new Ref<ColorDict>(colorfamily::makeFamilyDict(defaultColors(), "mediaBinColorDict"));
    return *dict;
}

Ref<MBColorManager> MBColorManager::shared() {
    // Never destroyed: the editor's views must not outlive the window system at exit.
    static auto* manager = new Ref<MBColorManager>([] {
        // A well maps a control to a key path: "bgColor" edits "bg", while "titleText" takes two
        // steps, to "NSColor" inside "titleFontAttribs".
        Layout layout;
        layout.interfaceName = "MBColorManager";
        layout.familyNotification = kRedrawMBNotification;
        layout.notifyForOtherSenders = true;
        layout.wells = {{"bgColor", {"bg"}, ""},
                        {"lineColor", {"frame"}, ""},
                        {"selectColor", {"sel"}, ""},
                        {"triggerColor", {"trig"}, ""},
                        {"triggerBGColor", {"trigBG"}, ""},
                        {"layerSelColor", {"layerSel"}, ""},
                        {"layerSelTextColor", {"layerSelText"}, ""},
                        {"titleBGColor", {"titleBG"}, ""},
                        {"titleText", {"titleFontAttribs", "NSColor"}, ""},
                        {"inspectorAttributeValueColor", {"attrVal"}, ""},
                        {"inspectorAttributeSettingsColor", {"attrSnap"}, ""},
                        {"inspectorAttributeMixedColor", {"attrMix"}, ""}};
        // Uses the same "titleFontAttribs" entry as the "titleText" well, so the title's font and
        // colour are stored together.
        layout.fonts = {{"titleTextFont", "titleTextFontSize", "titleTextFontSizeLabel", {"titleFontAttribs"}, ""}};
        // Keyed by the control names of the wells above; a new well needs its default, its path
        // and its title here.
        layout.wellTitles = {{"bgColor", "Background"},
                             {"lineColor", "Cell"},
                             {"selectColor", "Selection"},
                             {"triggerColor", "Trigger"},
                             {"triggerBGColor", "Trigger background"},
                             {"layerSelColor", "In use"},
                             {"layerSelTextColor", "Layer names"},
                             {"titleBGColor", "Title background"},
                             {"titleText", "Title text"},
                             {"inspectorAttributeValueColor", "Inspector value"},
                             {"inspectorAttributeSettingsColor", "Inspector setting"},
                             {"inspectorAttributeMixedColor", "Inspector mixed"}};
        return makeObject<MBColorManager>(std::move(layout), mediaBinColorDict());
    }());
    return *manager;
}

// Off the main thread nothing is loaded, so the result is null until the main thread has asked
// once.
Ref<ui::View> MBColorManager::view() {
    if (!view_ && dispatch::isMainThread()) loadInterface();
    return view_;
}
