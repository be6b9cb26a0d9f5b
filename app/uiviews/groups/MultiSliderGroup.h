#pragma once
// A grid of sliders that acts as one item: one key, one description, one fill origin and one
// display range for every slider, and one receiver list in which receiver k drives slider k and
// echoes its value. Any move of any slider publishes the whole group once (through the
// receivers' echo and to the delegate). Snapshot keys: "title", "sldrCount" ("{c, r}"),
// "NoRcrNoVis", "echNOn", "echNOff", "rcvrs", "sldrs"; the fill origin and the range belong to
// the owner.

#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/groups/CellGroup.h"

class MultiSliderGroup;

class MultiSliderGroupDelegateProtocol {
public:
    virtual ~MultiSliderGroupDelegateProtocol() = default;
    virtual void multiSliderGroupUsed(MultiSliderGroup* group) = 0;
    virtual void multiSliderGroupChanged(MultiSliderGroup* group) = 0;
    virtual void multiSliderGroupInspectChanged(MultiSliderGroup*) {}
    virtual bool isReceiverPathSafeForMultiSliderGroup(KXNodeReceiver*, const std::string&, MultiSliderGroup*) {
        return true;
    }
};

class MultiSliderGroup : public CellGroup, public InspectableGroupClass<MultiSliderGroup> {
    friend struct ::ObjectFactory;

public:
    static Ref<MultiSliderGroup> make();
    void prepareToBeDeleted() override;

    void setSliderCounts(Counts c, bool output = true) { setCounts(c, output); }
    Counts sliderCounts() const { return counts(); }
    Ref<SliderUIObject> sliderAt(long index) const;
    // Clamped to 0...1; handed to every slider when it changed.
    void setFillValue(double v);
    double fillValue() const;
    void setMinRange(double v);
    double minRange() const;
    void setMaxRange(double v);
    double maxRange() const;

    // (x - min) / (max - min) within 0...1; 1 when that is not a number.
    double convertRangedToVal(double x) const override;
    bool hasConvertRangedToVal() const override { return true; }
    // The target/action of every slider.
    void sliderUsed(SliderUIObject& slider);
    void bang() override;
    void resendLastEchoMsg() override;

    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;

    Value createSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;

    SliderInspectorSlot& inspector() const override { return inspectorInstance(); }

protected:
    MultiSliderGroup() = default;
    void generalInit() override;
    Ref<KXUIObject> makeCell() override;
    void titleCell(KXUIObject& cell, const std::string& title) override;
    double cellValue(const KXUIObject& cell) const override;
    void gridChanged() override;
    void inspectChanged() override;

private:
    MultiSliderGroupDelegateProtocol* groupDelegate(Ref<Object>& hold) const;
    template <class Fn>
    void forEachSlider(Fn&& fn) const;
    // Stores a shared setting and hands it to every slider when it changed.
    void setShared(double MultiSliderGroup::*field, double v, void (SliderUIObject::*set)(double));

    double fillValue_ = 0, minRange_ = 0, maxRange_ = 1;  // under propLock_
};
