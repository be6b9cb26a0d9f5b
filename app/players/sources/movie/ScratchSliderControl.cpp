/*
 * Turns mouse travel into relative moves of a linked time slider while playback is held through a
 * pair of callbacks. A press copies the links under linkLock_ and records the pause state and
 * start value, a drag adds its travel to that value, and the release puts the pause state back.
 * The slider and the callbacks are called after the lock is released.
 */
#include "app/players/sources/movie/ScratchSliderControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

Ref<ScratchSliderControl> ScratchSliderControl::make() {
    Ref<ScratchSliderControl> c = makeObject<ScratchSliderControl>();
    c->model_ = SliderUIObject::make();
    c->model_->setSliderName(std::string("Scratch"));
    return c;
}

void ScratchSliderControl::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Comes before the links are cleared and the object is marked deleted: mouseUp needs pause_
    // and returns early on a deleted object.
    mouseUp();  // a gesture cut short still gives the pause back
    if (model_) model_->prepareToBeDeleted();
    {
        std::lock_guard lock(linkLock_);
        timeSlider_.reset();
        pause_ = {};
    }
    Object::prepareToBeDeleted();
}

void ScratchSliderControl::setTimeSlider(const Ref<SliderUIObject>& slider) {
    std::lock_guard lock(linkLock_);
    timeSlider_ = slider;
}

void ScratchSliderControl::setPauseButton(PauseLink link) {
    std::lock_guard lock(linkLock_);
    pause_ = std::move(link);
}

bool ScratchSliderControl::acts() const { return !objectDeleted() && model_ && model_->enabled(); }

void ScratchSliderControl::mouseDown() {
    if (!acts()) return;
    Ref<SliderUIObject> time;
    PauseLink pause;
    {
        std::lock_guard lock(linkLock_);
        time = timeSlider_.lock();
        pause = pause_;
    }
    inGesture_ = true;
    // Decided once per press: links set later in the gesture do not make its drags move anything.
    linkedGesture_ = time && pause.get && pause.set;
    if (!linkedGesture_) return;
    pausedOnMouseDown_ = pause.get();
    if (!pausedOnMouseDown_) pause.set(true);
    initialVal_ = time->rangedValue();
}

void ScratchSliderControl::mouseDragged(double deltaX) {
    if (!acts() || !inGesture_ || !linkedGesture_ || !std::isfinite(deltaX)) return;
    Ref<SliderUIObject> time;
    {
        std::lock_guard lock(linkLock_);
        time = timeSlider_.lock();
    }
    if (!time) return;
    const double lo = time->rangedMinEnv(), hi = time->rangedMaxEnv();
    // With a start value of 10, a travel of 45 points gives 10 + 45 / 90 = 10.5.
    const double t = std::max(lo, std::min(hi, initialVal_ + deltaX / kPointsPerUnit));
    time->setValueWithRangedValue(t, true);
    // Keeps the clamped value, so travel past an end is not saved up and a drag back moves the
    // slider at once.
    initialVal_ = t;
}

void ScratchSliderControl::mouseUp() {
    // The exchange makes a second release do nothing. The model's enabled state is not asked, so a
    // model disabled during the drag still gets the pause restored.
    if (!inGesture_.exchange(false) || objectDeleted()) return;
    PauseLink pause;
    {
        std::lock_guard lock(linkLock_);
        pause = pause_;
    }
    // Playback resumes only when it ran before the gesture.
    if (std::exchange(linkedGesture_, false) && pause.set) pause.set(pausedOnMouseDown_);
}

void ScratchSliderControl::rightMouseDown() {
    if (!acts()) return;
    if (!model_->inspected()) SliderUIObject::inspectThisObject(model_);
}

bool ScratchSliderControl::defaultState() const { return !objectDeleted() && model_ && model_->defaultState(); }

Value ScratchSliderControl::createSnapshot() {
    if (objectDeleted() || !model_) return Value();
    return model_->createSnapshot();
}

void ScratchSliderControl::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (objectDeleted() || !model_ || !snap.isDictionary()) return;
    model_->loadSnapshotAndOutput(snap, output);
}

void ScratchSliderControl::resetToDefaultAndOutput(bool output) {
    if (objectDeleted() || !model_) return;
    model_->resetToDefaultAndOutput(output);
}

void ScratchSliderControl::setUIItemDescription(const std::string& description) {
    if (objectDeleted() || !model_) return;
    model_->setUIItemDescription(description);
}
