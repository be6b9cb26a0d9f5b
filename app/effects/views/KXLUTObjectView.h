#pragma once
// The view of a LUT effect in its chain: the effect view with a row per LUT under the mix row
// ("LUT A", and "LUT B" for the mixers), each a pop-up of the loaded LUTs, and the mixer's "Mix"
// slider. The pop-ups follow the effect: a reload of the LUT folders refills them (a LUT that
// failed to load shows marked) and keeps the chosen file. Main thread.

#include "app/effects/luts/KXLUT.h"
#include "app/effects/views/VidFXObjectView.h"

namespace ui {
class PopUpButton;
class Slider;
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
    void syncControls() override;

    // The pop-up of slot 0 (LUT A) or 1 (LUT B); nullptr for a slot the effect lacks.
    Ref<ui::PopUpButton> lutPopUp(int slot) const;
    // The mixer's slider; nullptr for the other effects.
    const Ref<ui::Slider>& mixSlider() const { return mixSlider_; }
    void lutAPUBUsed(ui::PopUpButton* sender);
    void lutBPUBUsed(ui::PopUpButton* sender);
    void mixSliderUsed(ui::Slider* sender);

protected:
    explicit KXLUTObjectView(const gfx::Rect& frame) : VidFXObjectView(frame) {}
    double controlRowsHeight() const override;
    void layoutControlRows(double top) override;

private:
    Ref<KXLUTEffect> effect() const;
    void lutPopUpUsed(int slot, ui::PopUpButton* sender);

    struct Row {
        Ref<ui::TextField> label;
        Ref<ui::View> control;
    };
    std::vector<Row> rows_;
    std::vector<Ref<ui::PopUpButton>> popUps_;
    Ref<ui::Slider> mixSlider_;
    NotificationToken reloadObserver_;
};
