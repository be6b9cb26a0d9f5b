#pragma once
// What the RGB and HSV colour elements share: four slider models (A to D, the colour's
// components in the element's representation, alpha last) whose actions reach the element's
// sliderUsed, the delegate (a ColorElementDelegate, told colorElementUsed by bang), the
// delegate's say over the colour item's receiver paths, and the sliders' part of the snapshot
// ("A" ... "D", each only when the slider is not in its default state) and of the description.

#include <array>

#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/elements/base/ElementBox.h"
#include "app/elements/color/ColorElementDelegate.h"
#include "app/uiobjects/slider/SliderUIObject.h"

class ColorElementBase : public ElementBox {
public:
    // Keeps the delegate (weakly) only when it is a ColorElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    void bang();
    // The slider's action.
    virtual void sliderUsed(SliderUIObject* slider) = 0;

    const Ref<SliderUIObject>& sliderA() const { return sliders_[0]; }
    const Ref<SliderUIObject>& sliderB() const { return sliders_[1]; }
    const Ref<SliderUIObject>& sliderC() const { return sliders_[2]; }
    const Ref<SliderUIObject>& sliderD() const { return sliders_[3]; }

protected:
    ColorElementBase() = default;
    // Makes the sliders with these names (A to D), made from D up, each bound to sliderUsed;
    // then each is set to 1.0 with output, so the element takes its first colour.
    void makeSliders(const std::array<const char*, 4>& names);
    const std::array<Ref<SliderUIObject>, 4>& sliders() const { return sliders_; }
    // 0 to 3 for A to D; -1 for another slider.
    int sliderIndex(const SliderUIObject* slider) const;
    // Whether the delegate lets the colour item's receiver bind to path (no delegate: no).
    bool delegateAllowsReceiverPath(ColorNodeReceiver* receiver, const std::string& path);
    void prepareSlidersToBeDeleted();
    void addSliderSnapshots(Value& snap) const;
    // Each slider loads its entry, or goes back to its default, without output.
    void loadSliderSnapshots(const Value& snap);
    void describeSliders(const std::string& description);

private:
    std::array<Ref<SliderUIObject>, 4> sliders_;
};
