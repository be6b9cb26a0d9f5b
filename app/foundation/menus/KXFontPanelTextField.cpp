/*
 * Links a text field to the shared font panel in both directions: gaining focus makes the field
 * the font manager's target and selects the named font there, and changeFont later carries the
 * panel's choice back into the field and its connected outlets.
 */
#include "app/foundation/menus/KXFontPanelTextField.h"

#include <cstdio>

Ref<KXFontPanelTextField> KXFontPanelTextField::initWithFrame(const gfx::Rect& frame) {
    return makeObject<KXFontPanelTextField>(frame);
}

std::string KXFontPanelTextField::displayName(const ui::Font& font) {
    std::string name = font.familyName();
    if (font.bold()) name += " Bold";
    if (font.italic()) name += " Italic";
    return name;
}

bool KXFontPanelTextField::becomeFirstResponder() {
    bool accepted = ui::TextField::becomeFirstResponder();
    if (!accepted) return false;
    ui::FontManager& manager = ui::FontManager::shared();
    manager.setTarget(selfRef<KXFontPanelTextField>());
    manager.orderFrontFontPanel();
    // Without a slider, or with one at 0 or below, the font is looked up at the system font size.
    double size = fontSizeSlider_ ? fontSizeSlider_->doubleValue() : ui::Font::systemFontSize();
    if (std::optional<ui::Font> named =
            ui::Font::fontWithName(stringValue(), size > 0 ? size : ui::Font::systemFontSize()))
        manager.setSelectedFont(*named, false);
    return accepted;
}

void KXFontPanelTextField::changeFont(ui::FontManager& sender) {
    std::optional<ui::Font> converted = sender.convertFont(font());
    if (!converted) return;
    setStringValue(displayName(*converted));
    if (fontSizeSlider_) fontSizeSlider_->setDoubleValue(converted->pointSize());
    if (fontSizeField_) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", converted->pointSize());
        fontSizeField_->setStringValue(text);
    }
    // Sent last, so the action's receiver finds the name, slider and size field already updated.
    if (action()) sendAction();
}
