/*
 * Holds the colours and the label font of the curve editors as one shared family: a dictionary
 * that starts from defaults() and a manager that ties its entries to the wells of a colour editor.
 * Both are created together on the first call to dict(), manager() or color(). Drawing code reads
 * single colours through color().
 */
#include "app/uiviews/curves/WaveformColors.h"

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// Packs the components into the archived colour form in which the dictionary's default values are
// stored.
Value rgba(double r, double g, double b, double a) {
    return keyedarchive::colorValue(ui::Color::deviceRGB(r, g, b, a));
}

struct Family {
    Ref<ColorDict> dict;
    Ref<ThemeColorManager> manager;
};

// The static initialiser runs once, even when several threads make the first call together, and
// later calls return the same pair.
Family& family() {
    // Never destroyed: the editor's views must not outlive the window system at exit.
    static Family* f = [] {
        auto* fam = new Family;
        // The dictionary has to exist before the manager, which is given it below.
        fam->dict = colorfamily::makeFamilyDict(waveformcolors::defaults(), "waveformColorDict");
        ThemeColorManager::Layout layout;
        layout.interfaceName = "WaveformColorManager";
        layout.familyNotification = KXRedrawWaveformNotification;
        layout.notifyForOtherSenders = true;
        const std::pair<const char*, const char*> wells[] = {{"background", "Background"},
                                                             {"time", "Current time"},
                                                             {"division", "Grid"},
                                                             {"curve", "Curve"},
                                                             {"inspectedCurve", "Inspected curve"},
                                                             {"handleFill", "Node"},
                                                             {"handleStroke", "Node outline"},
                                                             {"controlPointFill", "Control point"},
                                                             {"recordingStroke", "Recording"}};
        for (const auto& [outlet, title] : wells) {
            // An outlet normally has the name of its dictionary key. The exception is "time",
            // which edits "currentTime"; the key in defaults() and the one here have to agree.
            // Comparing as std::string tests the text, not the pointers.
            const std::string key = std::string(outlet) == "time" ? "currentTime" : outlet;
            layout.wells.push_back({outlet, {key}, ""});
            layout.wellTitles[outlet] = title;
        }
        // The label colour lies one level deeper, under "NSColor" inside "textAttribs", so its
        // path has two keys and it is added outside the loop.
        layout.wells.push_back({"textColor", {"textAttribs", "NSColor"}, ""});
        layout.wellTitles["textColor"] = "Label text";
        layout.fonts = {{"textFont", "textFontSize", "textFontSizeLabel", {"textAttribs"}, ""}};
        // The layout is moved into the manager, so it must be complete by this point.
        fam->manager = ThemeColorManager::initWithLayout(std::move(layout), fam->dict);
        return fam;
    }();
    return *f;
}

std::vector<Ref<Object>> buildColorEditor(const Ref<Object>& owner) { return coloreditor::build(owner); }
}  // namespace

JEXO_REGISTER_INTERFACE(WaveformColorManager, buildColorEditor)

namespace waveformcolors {
Value defaults() {
    return Value::dictionary({
        {"background", rgba(0.412274, 0.412398, 0.412213, 1)},
        {"division", rgba(0.236121, 0.236191, 0.236088, 1)},
        {"currentTime", rgba(0, 1, 0, 1)},
        {"curve", rgba(0.8, 0.75, 0.75, 0.75)},
        {"inspectedCurve", rgba(1, 1, 1, 1)},
        {"recordingStroke", rgba(1, 0, 0, 1)},
        {"handleFill", rgba(0.956481, 0.705699, 0.173892, 1)},
        {"controlPointFill", rgba(0.173892, 0.705699, 0.956481, 1)},
        {"handleStroke", rgba(0, 0, 0, 1)},
        {"textAttribs", colorfamily::textAttribs(ui::Color::deviceRGB(0, 1, 0, 1), "Bitstream Vera Sans", 10)},
    });
}

Ref<ColorDict> dict() { return family().dict; }
Ref<ThemeColorManager> manager() { return family().manager; }

// The fallback is returned when the dictionary yields no colour for the key, for example when the
// key is misspelt.
ui::Color color(const char* key, const ui::Color& fallback) { return dict()->colorAt({key}).value_or(fallback); }
}  // namespace waveformcolors
