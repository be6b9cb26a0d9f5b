#pragma once
// The numeric filters' controls as item models: each filter slider stands on a slider item
// model and its enable switch on a toggle button item model, so a performer can inspect, learn
// and map them like any other control. The filters keep calling the plain control interface;
// these classes forward it to the item model they own. install() makes every filter made
// afterwards use them.
//
// Stored forms: an item snapshot (receivers, senders, marks, presets) is saved under the
// filter's control keys (a slider's always with its "markArray", empty or not); an older bare
// {"val"} loads as the value alone, keeping the marks the filter set when it awoke.

#include <functional>
#include <mutex>

#include "app/control/ground/SliderControlModel.h"
#include "app/control/ground/ToggleButtonModel.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"

// The action a filter gave its control, fired with the control when the item model fires.
template <class Sender>
class NumFXActionSlot {
public:
    void set(std::function<void(Sender&)> action) {
        std::lock_guard lk(lock_);
        action_ = std::move(action);
    }
    void fire(Sender& sender) const {
        std::function<void(Sender&)> action;
        {
            std::lock_guard lk(lock_);
            action = action_;
        }
        if (action) action(sender);
    }

private:
    mutable std::mutex lock_;
    std::function<void(Sender&)> action_;
};

class NumFXItemSlider : public SliderControlModel {
    friend struct ::ObjectFactory;

public:
    static Ref<NumFXItemSlider> make(const NumFXObject::SliderSpec& spec);
    const Ref<SliderUIObject>& item() const { return item_; }

    void prepareToBeDeleted() override;
    double doubleValue() const override;
    double rangedValue() const override;
    void setDoubleValue(double value, bool output) override;
    void setRangedValue(double ranged, bool output) override;
    void createMarkWithRangedValue(double ranged) override;
    std::vector<double> markValues() const override;
    double fillValue() const override;
    void setFillValue(double normalized) override;
    void setAction(Action action) override;
    std::string uiItemDescription() const override;
    void setUIItemDescription(const std::string& text) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    NumFXItemSlider(double minRange, double maxRange, Ref<SliderUIObject> item)
        : SliderControlModel(minRange, maxRange), item_(std::move(item)) {}

private:
    const Ref<SliderUIObject> item_;
    NumFXActionSlot<SliderControlModel> action_;
};

class NumFXItemButton : public ToggleButtonModel {
    friend struct ::ObjectFactory;

public:
    static Ref<NumFXItemButton> make(bool on);
    const Ref<ButtonUIObject>& item() const { return item_; }

    void prepareToBeDeleted() override;
    bool boolValue() const override;
    void setBoolValue(bool on, bool output) override;
    void setAction(Action action) override;
    std::string uiItemDescription() const override;
    void setUIItemDescription(const std::string& text) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    NumFXItemButton(bool on, Ref<ButtonUIObject> item) : ToggleButtonModel(on), item_(std::move(item)) {}

private:
    const Ref<ButtonUIObject> item_;
    NumFXActionSlot<ToggleButtonModel> action_;
};

namespace numfxitems {
// Makes the filters' controls item models from now on (the shell, at start-up).
void install();
// The item models behind a filter's controls, or nullptr for plain ones.
Ref<SliderUIObject> sliderItem(const Ref<SliderControlModel>& slider);
Ref<ButtonUIObject> buttonItem(const Ref<ToggleButtonModel>& button);
}  // namespace numfxitems
