/*
 * Keeps one image filter's inputs as a dictionary by key, guarded by the filter's own mutex and
 * not by the lock of the record that carries it.
 */
#include "app/render/compositing/CompositeeFilter.h"

#include "platform/coreimage/CIFilter.h"

namespace {
Value point(double x, double y) { return Value::array({x, y}); }
}  // namespace

Ref<CompositeeFilter> CompositeeFilter::filterWithName(const std::string& name) {
    // The three names pass without asking the registry, so they work even where CIFilter has not
    // registered them.
    if (name != "KXFilterAlpha" && name != "CIPerspectiveTransform" && name != "CIAdditionCompositing" &&
        !CIFilter::isRegistered(name))
        return nullptr;
    auto filter = makeObject<CompositeeFilter>(name);
    filter->setDefaults();
    return filter;
}

// Builds the dictionary first and swaps it in under the lock, so a reader sees the old set or the
// new one, not a half-filled mix. Values set earlier are dropped.
void CompositeeFilter::setDefaults() {
    Value v = Value::dictionary();
    if (name_ == "KXFilterAlpha") {
        v.set("alphaNumber", 1.0);
    } else if (name_ == "CIPerspectiveTransform") {
        v.set("inputTopLeft", point(118, 484));
        v.set("inputTopRight", point(646, 507));
        v.set("inputBottomRight", point(548, 140));
        v.set("inputBottomLeft", point(155, 153));
    }
    std::lock_guard lock(lock_);
    values_ = std::move(v);
}

Value CompositeeFilter::valueForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    return values_[key];
}

void CompositeeFilter::setValue(const Value& value, const std::string& key) {
    std::lock_guard lock(lock_);
    values_.set(key, value);
}

Value CompositeeFilter::attributes() const {
    std::lock_guard lock(lock_);
    return values_;
}
