#include "app/elements/base/ElementBox.h"

#include "app/foundation/windows/WindowGeometry.h"

void ElementBox::setKey(const std::string& key) {
    std::lock_guard lock(lock_);
    key_ = key;
}

std::string ElementBox::key() const {
    std::lock_guard lock(lock_);
    return key_;
}

void ElementBox::setTitle(const std::string& title) {
    std::lock_guard lock(lock_);
    title_ = title;
}

std::string ElementBox::title() const {
    std::lock_guard lock(lock_);
    return useLabel_ ? label_ : title_;
}

void ElementBox::setLabel(const std::string& label) {
    std::lock_guard lock(lock_);
    label_ = label;
}

std::string ElementBox::label() const {
    std::lock_guard lock(lock_);
    return label_;
}

void ElementBox::setUseLabel(bool flag) {
    if (objectDeleted()) return;
    std::lock_guard lock(lock_);
    useLabel_ = flag;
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
    if (!(gridFrame_ == gfx::Rect())) snap.set("grdFrm", windowgeom::stringFromRect(gridFrame_));
    if (useLabel_) snap.set("label", label_);
    return snap;
}

void ElementBox::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    const Value& frame = snap["grdFrm"];
    setGridFrame(frame.isString() ? windowgeom::rectFromString(frame.asString()) : gfx::Rect());
    const Value& label = snap["label"];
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
