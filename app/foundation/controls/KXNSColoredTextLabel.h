#pragma once
// A themed label whose text colour an alternate colour can override (the information line of
// the file inspector's elements); without one it shows the theme's label colour.

#include "app/foundation/controls/KXNSTextLabel.h"

class KXNSColoredTextLabel : public KXNSTextLabel {
public:
    static Ref<KXNSColoredTextLabel> initWithFrame(const gfx::Rect& frame);

    std::optional<ui::Color> altColor() const { return altColor_; }
    // The same colour again changes nothing; otherwise the next draw refreshes the colours.
    void setAltColor(const std::optional<ui::Color>& c);
    void redrawNotification() override;

protected:
    using KXNSTextLabel::KXNSTextLabel;
    friend struct ::ObjectFactory;

private:
    std::optional<ui::Color> altColor_;
};
