/*
 * Keeps a stored value on a slider, in the slider's display range, and makes the slider jump to it
 * when a bool receiver fires. The slider is held weakly, so callbacks that find it gone do
 * nothing. The receiver is made on first need by nodeReceiver(), while madeReceiver() returns what
 * exists without making one. Each view of the slider has a sprite record here with its own locked
 * flag. Separate locks guard the receiver with its description, the slider link and the sprite
 * records.
 */
#include "app/uiobjects/slider/SliderUIObjectMark.h"

#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"

// Shared by both factories. `echo` decides whether the receiver, when it is made later, may echo,
// and `method` is used just in the log line. A null slider gives nullptr, so callers have to check
// the result.
Ref<SliderUIObjectMark> SliderUIObjectMark::initWithSlider(const Ref<SliderUIObject>& slider, double value, bool echo,
                                                           const char* method) {
    if (!slider) {
        KXLog("\t\terr: %s - BAIL", method);
        return nullptr;
    }
    auto mark = makeObject<SliderUIObjectMark>();
    mark->slider_ = slider;
    mark->value_.store(value);
    mark->echo_ = echo;
    // Views that already show the slider get their records here. Views added later need
    // createSpriteForView.
    slider->forEachView([&](UIObjectViewProtocol& v) {
        mark->createSpriteForView(std::static_pointer_cast<UIObjectViewProtocol>(v.shared_from_this()));
    });
    mark->setUIItemDescription(slider->uiItemDescription());
    return mark;
}

Ref<SliderUIObjectMark> SliderUIObjectMark::createWithSlider(const Ref<SliderUIObject>& slider, double value) {
    return initWithSlider(slider, value, true, "-[SliderUIObjectMark initWithSlider:andValue:]");
}

Ref<SliderUIObjectMark> SliderUIObjectMark::createWithSlider(const Ref<SliderUIObject>& slider) {
    return initWithSlider(slider, 0, false, "-[SliderUIObjectMark initWithSlider:]");
}

Ref<BoolNodeReceiver> SliderUIObjectMark::nodeReceiver() const {
    {
        std::lock_guard lk(receiverLock_);
        // A deleted mark returns the receiver it already had, which may be null, and never makes a
        // new one.
        if (receiver_ || objectDeleted()) return receiver_;
    }
    // Made whole outside the lock (setting the delegate may call the mark back), then published
    // unless another thread's was first.
    Ref<BoolNodeReceiver> made = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
    if (!echo_) made->setEchoAllowed(false);
    made->setDelegate(const_cast<SliderUIObjectMark*>(this)->selfRef<SliderUIObjectMark>());
    Ref<BoolNodeReceiver> first;
    {
        std::lock_guard lk(receiverLock_);
        if (!receiver_ && !objectDeleted()) {
            // A description set before the receiver existed is applied here. Publishing under the
            // same lock means setUIItemDescription either finds this receiver or has already left
            // its text for it.
            if (!description_.empty()) made->setReceiverDescription(description_);
            receiver_ = made;
            return made;
        }
        first = receiver_;
    }
    // Another thread published first, or the mark was deleted meanwhile, so the spare receiver is
    // torn down.
    made->prepareToBeDeleted();
    return first;
}

Ref<BoolNodeReceiver> SliderUIObjectMark::madeReceiver() const {
    std::lock_guard lk(receiverLock_);
    return receiver_;
}

Ref<SliderUIObject> SliderUIObjectMark::slider() const {
    std::lock_guard lk(sliderLock_);
    return slider_.lock();
}

void SliderUIObjectMark::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Runs before the mark counts as deleted. With the slider link cut next, receiver callbacks
    // during the teardown find no slider and do nothing.
    destroySprites();
    {
        std::lock_guard lk(sliderLock_);
        slider_.reset();
    }
    Object::prepareToBeDeleted();  // first: no use from here on makes a receiver
    Ref<BoolNodeReceiver> receiver;
    {
        // Copied out so the teardown runs without receiverLock_, which a callback into the mark
        // may need.
        std::lock_guard lk(receiverLock_);
        receiver = receiver_;
    }
    if (receiver) receiver->prepareToBeDeleted();
}

Value SliderUIObjectMark::createSnapshot() const {
    Ref<BoolNodeReceiver> receiver = madeReceiver();
    // A missing or default receiver adds nothing, so such a mark saves as just {"mval": 0.5}.
    // loadSnapshot recognises that form by its size of 1.
    Value snap = receiver && !receiver->defaultState() ? receiver->createSnapshot() : Value::dictionary();
    snap.set("mval", markValue());
    return snap;
}

void SliderUIObjectMark::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary() || deleted()) return;
    if (snap.size() == 1) {
        // Only the value: the receiver goes back to a fresh one's state, which an unmade one has.
        if (Ref<BoolNodeReceiver> receiver = madeReceiver()) receiver->resetToDefault();
    } else if (Ref<BoolNodeReceiver> receiver = nodeReceiver()) {
        receiver->loadSnapshot(snap);
    }
    // A missing, non-numeric or non-finite value keeps the current one. It is stored directly,
    // with no sorting or sprite update as in setMarkValueAndOutput.
    if (snap["mval"].isNumber() && std::isfinite(snap["mval"].toDouble())) value_.store(snap["mval"].toDouble());
}

