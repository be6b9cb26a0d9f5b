/*
 * Runs a grid of sliders as one control with a shared fill and range. A setting is stored under
 * propLock_ and then pushed to the existing sliders, while a slider made later reads the stored
 * values in makeCell. A received value goes to the slider at the receiver's index; a slider's own
 * action leads to bang, which echoes the sliders through the receivers and then tells the
 * delegate. Receiver order and cell order therefore have to stay in step.
 */
#include "app/uiviews/groups/MultiSliderGroup.h"

#include <cmath>

Ref<MultiSliderGroup> MultiSliderGroup::make() { return makeItem<MultiSliderGroup>(); }

void MultiSliderGroup::generalInit() {
    CellGroup::generalInit();
    // Starts with four sliders. makeCell needs a shared pointer to the group, which does not exist
    // yet in the constructor, so the grid is made here.
    setSliderCounts({2, 2}, true);
}

void MultiSliderGroup::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) uninspectThisObject(this);
    CellGroup::prepareToBeDeleted();
}

MultiSliderGroupDelegateProtocol* MultiSliderGroup::groupDelegate(Ref<Object>& hold) const {
    // The caller's hold keeps the delegate alive while the returned raw pointer is in use, so hold
    // must outlive it.
    hold = delegate();
    return dynamic_cast<MultiSliderGroupDelegateProtocol*>(hold.get());
}

template <class Fn>
void MultiSliderGroup::forEachSlider(Fn&& fn) const {
    cells()->lockForEach([&](const Ref<KXUIObject>& c) {
        if (auto* s = dynamic_cast<SliderUIObject*>(c.get())) fn(*s);
    });
}

Ref<KXUIObject> MultiSliderGroup::makeCell() {
    auto s = SliderUIObject::make();
    double fill, lo, hi;
    {
        std::lock_guard lk(propLock_);
        fill = fillValue_;
        lo = minRange_;
        hi = maxRange_;
    }
    // The settings go in before the action is bound, so setting up a new slider does not publish
    // the group.
    s->setMinRange(lo);
    s->setMaxRange(hi);
    s->setFillValue(fill);
    bindModelAction(s, std::static_pointer_cast<MultiSliderGroup>(shared_from_this()),
                    [](MultiSliderGroup& g, SliderUIObject& slider) { g.sliderUsed(slider); });
    return s;
}

void MultiSliderGroup::titleCell(KXUIObject& cell, const std::string& title) {
    if (auto* s = dynamic_cast<SliderUIObject*>(&cell)) s->setSliderName(title);
}

double MultiSliderGroup::cellValue(const KXUIObject& cell) const {
    auto* s = dynamic_cast<const SliderUIObject*>(&cell);
    return s ? s->doubleValue() : 0.0;
}

void MultiSliderGroup::gridChanged() {
    Ref<Object> hold;
    if (auto* d = groupDelegate(hold)) d->multiSliderGroupChanged(this);
}

void MultiSliderGroup::inspectChanged() {
    Ref<Object> hold;
    if (auto* d = groupDelegate(hold)) d->multiSliderGroupInspectChanged(this);
}

Ref<SliderUIObject> MultiSliderGroup::sliderAt(long index) const {
    return std::dynamic_pointer_cast<SliderUIObject>(cells()->lockObjectAtIndex(index));
}

// ---- shared settings

void MultiSliderGroup::setFillValue(double v) {
    // Tested first because clamping leaves NaN unchanged. Fills of 1.7 and of infinity both become
    // 1, whereas an infinite range limit is refused by setShared.
    if (!std::isnan(v))
        setShared(&MultiSliderGroup::fillValue_, std::clamp(v, 0.0, 1.0), &SliderUIObject::setFillValue);
}

double MultiSliderGroup::fillValue() const {
    if (deleted()) return 0;
    std::lock_guard lk(propLock_);
    return fillValue_;
}

void MultiSliderGroup::setShared(double MultiSliderGroup::*field, double v, void (SliderUIObject::*set)(double)) {
    if (deleted() || !std::isfinite(v)) return;
    {
        std::lock_guard lk(propLock_);
        // An unchanged value stops here and the sliders are not touched. The lock ends before the
        // push, so this method does not hold propLock_ while slider code runs.
        if (this->*field == v) return;
        this->*field = v;
    }
    forEachSlider([&](SliderUIObject& s) { (s.*set)(v); });
}

