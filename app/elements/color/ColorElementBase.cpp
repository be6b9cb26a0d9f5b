/*
 * Holds the slider and delegate handling that the colour elements build on. makeSliders binds each
 * slider's action to the virtual sliderUsed, where the concrete element turns the number into a
 * colour and calls bang to tell the delegate. Saving and loading work as a pair: a slider left out
 * on saving is put back to its default on loading.
 */
#include "app/elements/color/ColorElementBase.h"

namespace {
constexpr const char* kSliderKeys[4] = {"A", "B", "C", "D"};
}  // namespace

void ColorElementBase::setDelegate(const Ref<Object>& delegate) {
    storeDelegate(std::dynamic_pointer_cast<ColorElementDelegate>(delegate) ? delegate : nullptr);
}

void ColorElementBase::bang() {
    if (objectDeleted()) return;
    if (auto d = std::dynamic_pointer_cast<ColorElementDelegate>(delegateObject())) d->colorElementUsed(this);
}

bool ColorElementBase::delegateAllowsReceiverPath(ColorNodeReceiver* receiver, const std::string& path) {
    if (objectDeleted()) return false;
    auto d = std::dynamic_pointer_cast<ColorElementDelegate>(delegateObject());
    return d && d->isReceiverPathSafeForColorElement(receiver, path, this);
}

void ColorElementBase::makeSliders(const std::array<const char*, 4>& names) {
    // Counts 3, 2, 1, 0: the test comes before the decrement because an unsigned i is never below
    // zero.
    for (size_t i = 4; i-- > 0;) {
        Ref<SliderUIObject> s = SliderUIObject::make();
        s->setSliderName(std::string(names[i]));
        bindModelAction(s, selfRef<ColorElementBase>(),
                        [](ColorElementBase& e, SliderUIObject& m) { e.sliderUsed(&m); });
        sliders_[i] = s;
    }
    // A second loop, because an action may read or set the other sliders, so all four must exist
    // before the first output.
    for (const Ref<SliderUIObject>& s : sliders_) s->setDoubleValueAndOutput(1.0, true, true);
}

int ColorElementBase::sliderIndex(const SliderUIObject* slider) const {
    for (size_t i = 0; i < 4; ++i)
        if (sliders_[i].get() == slider) return int(i);
    return -1;
}

void ColorElementBase::prepareSlidersToBeDeleted() {
    // Entries are null until makeSliders has filled them.
    for (const Ref<SliderUIObject>& s : sliders_)
        if (s) s->prepareToBeDeleted();
}

void ColorElementBase::addSliderSnapshots(Value& snap) const {
    for (size_t i = 0; i < 4; ++i)
        if (!sliders_[i]->defaultState()) snap.set(kSliderKeys[i], sliders_[i]->createSnapshot());
}

void ColorElementBase::loadSliderSnapshots(const Value& snap) {
    for (size_t i = 0; i < 4; ++i) {
        if (snap[kSliderKeys[i]].isDictionary())
            sliders_[i]->loadSnapshotAndOutput(snap[kSliderKeys[i]], false);
        else
            sliders_[i]->resetToDefaultAndOutput(false);
    }
}

void ColorElementBase::describeSliders(const std::string& description) {
    for (const Ref<SliderUIObject>& s : sliders_) s->setUIItemDescription(description);
}
