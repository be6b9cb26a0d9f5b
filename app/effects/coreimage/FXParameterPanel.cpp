#include "app/effects/coreimage/FXParameterPanel.h"

#include <cmath>

#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"

namespace {
const char* const kLoad = "-[FXParameterPanel loadSnapshot:]";

bool finite(const CIValue& v) {
    switch (v.kind()) {
        case CIValue::Kind::Number: return std::isfinite(v.number());
        case CIValue::Kind::Vector:
            for (size_t i = 0; i < 4; ++i)
                if (!std::isfinite(v.vector().valueAtIndex(i))) return false;
            return true;
        case CIValue::Kind::Color:
            return std::isfinite(v.color().red()) && std::isfinite(v.color().green()) &&
                   std::isfinite(v.color().blue()) && std::isfinite(v.color().alpha());
        default: return true;
    }
}

bool fits(FXParameterPanel::Kind kind, const CIValue& v) {
    using K = FXParameterPanel::Kind;
    switch (kind) {
        case K::Slider:
        case K::Toggle: return v.isNumber();
        case K::Position: return v.kind() == CIValue::Kind::Vector && v.vector().count() >= 2;
        case K::Rectangle: return v.kind() == CIValue::Kind::Vector && v.vector().count() == 4;
        case K::Color: return v.kind() == CIValue::Kind::Color;
        case K::TapInput: return false;
    }
    return false;
}
}  // namespace

Ref<FXParameterPanel> FXParameterPanel::make() { return makeObject<FXParameterPanel>(); }

void FXParameterPanel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    clearInterface();
    Object::prepareToBeDeleted();
}

void FXParameterPanel::clearInterface() {
    std::map<std::string, Item> old;
    {
        std::lock_guard lock(lock_);
        old.swap(items_);
        order_.clear();
        triggered_.clear();
    }
    for (auto& [key, item] : old)
        if (item.slider) item.slider->prepareToBeDeleted();
}

void FXParameterPanel::addItem(const std::string& key, Item item) {
    std::lock_guard lock(lock_);
    if (!items_.count(key)) order_.push_back(key);
    items_[key] = std::move(item);
}

void FXParameterPanel::markTriggered(const std::string& key, const CIValue& value) {
    std::lock_guard lock(lock_);
    triggered_[key] = value;
}

Ref<SliderUIObject> FXParameterPanel::createSliderForKey(const std::string& key, double min, double max,
                                                         double initial) {
    Ref<SliderUIObject> slider = SliderUIObject::make();
    slider->setSliderName(key);
    slider->setMinRange(min);
    slider->setMaxRange(max);
    slider->setValueWithRangedValue(initial, false, true);
    slider->setTarget(selfRef<Object>());
    WeakRef<SliderUIObject> weakSlider = slider;
    slider->setAction([key, weakSlider](const Ref<Object>& target, const Ref<Object>&) {
        auto panel = std::dynamic_pointer_cast<FXParameterPanel>(target);
        auto s = weakSlider.lock();
        if (panel && s && !panel->objectDeleted()) panel->markTriggered(key, CIValue(float(s->rangedValue())));
    });
    addItem(key, Item{Kind::Slider, slider, CIValue()});
    return slider;
}

void FXParameterPanel::createButtonForKey(const std::string& key, bool initial) {
    addItem(key, Item{Kind::Toggle, nullptr, CIValue(initial)});
}

void FXParameterPanel::createPositionElementForKey(const std::string& key, const CIVector& initial) {
    addItem(key, Item{Kind::Position, nullptr, CIValue(CIVector::vectorWithXY(initial.X(), initial.Y()))});
}

void FXParameterPanel::createRectangleElementForKey(const std::string& key, const CIVector& initial) {
    addItem(key, Item{Kind::Rectangle, nullptr,
                      CIValue(CIVector::vectorWithXYZW(initial.X(), initial.Y(), initial.Z(), initial.W()))});
}

void FXParameterPanel::createColorElementRGBForKey(const std::string& key, const CIColor& initial) {
    addItem(key, Item{Kind::Color, nullptr, CIValue(initial)});
}

void FXParameterPanel::createTapElementForKey(const std::string& key) {
    addItem(key, Item{Kind::TapInput, nullptr, CIValue()});
}

