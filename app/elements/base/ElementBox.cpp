/*
 * Holds the state shared by the element kinds and passes changes on to two weakly held partners,
 * the view and the inspect follower. Setters that affect the shown title change it under the lock,
 * release the lock and then notify the view. Calls to either partner are made on a strong
 * reference taken under the lock and used outside it, so the partner may call back into the
 * element. Snapshots store only what differs from the defaults, and loading puts the defaults back
 * for what is absent.
 */
#include "app/elements/base/ElementBox.h"

#include "app/foundation/windows/WindowGeometry.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"

void ElementBox::setKey(const std::string& key) {
    std::lock_guard lock(lock_);
    key_ = key;
}

std::string ElementBox::key() const {
    std::lock_guard lock(lock_);
    return key_;
}

void ElementBox::setTitle(const std::string& title) {
    {
        // The inner scope ends the lock before the view is told: tellViewTitleChanged takes the
        // same mutex, which is not recursive, and would otherwise deadlock.
        std::lock_guard lock(lock_);
        title_ = title;
    }
    tellViewTitleChanged();
}

std::string ElementBox::title() const {
    std::lock_guard lock(lock_);
    return useLabel_ ? label_ : title_;
}

void ElementBox::setLabel(const std::string& label) {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(lock_);
        // The label is stored even while it is not in use; title() returns it only once
        // setUseLabel(true) has been called.
        label_ = label;
    }
    tellViewTitleChanged();
}

std::string ElementBox::label() const {
    std::lock_guard lock(lock_);
    return label_;
}

void ElementBox::setUseLabel(bool flag) {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(lock_);
        // Without a change nothing is rebuilt, so turning off a label that is already off leaves a
        // title given by setTitle alone.
        if (useLabel_ == flag) return;
        useLabel_ = flag;
        if (!flag) {
            // The key again; "address_index" shows the address's last path component.
            title_ = key_;
            const size_t split = key_.rfind('_');
            // For "/synth/cutoff_2" the address is "/synth/cutoff" and the title becomes "cutoff".
            // Keys such as "_2" or "gain_", with nothing on one side of the last underscore, are
            // shown whole.
            if (split != std::string::npos && split > 0 && split + 1 < key_.size()) {
                const std::string address = key_.substr(0, split);
                const size_t slash = address.find_last_of('/');
                title_ = slash == std::string::npos ? address : address.substr(slash + 1);
            }
        }
    }
    tellViewTitleChanged();
}

void ElementBox::setView(const Ref<Object>& view) {
    std::lock_guard lock(lock_);
    view_ = view;
}

void ElementBox::tellViewTitleChanged() const {
    Ref<Object> view;
    {
        std::lock_guard lock(lock_);
        view = view_.lock();
    }
    // The cast gives null both for a view that is gone and for an object without the protocol, so
    // either case is silently skipped.
    if (auto* v = dynamic_cast<ElementBoxViewProtocol*>(view.get())) v->elementTitleChanged();
}

void ElementBox::setDelegate(const Ref<Object>&) {
    KXLog("ERR: SHOULD BE OVERRIDDEN BY SUBCLASS! %s", "-[ElementBox setDelegate:]");
}

bool ElementBox::useLabel() const {
    std::lock_guard lock(lock_);
    return useLabel_;
}

void ElementBox::setGridFrame(const gfx::Rect& frame) {
    std::lock_guard lock(lock_);
    gridFrame_ = frame;
}

gfx::Rect ElementBox::gridFrame() const {
    std::lock_guard lock(lock_);
    return gridFrame_;
}

Value ElementBox::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap = Value::dictionary();
    std::lock_guard lock(lock_);
    // An all-zero frame is omitted, and loadSnapshot turns a missing one back into zeros, so the
    // round trip holds.
    if (!(gridFrame_ == gfx::Rect())) snap.set("grdFrm", windowgeom::stringFromRect(gridFrame_));
    if (useLabel_) snap.set("label", label_);
    return snap;
}

void ElementBox::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    const Value& frame = snap["grdFrm"];
    setGridFrame(frame.isString() ? windowgeom::rectFromString(frame.asString()) : gfx::Rect());
    const Value& label = snap["label"];
    // A snapshot without a label switches the label off, which derives the title from the key, so
    // the key has to be set before loading.
    setUseLabel(label.isString());
    if (label.isString()) setLabel(label.asString());
}

std::string ElementBox::uiItemDescription() const {
    if (objectDeleted()) return {};
    std::lock_guard lock(lock_);
    return description_;
}

void ElementBox::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    std::lock_guard lock(lock_);
    description_ = description;
}

Ref<Object> ElementBox::delegateObject() const {
    std::lock_guard lock(lock_);
    return delegate_.lock();
}

void ElementBox::storeDelegate(const Ref<Object>& delegate) {
    std::lock_guard lock(lock_);
    delegate_ = delegate;
}

Value ElementBox::createSnapshotWithPopUp(PopUpButtonUIObject& popUp) {
    // The qualified call bypasses virtual dispatch, so a kind can call this helper from its own
    // createSnapshot without recursing.
    Value snap = ElementBox::createSnapshot();
    if (snap.isNull()) return snap;
    snap.set("PUB", popUp.createSnapshot());
    return snap;
}

void ElementBox::loadSnapshotWithPopUp(const Value& snap, PopUpButtonUIObject& popUp, const char* caller) {
    ElementBox::loadSnapshot(snap);
    const Value& stored = snap["PUB"];
    // Three cases: a dictionary is loaded, an absent entry leaves the pop-up as it was, and
    // anything else is logged.
    if (stored.isDictionary())
        popUp.loadSnapshotAndOutput(stored, false);
    else if (!stored.isNull())
        KXLog("\t\terr: %s - bad value for \"PUB\"", caller);
}

void ElementBox::setInspectFollower(const Ref<Object>& follower) {
    std::lock_guard lk(lock_);
    // An object that is not a follower clears the one set before.
    follower_ = dynamic_cast<ElementInspectFollower*>(follower.get()) ? follower : nullptr;
}

void ElementBox::tellInspectFollower(bool inspected) {
    Ref<Object> hold;
    {
        std::lock_guard lk(lock_);
        hold = follower_.lock();
    }
    // The deleted test comes after the follower was fetched, right before the call.
    if (auto* f = dynamic_cast<ElementInspectFollower*>(hold.get()); f && !objectDeleted())
        f->elementInspectDidChange(this, inspected);
}

bool ElementBox::boxPressed(bool shift) {
    Ref<Object> hold;
    {
        std::lock_guard lk(lock_);
        hold = follower_.lock();
    }
    auto* f = dynamic_cast<ElementInspectFollower*>(hold.get());
    // False lets the caller carry out its own reaction; ElementBoxView::mouseDown then clears the
    // current inspection.
    if (!f || objectDeleted()) return false;
    f->elementPressed(this, shift);
    return true;
}
