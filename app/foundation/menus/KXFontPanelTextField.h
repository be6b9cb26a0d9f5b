#pragma once
// A text field holding a font name that works with the shared font panel: clicking into it opens
// the panel on the named font at the size slider's size, and a choice made in the panel is
// written back (the font's display name, the size into the slider and, as "%f" text, the size
// field) and sent on as the field's action. The slider and size field are outlets connected by
// the interface that holds the field. Main thread.

#include "platform/ui/FontManager.h"
#include "platform/ui/TextField.h"

class KXFontPanelTextField : public ui::TextField, public ui::FontChanging {
public:
    static Ref<KXFontPanelTextField> initWithFrame(const gfx::Rect& frame);

    void setFontSizeSlider(const Ref<ui::Control>& slider) { fontSizeSlider_ = slider; }
    void setFontSizeField(const Ref<ui::TextField>& field) { fontSizeField_ = field; }
    const Ref<ui::Control>& fontSizeSlider() const { return fontSizeSlider_; }
    const Ref<ui::TextField>& fontSizeField() const { return fontSizeField_; }

    bool becomeFirstResponder() override;
    void changeFont(ui::FontManager& sender) override;

    // The name shown to users: the family with its style ("DejaVu Sans Bold").
    static std::string displayName(const ui::Font& font);

protected:
    using ui::TextField::TextField;
    friend struct ::ObjectFactory;

private:
    Ref<ui::Control> fontSizeSlider_;
    Ref<ui::TextField> fontSizeField_;
};
