#include "app/foundation/controls/ButtonColorTheme.h"

#include "app/foundation/ground/KeyedArchiveCoding.h"

namespace {
using keyedarchive::colorValue;

Value leaf(const ui::Color& offFill, const ui::Color& stroke, const ui::Color& onText, const ui::Color& presetText) {
    const std::string font = "Bitstream Vera Sans";
    const ui::Color red = ui::Color::deviceRGB(0.770565, 0.127016, 0.122927);
    return Value::dictionary({{"offFillColor", colorValue(offFill)},
                              {"offStrokeColor", colorValue(stroke)},
                              {"onFillColor", colorValue(red)},
                              {"onStrokeColor", colorValue(stroke)},
                              {"transitionFillColor", colorValue(ui::Color::white(0.850828))},
                              {"transitionStrokeColor", colorValue(ui::Color::whiteColor())},
                              {"presetFill", colorValue(stroke)},
                              {"offFontAttribs", colorfamily::textAttribs(ui::Color::blackColor(), font, 10)},
                              {"onFontAttribs", colorfamily::textAttribs(onText, font, 10)},
                              {"transitionFontAttribs", colorfamily::textAttribs(ui::Color::blackColor(), font, 10)},
                              {"presetTextAttribs", colorfamily::textAttribs(presetText, font, 10)},
                              {"radius", Value(2.0)},
                              {"strokeWidth", Value(1.0)}});
}
}  // namespace

namespace buttontheme {

Value defaultColors() {
    const ui::Color green = ui::Color::deviceRGB(0.381487, 0.560484, 0.372903), grey = ui::Color::white(0.447578);
    const ui::Color orange = ui::Color::deviceRGB(0.956481, 0.705699, 0.173892), dark = ui::Color::white(0.149996);
    return Value::dictionary(
        {{"selected",
          Value::dictionary({{"sync", leaf(green, orange, ui::Color::greenColor(), ui::Color::greenColor())},
                             {"unsync", leaf(grey, orange, ui::Color::whiteColor(), dark)}})},
         {"unselected",
          Value::dictionary(
              {{"sync", leaf(green, dark, ui::Color::deviceRGB(0.043367, 0.947581, 0), ui::Color::greenColor())},
               {"unsync", leaf(grey, dark, ui::Color::whiteColor(), ui::Color::whiteColor())}})}});
}

Ref<ColorDict> colorDict() {
    static const Ref<ColorDict> dict = ColorDict::make(defaultColors());
    return dict;
}

}  // namespace buttontheme
