/*
 * Builds the looper's colour family on first use from three default colours: one dictionary and
 * one manager created over that same dictionary. The accessors and the colour lookup all go
 * through that shared instance, so whichever is called first creates it.
 */
#include "app/plugins/looper/DataLooperColors.h"

#include "app/foundation/ground/KeyedArchiveCoding.h"

namespace {
Value rgba(double r, double g, double b, double a) {
    return keyedarchive::colorValue(ui::Color::deviceRGB(r, g, b, a));
}

struct Family {
    Ref<ColorDict> dict;
    Ref<ThemeColorManager> manager;
};

// The static initialiser runs once even if several threads make the first call. The dictionary has
// to exist before the manager, which is given it.
Family& family() {
    // Never destroyed: the editor's views must not outlive the window system at exit.
    static Family* f = [] {
        auto* fam = new Family;
        fam->dict = colorfamily::makeFamilyDict(dlcolors::defaults(), "dlColorDict");
        ThemeColorManager::Layout layout;
        layout.interfaceName = "DLColorManager";
        layout.familyNotification = KXRedrawDRNotification;
        layout.notifyForOtherSenders = true;
        layout.wells = {
            {"timeColor", {"timeColor"}, ""}, {"waveColor", {"waveColor"}, ""}, {"warpColor", {"warpColor"}, ""}};
        layout.wellTitles = {{"timeColor", "Play position"}, {"waveColor", "Values"}, {"warpColor", "Warp points"}};
        fam->manager = ThemeColorManager::initWithLayout(std::move(layout), fam->dict);
        return fam;
    }();
    return *f;
}
}  // namespace

namespace dlcolors {
Value defaults() {
    return Value::dictionary({{"waveColor", rgba(0, 0.691001, 1, 0.85)},
                              {"timeColor", rgba(0, 1, 0, 1)},
                              {"warpColor", rgba(1, 0.866667, 0, 1)}});
}

Ref<ColorDict> colorDict() { return family().dict; }
Ref<ThemeColorManager> colorManager() { return family().manager; }

ui::Color color(const char* key) {
    // The lookup falls back twice: from the current entry to the default for the key, then to
    // white.
    if (auto c = colorDict()->colorAt({key})) return *c;
    return keyedarchive::colorFromValue(defaults()[key]).value_or(ui::Color::white(1));
}
}  // namespace dlcolors
