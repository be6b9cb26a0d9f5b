/*
 * Paints a level as a colour blend with a percent label: setVal stores the level and asks for a
 * redraw, and drawRect paints what lookForValue works out.
 */
#include "app/plugins/wiimote/ColorChangePanel.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/Font.h"
#include "platform/ui/gfx/Context.h"

Ref<ColorChangePanel> ColorChangePanel::initWithFrame(const gfx::Rect& frame) {
    return makeObject<ColorChangePanel>(frame);
}

void ColorChangePanel::setVal(double v) {
    val_ = v;
    setNeedsDisplay(true);
}

ColorChangePanel::Look ColorChangePanel::lookForValue(double v) {
    const ui::Color red = ui::Color::redColor(), yellow = ui::Color::yellowColor(), green = ui::Color::greenColor();
    Look look;
    // The halves meet in yellow at 0.5; 0.75 gives green at alpha 0.5 over yellow.
    if (v >= 0.5) {
        look.base = yellow;
        look.overlay = green.withAlpha((v - 0.5) * 2);
    } else {
        look.base = red;
        look.overlay = yellow.withAlpha(v * 2);
    }
    char text[16];
    // Truncates, so 0.999 reads 99%, and clamps before the cast because converting an out-of-range
    // double to int is undefined.
    const double percent = std::isfinite(v) ? std::trunc(v * 100) : 0;
    std::snprintf(text, sizeof text, "%d%%", int(std::clamp(percent, -1000.0, 1000.0)));
    look.text = text;
    return look;
}

void ColorChangePanel::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    const Look look = lookForValue(val_);
    ctx.setFillColor(look.base);
    ctx.fillRect(bounds());
    ctx.setFillColor(look.overlay);
    ctx.fillRect(bounds());
    ctx.setFont(ui::Font("Lucida Grande", 9));
    ctx.setFillColor(ui::Color::blackColor());
    ctx.drawText(look.text, {2, -1});
}
