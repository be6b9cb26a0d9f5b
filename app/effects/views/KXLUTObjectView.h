#pragma once
// The view of a LUT effect in its chain: the effect view with a row per LUT under the mix row
// ("LUT A", and "LUT B" for the mixers), each a pop-up control showing the effect's LUT pop-up
// model, and the mixer's "Mix" slider control showing its mix model; a click inspects them. The
// models follow the effect (a reload of the LUT folders refills them, a LUT that failed to load
// shows marked), so the controls need no syncing. Main thread.

#include "app/effects/luts/KXLUT.h"
#include "app/effects/views/VidFXControlRowsView.h"

class KXPopUpButton;
class KXSliderControl;

class KXLUTObjectView : public VidFXControlRowsView {
    friend struct ::ObjectFactory;

public:
    // The view a LUT effect's interface makes.
    static std::vector<Ref<Object>> buildForLUTEffect(const Ref<Object>& owner);

    void awakeFromNib() override;

    // The pop-up of slot 0 (LUT A) or 1 (LUT B); nullptr for a slot the effect lacks.
    Ref<KXPopUpButton> lutPopUp(int slot) const;
    // The mixer's slider; nullptr for the other effects.
    const Ref<KXSliderControl>& mixSlider() const { return mixSlider_; }

protected:
    explicit KXLUTObjectView(const gfx::Rect& frame) : VidFXControlRowsView(frame) {}

private:
    Ref<KXLUTEffect> effect() const;

    std::vector<Ref<KXPopUpButton>> popUps_;
    Ref<KXSliderControl> mixSlider_;
};
