#pragma once
// One numeric filter of a numeric-effect chain. On every pass it reads the holder's running
// value, computes a new one from it, its controls and its own state, and writes it back for
// the next element. Its controls (sliders and the "On"/"Off" enable button) are the outlets
// of its element view; until a view connects them, the filter makes its own.
//
// A filter's running state is touched only inside its chain's pass, which the chain
// serialises; its cached control values are atomics written from the user interface.

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/control/ground/SliderControlModel.h"
#include "app/control/ground/ToggleButtonModel.h"
#include "app/control/numfx/core/NumFXPassedPtrProtocol.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "platform/foundation/Hook.h"

class SliderModelProtocol;

class NumFXObject : public ObjectChainObject {
    friend struct ::ObjectFactory;

public:
    // A new filter of class T with its controls connected and awoken.
    template <class T>
    static Ref<T> makeFilter() {
        Ref<T> filter = ObjectChainObject::makeElement<T>();
        static_cast<NumFXObject&>(*filter).connectControls();
        filter->awakeFromNib();
        return filter;
    }

    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setUIItemDescription(const std::string& description) override;
    void processPassedPtr(void* ptr) override;

    // YES for filters that must run on every tick.
    virtual bool evalConsistently() const { return false; }
    // NO when deleted or without an enable button; otherwise the button's state.
    bool enabled() const;

    Ref<ToggleButtonModel> enableButton() const;
    Ref<SliderControlModel> slider(const std::string& key) const;
    // Outlets, connected by the element view.
    void setSlider(const std::string& key, const Ref<SliderControlModel>& slider);
    void setEnableButton(const Ref<ToggleButtonModel>& button);

    // A slider moved: cached factors follow it, then the chain is asked to run.
    virtual void sliderUsed(SliderControlModel& sender);
    // The enable button: bypass is the inverse of its state.
    void enableButtonUsed(ToggleButtonModel& sender);

    // One slider the filter reads: its snapshot key, display range, starting value and the
    // label its element view shows.
    struct SliderSpec {
        std::string key;
        double minRange, maxRange, defaultRanged;
        std::string label;
    };
    const std::vector<SliderSpec>& sliderSpecs() const { return specs_; }

    // The item-model floor makes the filters' controls as item models (receivers, senders,
    // presets, inspected on click); until it installs these, a filter makes plain models.
    static Hook<Ref<SliderControlModel>(const SliderSpec& spec)> sliderModelMaker;
    static Hook<Ref<ToggleButtonModel>(bool on)> enableButtonMaker;

protected:
    explicit NumFXObject(std::vector<SliderSpec> sliders = {});

    // The filter's result for v, or nullopt to leave the value alone.
    virtual std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) { return std::nullopt; }
    // Keys of controls other than sliders (a curve), saved and restored by the subclass.
    virtual void addControlSnapshots(Value& snap) {}
    virtual void loadControlSnapshots(const Value& snap) {}
    virtual void prepareControlsToBeDeleted() {}
    // The slider model that owns the holder: the holder itself, else its delegate.
    static SliderModelProtocol* owningSlider(NumFXPassedPtrProtocol& holder, Ref<Object>& keepAlive);
    // The slider's value read normalised (0..1) or in its display range; 0 when missing.
    double doubleValueOf(const std::string& key) const;
    double rangedValueOf(const std::string& key) const;
    // Whether every control the filter needs is connected.
    virtual bool hasControls() const;

private:
    void connectControls();

    std::vector<SliderSpec> specs_;
    mutable std::mutex controlsLock_;
    std::map<std::string, Ref<SliderControlModel>> sliders_;
    Ref<ToggleButtonModel> enableButton_;
};