void MultiSliderGroup::setMinRange(double v) {
    setShared(&MultiSliderGroup::minRange_, v, &SliderUIObject::setMinRange);
}

double MultiSliderGroup::minRange() const {
    if (deleted()) return 0;
    std::lock_guard lk(propLock_);
    return minRange_;
}

void MultiSliderGroup::setMaxRange(double v) {
    setShared(&MultiSliderGroup::maxRange_, v, &SliderUIObject::setMaxRange);
}

double MultiSliderGroup::maxRange() const {
    if (deleted()) return 0;
    std::lock_guard lk(propLock_);
    return maxRange_;
}

double MultiSliderGroup::convertRangedToVal(double x) const {
    double lo, hi;
    {
        std::lock_guard lk(propLock_);
        lo = minRange_;
        hi = maxRange_;
    }
    // With a range of 20 to 120, 70 gives 50 / 100 = 0.5. When both limits are equal, an x above
    // them gives infinity (1), one below gives minus infinity (0) and one at the limit gives NaN
    // (1). A reversed range works too: 10 to 0 maps 2.5 to 0.75.
    const double q = (x - lo) / (hi - lo);
    if (std::isnan(q)) return 1;
    return std::max(std::min(q, 1.0), 0.0);
}

// ---- publishing and receiving

void MultiSliderGroup::sliderUsed(SliderUIObject&) { bang(); }

void MultiSliderGroup::bang() {
    if (deleted()) return;
    const auto sliders = cells()->lockCreateArrayCopy();
    size_t k = 0;
    receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        // Receivers beyond the last slider are skipped; the return leaves only the lambda.
        if (k >= sliders.size()) return;
        // k moves on even when the cell is no slider, so later receivers keep their own index.
        auto* s = dynamic_cast<SliderUIObject*>(sliders[k++].get());
        auto* f = dynamic_cast<FloatNodeReceiver*>(r.get());
        if (!s) return;
        if (f && f->normalizedFlag())
            r->echoNormalizedDouble(s->doubleValue());
        else
            r->echoNonNormalizedDouble(s->rangedValue());
    });
    Ref<Object> hold;
    if (auto* d = groupDelegate(hold)) d->multiSliderGroupUsed(this);
}

void MultiSliderGroup::resendLastEchoMsg() {
    receiverArray()->lockForEach([](const Ref<KXNodeReceiver>& r) { r->resendLastEchoMsg(); });
}

void MultiSliderGroup::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) {
    if (deleted() || skipReceivedValBecauseNotVisible()) return;
    const long k = indexOfReceiver(receiver);
    if (k < 0) return;
    if (auto s = sliderAt(k)) s->setDoubleValue(value, true);
}

void MultiSliderGroup::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) {
    // Done before the guards below, so an open inspector is refreshed even while the group is
    // hidden.
    if (inspected()) inspector().setTablesNeedRefresh();
    if (deleted() || skipReceivedValBecauseNotVisible() || !receiver) return;
    if (outputOnReceiverUpdate() && receiver->enabled()) receiver->bang();
}

bool MultiSliderGroup::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) {
    Ref<Object> hold;
    auto* d = groupDelegate(hold);
    // Without a delegate that implements the protocol, no path passes.
    return d && d->isReceiverPathSafeForMultiSliderGroup(receiver, path, this);
}

// ---- snapshots

Value MultiSliderGroup::createSnapshot() {
    if (deleted()) return Value();
    return createGroupSnapshot("sldrCount", "sldrs");
}

void MultiSliderGroup::loadSnapshotAndOutput(const Value& d, bool output) {
    if (deleted() || !d.isDictionary()) return;
    setLoadingWithoutOutput(!output);
    loadSharedSettings(d, "sldrCount", "-[MultiSliderGroup loadSnapshot:andOutput:]");
    loadReceiverSnapArray(d["rcvrs"]);
    setLoadingWithoutOutput(false);
    loadCellSnapshots(d["sldrs"]);
    // Comes last so that the echo carries the restored slider values through the restored
    // receivers.
    if (output) bang();
}
