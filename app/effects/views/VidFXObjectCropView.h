#pragma once
// The view of a crop effect in its chain: the effect view with the effect's rectangle element
// under the mix row (its box with the four edge sliders and the preview). Main thread.

#include "app/effects/views/VidFXObjectView.h"

class ElementBoxView;

class VidFXObjectCropView : public VidFXObjectView {
    friend struct ::ObjectFactory;

public:
    static constexpr double kRectangleHeight = 130;
    // The view the crop effect's interface makes.
    static std::vector<Ref<Object>> buildForCrop(const Ref<Object>& owner);

    void awakeFromNib() override;
    void prepareToBeDeleted() override;
    const Ref<ElementBoxView>& rectangleBox() const { return rectangleBox_; }

protected:
    explicit VidFXObjectCropView(const gfx::Rect& frame) : VidFXObjectView(frame) {}
    double controlRowsHeight() const override { return rectangleBox_ ? kRectangleHeight : 0; }
    void layoutControlRows(double top) override;

private:
    Ref<ElementBoxView> rectangleBox_;
};