void SliderUIObjectMark::addSnapshotToArray(Value& array) const { array.push_back(createSnapshot()); }

void SliderUIObjectMark::setMarkValueAndOutput(double value, bool output) {
    // An unchanged value stops here, so it causes no sorting, delegate call or redraw.
    if (deleted() || !std::isfinite(value) || value == markValue()) return;
    value_.store(value);
    if (!output) return;
    if (auto s = slider()) {
        // Sorted first, so the delegate and the sprite update see the marks in their new order.
        s->sortMarkArray();
        s->tellDelegateProperty(3);
        s->allViewsSpritesNeedUpdate();
    }
}

// Ascending order: 0.2 against 0.5 gives -1, and equal values give 0. A null `other` or a deleted
// mark also gives -1.
int SliderUIObjectMark::markValueCompare(const SliderUIObjectMark* other) const {
    if (!other || deleted()) return -1;
    double a = markValue(), b = other->markValue();
    return a < b ? -1 : (a > b ? 1 : 0);
}

void SliderUIObjectMark::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    const std::string described = description + " Mark";
    Ref<BoolNodeReceiver> receiver;
    {
        std::lock_guard lk(receiverLock_);
        description_ = described;
        receiver = receiver_;
    }
    if (receiver) receiver->setReceiverDescription(described);
}

void SliderUIObjectMark::createSpriteForView(const Ref<UIObjectViewProtocol>& view) {
    if (deleted() || !view) return;
    {
        std::lock_guard lk(spriteLock_);
        // A new record starts with the current global lock state. lock() and unlock() change only
        // the records that exist when they are called.
        sprites_.push_back(Sprite{view, view.get(), gSliderMarksLocked.load()});
    }
    view->setSpritesNeedUpdate();
}

void SliderUIObjectMark::destroySpriteForView(const UIObjectViewProtocol* view) {
    if (deleted() || !view) return;
    std::lock_guard lk(spriteLock_);
    // Matches by raw pointer, which still works when the weak reference can no longer be locked.
    // Records of views that are already gone are removed in the same pass.
    std::erase_if(sprites_, [&](const Sprite& s) { return s.identity == view || s.view.expired(); });
}

void SliderUIObjectMark::destroySprites() {
    std::lock_guard lk(spriteLock_);
    sprites_.clear();
}

size_t SliderUIObjectMark::spriteCount() const {
    std::lock_guard lk(spriteLock_);
    return sprites_.size();
}

bool SliderUIObjectMark::spriteLockedForView(const UIObjectViewProtocol* view) const {
    std::lock_guard lk(spriteLock_);
    for (const auto& s : sprites_)
        if (s.identity == view) return s.locked;
    // A view without a record counts as unlocked.
    return false;
}

void SliderUIObjectMark::lock() {
    std::lock_guard lk(spriteLock_);
    for (auto& s : sprites_) s.locked = true;
}

void SliderUIObjectMark::unlock() {
    std::lock_guard lk(spriteLock_);
    for (auto& s : sprites_) s.locked = false;
}

bool SliderUIObjectMark::boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string& path) {
    auto s = slider();
    if (deleted() || !s) return true;
    // The slider's check expects a float receiver, so this bool receiver is passed as nullptr and
    // only the path is judged.
    return s->floatReceiverIsPathSafe(nullptr, path);
}

// Sets the slider to the mark's value, unless the slider ignores input because it isn't visible. A
// held mouse doesn't block the jump, unlike values from the slider's own receivers.
void SliderUIObjectMark::jump() {
    auto s = slider();
    if (deleted() || !s || s->skipReceivedValBecauseNotVisible()) return;
    s->setValueWithRangedValue(markValue());
}

void SliderUIObjectMark::boolReceiverValueReceived(BoolNodeReceiver*, bool value) {
    // Only true triggers a jump, so a button's release doesn't cause a second one.
    if (value) jump();
}
void SliderUIObjectMark::boolReceiverToggleReceived(BoolNodeReceiver*) { jump(); }

void SliderUIObjectMark::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) {
    auto s = slider();
    if (deleted() || !s || s->skipReceivedValBecauseNotVisible()) return;
    // Uses madeReceiver() so that answering an event never creates a receiver.
    if (Ref<BoolNodeReceiver> receiver = madeReceiver()) receiver->resendLastEchoMsg();
}

void SliderUIObjectMark::boolReceiverEnableFlagChanged(BoolNodeReceiver*) {
    if (auto s = slider()) s->markUpdated();
}
void SliderUIObjectMark::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) {
    if (auto s = slider()) s->markUpdated();
}
void SliderUIObjectMark::nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) {
    if (auto s = slider()) s->markUpdated();
}
