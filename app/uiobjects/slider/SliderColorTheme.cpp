/*
 * Builds the default slider theme from literal colours, merges saved colours over it, and hands
 * the result out as a shared snapshot. Readers take current() and keep that pointer, while writers
 * go through publish(), directly or by way of edit(). Loading does not publish: loadedColorDict()
 * returns a merged Value that a caller still has to pass on.
 */
#include "app/uiobjects/slider/SliderColorTheme.h"

#include "app/foundation/additions/DictionaryAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/NotificationCenter.h"

namespace slidercolors {
namespace {

Value rgb(double r, double g, double b) { return Value::dictionary({{"$rgba", Value::array({r, g, b, 1.0})}}); }
Value grey(double g) { return rgb(g, g, g); }
Value text(const Value& color) {
    return Value::dictionary({{"NSColor", color}, {"NSFont", keyedarchive::fontValue("Bitstream Vera Sans", 10)}});
}

Value colorSet(bool selected, bool sync) {
    const Value orange = rgb(0.956481, 0.705699, 0.173892);
    const Value green = rgb(0.235755, 0.447581, 0.225595);
    const Value dark = grey(0.149996);
    // One colour serves the highlight, preset fill, shadow and stroke, so selection shows in all
    // four at once: orange when selected, near black otherwise.
    const Value highlight = selected ? orange : dark;
    Value set = Value::dictionary();
    set.set("radius", 2);
    set.set("SliderColorBG", sync ? green : grey(0.349996));
    set.set("SliderColorEnv", grey(0.149187));
    set.set("SliderColorEnvHandle", grey(0));
    set.set("SliderColorEnvTextAttribs", text(grey(1)));
    set.set("SliderColorFill", sync ? rgb(0.316463, 0.600806, 0.302826) : grey(0.450004));
    set.set("SliderColorHighlight", highlight);
    set.set("SliderColorIPs", grey(0.197574));
    set.set("SliderColorPresetFill", highlight);
    // The label has to contrast with the preset fill above: black on orange when selected, white
    // on dark when not. Synced sets use green in both cases.
    set.set("SliderColorPresetTextAttribs", text(sync ? rgb(0, 1, 0) : (selected ? grey(0) : grey(1))));
    set.set("SliderColorShadow", highlight);
    set.set("SliderColorSlider", sync ? rgb(0.289922, 0.931452, 0.259154) : grey(0.826627));
    set.set("SliderColorStroke", highlight);
    set.set("SliderColorTextAttribs", text(grey(1)));
    set.set("SliderColorUnlockedIPs", grey(1));
    return set;
}

}  // namespace

Value generateDefaultColorDict() {
    Value dict = Value::dictionary();
    for (bool selected : {true, false}) {
        Value pair = Value::dictionary({{"sync", colorSet(selected, true)}, {"unsync", colorSet(selected, false)}});
        dict.set(selected ? "selected" : "unselected", pair);
    }
    return dict;
}

Value loadedColorDict(const UserDefaults& defaults) {
    Value theme = generateDefaultColorDict();
    Value stored = defaults.objectForKey("colors");
    if (!stored.isNull()) {
        if (auto colors = keyedarchive::unarchiveStored(stored); colors && colors->isDictionary())
            if ((*colors)["sliderColorDict"].isDictionary())
                dicts::recursivelyAddThisDict(theme, (*colors)["sliderColorDict"]);
    }
    Value version = defaults.objectForKey("colorVersion");
    if (version.isNull() || version.toDouble(0) < 1) {
        // Dropping "unsync" from the fresh defaults limits this second merge to the "sync" sets,
        // so saved "unsync" colours survive. A missing version counts as older than 1.
        Value fresh = generateDefaultColorDict();
        fresh["selected"].remove("unsync");
        fresh["unselected"].remove("unsync");
        dicts::recursivelyAddThisDict(theme, fresh);
    }
    return theme;
}

const Ref<ColorDict>& dict() {
    // Never destroyed: render threads may draw a slider while the process exits.
    static auto* d = new Ref<ColorDict>(ColorDict::make(generateDefaultColorDict()));
    return *d;
}

Theme current() { return dict()->published(); }

void publish(Value theme) {
    // The contents go in before the notification, so an observer that calls current() while
    // handling it already gets the new theme.
    dict()->setContents(theme);
    NotificationCenter::defaultCenter().post(Notification{kKXRedrawSlidersNotification, nullptr, Value(), {}});
}

void edit(const std::function<void(Value& theme)>& fn) {
    Value copy = *current();
    fn(copy);
    publish(std::move(copy));
}

}  // namespace slidercolors
