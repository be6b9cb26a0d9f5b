#pragma once
// The view of the RGB-trails effect in its chain: the effect view with a slider row per channel
// weight ("Red", "Green", "Blue", "Alpha"), each a slider control showing the effect's model.
// Main thread.

#include "app/effects/views/VidFXControlRowsView.h"

class KXRGBTrailsView : public VidFXControlRowsView {
    friend struct ::ObjectFactory;

public:
    // The view the effect's interface makes.
    static std::vector<Ref<Object>> buildForTrails(const Ref<Object>& owner);
    void awakeFromNib() override;
    // The slider control of a channel (0 red ... 3 alpha); nullptr for another.
    Ref<KXSliderControl> weightSlider(int channel) const;

protected:
    explicit KXRGBTrailsView(const gfx::Rect& frame) : VidFXControlRowsView(frame) {}

private:
    std::vector<Ref<KXSliderControl>> sliders_;
};
