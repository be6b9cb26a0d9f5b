/*
 * Builds the two grid elements and relays their groups' callbacks to the element's own delegate.
 * Each group reports to its element, which looks the delegate up anew for every call and drops the
 * call once deleted. The slider element also forwards its display range and refreshes the
 * inspector when that changes.
 */
#include "app/elements/grids/GridElements.h"

Ref<MultiButtonElement> MultiButtonElement::make() {
    auto e = makeObject<MultiButtonElement>();
    e->setSkipBoundsRotation(true);
    e->group_ = MultiButtonGroup::make();
    // The group is created and wired here, because later calls such as setKey and pressed use it
    // without a null check.
    e->group_->setDelegate(e);
    return e;
}

void MultiButtonElement::bang() {
    MultiButtonElementDelegate* d = nullptr;
    // The hold keeps the delegate alive for the length of the call, since d is only a raw pointer
    // into it.
    auto hold = delegateHold(d);
    if (!objectDeleted() && d) d->multiButtonElementUsed(this);
}

// A grid change reaches the delegate twice, first as used and then as changed. The delegate is
// fetched again after bang, as the first callback may have replaced it or deleted the element.
void MultiButtonElement::multiButtonGroupChanged(MultiButtonGroup*) {
    bang();
    MultiButtonElementDelegate* d = nullptr;
    auto hold = delegateHold(d);
    if (!objectDeleted() && d) d->multiButtonElementChanged(this);
}

// With no delegate, or once deleted, the answer is false, although a delegate that doesn't
// override the check answers true.
bool MultiButtonElement::isReceiverPathSafeForMultiButtonGroup(KXNodeReceiver* r, const std::string& path,
                                                               MultiButtonGroup*) {
    MultiButtonElementDelegate* d = nullptr;
    auto hold = delegateHold(d);
    return !objectDeleted() && d && d->isReceiverPathSafeForMultiButtonElement(r, path, this);
}

Ref<MultiSliderElement> MultiSliderElement::make() {
    auto e = makeObject<MultiSliderElement>();
    e->setSkipBoundsRotation(true);
    e->group_ = MultiSliderGroup::make();
    e->group_->setDelegate(e);
    return e;
}

void MultiSliderElement::bang() {
    MultiSliderElementDelegate* d = nullptr;
    auto hold = delegateHold(d);
    if (!objectDeleted() && d) d->multiSliderElementUsed(this);
}

void MultiSliderElement::multiSliderGroupChanged(MultiSliderGroup*) {
    bang();
    MultiSliderElementDelegate* d = nullptr;
    auto hold = delegateHold(d);
    if (!objectDeleted() && d) d->multiSliderElementChanged(this);
}

bool MultiSliderElement::isReceiverPathSafeForMultiSliderGroup(KXNodeReceiver* r, const std::string& path,
                                                               MultiSliderGroup*) {
    MultiSliderElementDelegate* d = nullptr;
    auto hold = delegateHold(d);
    return !objectDeleted() && d && d->isReceiverPathSafeForMultiSliderElement(r, path, this);
}

void MultiSliderElement::setMinRange(double v) {
    if (objectDeleted()) return;
    const double old = group_->minRange();
    group_->setMinRange(v);
    // Compares what the group reports before and after, not v, so setting 0 over 0 refreshes
    // nothing; the inspector is touched only while the group is inspected.
    if (group_->minRange() != old && group_->inspected()) group_->inspector().setNeedsRefresh();
}

void MultiSliderElement::setMaxRange(double v) {
    if (objectDeleted()) return;
    const double old = group_->maxRange();
    group_->setMaxRange(v);
    if (group_->maxRange() != old && group_->inspected()) group_->inspector().setNeedsRefresh();
}