std::vector<std::string> FXParameterPanel::keys() const {
    std::lock_guard lock(lock_);
    return order_;
}

std::optional<FXParameterPanel::Kind> FXParameterPanel::kindForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second.kind;
}

Ref<SliderUIObject> FXParameterPanel::sliderForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.slider;
}

bool FXParameterPanel::setValueForKey(const CIValue& value, const std::string& key) {
    Ref<SliderUIObject> slider;
    {
        std::lock_guard lock(lock_);
        auto it = items_.find(key);
        if (it == items_.end() || !fits(it->second.kind, value) || !finite(value)) {
            KXLog("\t\terr: %s - refused %s for \"%s\"", "-[FXParameterPanel setValueForKey:]",
                  value.description().c_str(), key.c_str());
            return false;
        }
        if (it->second.kind == Kind::Slider) {
            slider = it->second.slider;
        } else {
            it->second.value = it->second.kind == Kind::Toggle ? CIValue(value.boolValue()) : value;
            triggered_[key] = it->second.value;
            return true;
        }
    }
    const double v = value.number();
    if (v < slider->minRange() || v > slider->maxRange()) {
        KXLog("\t\terr: %s - %g is outside %g...%g for \"%s\"", "-[FXParameterPanel setValueForKey:]", v,
              slider->minRange(), slider->maxRange(), key.c_str());
        return false;
    }
    slider->setValueWithRangedValue(v, true, true);
    return true;
}

CIValue FXParameterPanel::valueForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return {};
    if (it->second.slider) return CIValue(float(it->second.slider->rangedValue()));
    return it->second.value;
}

std::vector<std::string> FXParameterPanel::tapInputKeys() const {
    std::lock_guard lock(lock_);
    std::vector<std::string> keys;
    for (const std::string& key : order_)
        if (items_.at(key).kind == Kind::TapInput) keys.push_back(key);
    return keys;
}

std::map<std::string, CIValue> FXParameterPanel::takeTriggeredItems() {
    std::map<std::string, CIValue> taken;
    std::lock_guard lock(lock_);
    taken.swap(triggered_);
    return taken;
}

size_t FXParameterPanel::triggeredCount() const {
    std::lock_guard lock(lock_);
    return triggered_.size();
}

Value FXParameterPanel::createSnapshot() {
    Value items = Value::dictionary();
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, item] : items_) {
            if (item.slider) {
                Value s = item.slider->createSnapshot();
                if (!s.isNull()) items.set(key, Value::dictionary({{"slider", std::move(s)}}));
            } else if (item.kind != Kind::TapInput) {
                items.set(key, Value::dictionary({{"value", item.value.propertyList()}}));
            }
        }
    }
    if (items.empty()) return Value();
    return Value::dictionary({{"items", std::move(items)}});
}

void FXParameterPanel::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    const Value& items = snap["items"];
    if (!items.isDictionary()) {
        if (!items.isNull()) KXLog("\t\terr: %s - bad value for \"items\"", kLoad);
        return;
    }
    for (const std::string& key : items.keys()) {
        const Value& entry = items[key];
        const std::optional<Kind> kind = kindForKey(key);
        if (!kind) continue;  // an input the filter no longer has
        if (*kind == Kind::Slider && entry["slider"].isDictionary()) {
            sliderForKey(key)->loadSnapshot(entry["slider"]);
            continue;
        }
        const Value& raw = entry["value"];
        Value description;
        if (*kind == Kind::Color) description = Value::dictionary({{"CIAttributeClass", "CIColor"}});
        CIValue value = CIValue::fromPropertyList(raw, description);
        if (*kind == Kind::Toggle && raw.isBool()) value = CIValue(raw.toBool());
        if (raw.isNull() || !setValueForKey(value, key))
            KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
    }
}

void FXParameterPanel::setUIItemDescription(const std::string& description) {
    std::vector<std::pair<std::string, Ref<SliderUIObject>>> sliders;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, item] : items_)
            if (item.slider) sliders.emplace_back(key, item.slider);
    }
    for (const auto& [key, slider] : sliders) slider->setUIItemDescription(description + " -> " + key);
}
