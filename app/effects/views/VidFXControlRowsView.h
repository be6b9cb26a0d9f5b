#pragma once
// An effect view with rows of the effect's own item controls under the mix row, each with its
// label at the left; the view grows by a row's height for each. Main thread.

#include <string>
#include <vector>

#include "app/effects/views/VidFXObjectView.h"

class KXSliderControl;
class SliderUIObject;
namespace ui {
class TextField;
}  // namespace ui

class VidFXControlRowsView : public VidFXObjectView {
    friend struct ::ObjectFactory;

public:
    static constexpr double kRowHeight = 24;
    void prepareToBeDeleted() override;

protected:
    explicit VidFXControlRowsView(const gfx::Rect& frame) : VidFXObjectView(frame) {}
    // Adds the row below the ones added before (before awakeFromNib lays them out).
    void addControlRow(const std::string& label, const Ref<ui::View>& control);
    // A row with a slider control showing the model (nullptr without one).
    Ref<KXSliderControl> addSliderRow(const std::string& label, const Ref<SliderUIObject>& model);
    double controlRowsHeight() const override;
    void layoutControlRows(double top) override;

private:
    struct Row {
        Ref<ui::TextField> label;
        Ref<ui::View> control;
    };
    std::vector<Row> rows_;
};
