#pragma once
// The slider that panels place directly: a slider control that makes and owns its own slider
// model and passes the model's value, envelope, range, mark and display operations through, so
// callers treat it as an ordinary value control. A caller may drop the local model
// (deleteLocalSliderUIObject) and show a shared one with the model's addView; every forwarded
// operation then reaches that model. Without a model (or once torn down) setters do nothing
// and getters answer 0, NO or nil.
//
// Settings that an interface builder decoded (the cell's dictionary: "sliderName", "value",
// "minEnv", "maxEnv", "minRange", "maxRange", "fillValue", "triggerOnMain", "key") are applied
// once, in that order, without output: the value becomes the default before the envelope
// clamps it.

#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"

// The settings an interface builder decoded for one slider control, kept until the control
// applied them.
class KXSliderCell : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXSliderCell> make() { return makeObject<KXSliderCell>(); }
    // Keeps the keys of the table above that `decoded` holds (numbers as doubles).
    static Ref<KXSliderCell> initWithCoderDict(const Value& decoded);
    const Value& coderDict() const { return coderDict_; }
    void setCoderDict(const Value& dict) { coderDict_ = dict.isDictionary() ? dict : Value::dictionary(); }

protected:
    KXSliderCell() = default;

private:
    Value coderDict_ = Value::dictionary();
};

class KXSliderControl : public SliderUIObjectControl {
public:
    static Ref<KXSliderControl> make(const gfx::Rect& frame) { return makeControl<KXSliderControl>(frame); }
    // A slider that shows an owner's model (its own one dropped).
    static Ref<KXSliderControl> makeShowing(const gfx::Rect& frame, const Ref<SliderUIObject>& model);
    // Built from an interface builder's cell: its settings are applied, then the cell drops them.
    template <class T = KXSliderControl>
    static Ref<T> makeWithCell(const gfx::Rect& frame, const Ref<KXSliderCell>& cell) {
        Ref<T> c = makeControl<T>(frame);
        if (cell) {
            c->loadCoderDict(cell->coderDict());
            cell->setCoderDict(Value());
        }
        return c;
    }

    void generalInit() override;
    void prepareToBeDeleted() override;
    ~KXSliderControl() override;
    bool isOpaque() const override { return true; }

    // Applies interface-builder settings to the shown model (nothing for a non-dictionary).
    void loadCoderDict(const Value& dict);
    // Detaches and tears down the local model; the control then shows nothing until a shared
    // model's addView shows it.
    void deleteLocalSliderUIObject();
    // The local model (nullptr after deleteLocalSliderUIObject).
    Ref<SliderUIObject> sliderUIObject() const;

    gfx::Rect cellFrame() const;
    void setCellFrame(const gfx::Rect& r);
    gfx::Size minCellSize() const;
    void setMinCellSize(const gfx::Size& s);

    // ---- forwarded to the shown model
    void setTarget(const Ref<Object>& target);
    void setAction(KXUIObject::ActionFn action);
    void setDoubleValue(double v, bool output = true);
    double doubleValue() const;
    void setValue(double v, bool output = true, bool skipSmoothing = false);
    void setFloatValue(double v, bool output = true) { setValue(v, output); }
    float floatValue() const { return static_cast<float>(doubleValue()); }
    void setIntValue(int64_t v, bool output = true);
    int64_t intValue() const;
    void setBoolValue(bool v);
    bool boolValue() const;
    void setDefaultValue(double v);
    double defaultValue() const;
    void setFillValue(double v);
    double fillValue() const;
    virtual void setValueWithRangedValue(double r, bool output = true, bool skipSmoothing = false);
    // Through setValueWithRangedValue, so a subclass's version of it applies.
    void setRangedValue(double r) { setValueWithRangedValue(r); }
    double rangedValue() const;
    double convertValToRanged(double n) const;
    double convertRangedToVal(double r) const;

    void setMinEnv(double v, bool output = true, bool skipSmoothing = false);
    double minEnv() const;
    void setMaxEnv(double v, bool output = true, bool skipSmoothing = false);
    double maxEnv() const;
    void setMinEnvMaxEnv(double lo, double hi, bool output = true, bool skipSmoothing = false);
    void setRangedMinEnv(double r, bool output = true);
    void setRangedMaxEnv(double r, bool output = true);
    void setRangedMinEnvRangedMaxEnv(double lo, double hi, bool output = true, bool skipSmoothing = false);
    double rangedMinEnv() const;
    double rangedMaxEnv() const;
    void resetMinEnv(bool skipSmoothing = false);
    void resetMaxEnv(bool skipSmoothing = false);
    void setMinEnvFromCurrent(bool skipSmoothing = false);
    void setMaxEnvFromCurrent(bool skipSmoothing = false);

    void setMinRange(double v);
    double minRange() const;
    void setMaxRange(double v);
    double maxRange() const;
    void setSliderName(const std::string& name);
    std::string sliderName() const;
    void setSliderMode(int64_t mode);
    int64_t sliderMode() const;
    void setSMPTEMode(bool flag);
    void setSMPTEFPS(double fps);

    Ref<SliderUIObjectMark> createMarkWithRangedValue(double ranged);
    void deleteAllMarks();
    Ref<SliderUIObjectMark> findMarkClosestToRangedVal(double ranged, double proximity) const;
    Ref<SliderUIObjectMark> findNextMarkForVal(double normalized) const;
    Ref<SliderUIObjectMark> findPrevMarkForVal(double normalized) const;

protected:
    explicit KXSliderControl(const gfx::Rect& frame) : SliderUIObjectControl(frame) {}
    friend struct ::ObjectFactory;

    // The shown model, or nullptr once torn down.
    Ref<SliderUIObject> shown() const { return deleted() ? nullptr : slider(); }

private:
    mutable std::mutex localLock_;  // local_, cellFrame_, minCellSize_
    Ref<SliderUIObject> local_;
    gfx::Rect cellFrame_{0, 0, 1, 1};
    gfx::Size minCellSize_{4, 1};
};
