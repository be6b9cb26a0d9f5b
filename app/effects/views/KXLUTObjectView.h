#pragma once
// The view of a LUT effect in its chain: the effect view with a row per LUT under the mix row
// ("LUT A", and "LUT B" for the mixers), each a pop-up control showing the effect's LUT pop-up
// model, and the mixer's "Mix" slider control showing its mix model; a click inspects them. The
// models follow the effect (a reload of the LUT folders refills them, a LUT that failed to load
// shows marked), so the controls need no syncing. Main thread.

#include "app/effects/luts/KXLUT.h"
#include "app/effects/views/VidFXObjectView.h"

class KXPopUpButton;
class KXSliderControl;
namespace ui {
class TextField;
}  // namespace ui

class KXLUTObjectView : public VidFXObjectView {
    friend struct ::ObjectFactory;

public:
    static constexpr double kRowHeight = 24;
    // The view a LUT effect's interface makes.
    static std::vector<Ref<Object>> buildForLUTEffect(const Ref<Object>& owner);

    void awakeFromNib() override;
    void prepareToBeDeleted() override;

    // The pop-up of slot 0 (LUT A) or 1 (LUT B); nullptr for a slot the effect lacks.
    Ref<KXPopUpButton> lutPopUp(int slot) const;
    // The mixer's slider; nullptr for the other effects.
    const Ref<KXSliderControl>& mixSlider() const { return mixSlider_; }

protected:
    explicit KXLUTObjectView(const gfx::Rect& frame) : VidFXObjectView(frame) {}
    double controlRowsHeight() const override;
    void layoutControlRows(double top) override;

private:
    Ref<KXLUTEffect> effect() const;

    struct Row {
        Ref<ui::TextField> label;
        Ref<ui::View> control;
    };
    std::vector<Row> rows_;
    std::vector<Ref<KXPopUpButton>> popUps_;
    Ref<KXSliderControl> mixSlider_;
};
