/*
 * Lets a filter's slider and enable button run on full item models. Values, marks and descriptions
 * pass straight through to the owned item, and when the item fires, the bound callback runs the
 * action held in action_ with the control as sender. Loading accepts two forms, told apart by
 * isBareValue(). After install() the filters' makers build these controls, and sliderItem() and
 * buttonItem() lead back from a control to its item.
 */
#include "app/uiobjects/slider/NumFXItemControls.h"

#include <algorithm>
#include <cmath>

namespace {
// A control snapshot of the older plain form: the value alone.
bool isBareValue(const Value& snap) { return snap.isDictionary() && snap.size() == 1 && snap["val"].isNumber(); }
}  // namespace

// ---- slider

Ref<NumFXItemSlider> NumFXItemSlider::make(const NumFXObject::SliderSpec& spec) {
    Ref<SliderUIObject> item = SliderUIObject::make();
    // The range has to be set before the ranged default, which is converted by it. The default is
    // then read back as the item's own value, so both describe the same position.
    item->setMinRange(spec.minRange);
    item->setMaxRange(spec.maxRange);
    if (!spec.label.empty()) item->setSliderName(spec.label);
    // Without output, as nothing is bound yet and building a control should not act on the filter.
    item->setValueWithRangedValue(spec.defaultRanged, false);
    item->setDefaultValue(item->value());
    auto slider = makeObject<NumFXItemSlider>(spec.minRange, spec.maxRange, item);
    bindModelAction(item, slider, [](NumFXItemSlider& self, SliderUIObject&) {
        if (!self.objectDeleted()) self.action_.fire(self);
    });
    return slider;
}

// The action is cleared first, so an item that fires while being torn down reaches no filter code.
// The base comes last, and a repeated call returns at once.
void NumFXItemSlider::prepareToBeDeleted() {
    if (objectDeleted()) return;
    action_.set(nullptr);
    item_->prepareToBeDeleted();
    SliderControlModel::prepareToBeDeleted();
}

double NumFXItemSlider::doubleValue() const { return objectDeleted() ? 0 : item_->doubleValue(); }
double NumFXItemSlider::rangedValue() const { return objectDeleted() ? 0 : item_->rangedValue(); }

void NumFXItemSlider::setDoubleValue(double value, bool output) {
    // NaN has to be refused here because std::clamp would pass it through. Infinities are dropped
    // too, not clamped, while a finite 1.4 becomes 1.0.
    if (objectDeleted() || !std::isfinite(value)) return;
    item_->setDoubleValue(std::clamp(value, 0.0, 1.0), output);
}

void NumFXItemSlider::setRangedValue(double ranged, bool output) {
    if (objectDeleted() || !std::isfinite(ranged)) return;
    item_->setValueWithRangedValue(ranged, output);
}

// These forward without a deletion check: item_ is const, so the item is still held after
// prepareToBeDeleted().
void NumFXItemSlider::createMarkWithRangedValue(double ranged) { item_->createMarkWithRangedValue(ranged); }
std::vector<double> NumFXItemSlider::markValues() const { return item_->markValues(); }
double NumFXItemSlider::fillValue() const { return item_->fillValue(); }
void NumFXItemSlider::setFillValue(double normalized) { item_->setFillValue(normalized); }

// May be called from within the action itself, since the slot copies the action and releases its
// lock before running it.
void NumFXItemSlider::setAction(Action action) { action_.set(std::move(action)); }

std::string NumFXItemSlider::uiItemDescription() const { return item_->uiItemDescription(); }
void NumFXItemSlider::setUIItemDescription(const std::string& text) { item_->setUIItemDescription(text); }

Value NumFXItemSlider::createSnapshot() {
    Value snap = item_->createSnapshot();
    if (snap.isNull()) return SliderControlModel::createSnapshot();
    // Tells the item form from the older bare value, and keeps a slider without marks so.
    if (!snap.has("markArray")) snap.set("markArray", Value::array());
    return snap;
}

void NumFXItemSlider::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    if (isBareValue(snap))
        setDoubleValue(snap["val"].toDouble(), true);
    else
        item_->loadSnapshot(snap);
}

// ---- enable button

Ref<NumFXItemButton> NumFXItemButton::make(bool on) {
    Ref<ButtonUIObject> item = ButtonUIObject::make();
    item->setButtonType(ButtonUIObject::kToggle);
    // "Off" while off; the alternate "On" lit while the filter runs.
    item->setTitle("Off");
    item->setTitle2("On");
    // The initial state is also the default, so resetting the item returns to what the filter
    // asked for.
    item->setDefaultValue(on);
    item->setBoolValueAndOutput(on, false);
    auto button = makeObject<NumFXItemButton>(on, item);
    bindModelAction(item, button, [](NumFXItemButton& self, ButtonUIObject&) {
        if (!self.objectDeleted()) self.action_.fire(self);
    });
    return button;
}

void NumFXItemButton::prepareToBeDeleted() {
    if (objectDeleted()) return;
    action_.set(nullptr);
    item_->prepareToBeDeleted();
    ToggleButtonModel::prepareToBeDeleted();
}

bool NumFXItemButton::boolValue() const { return !objectDeleted() && item_->boolValue(); }

void NumFXItemButton::setBoolValue(bool on, bool output) {
    if (!objectDeleted()) item_->setBoolValueAndOutput(on, output);
}

void NumFXItemButton::setAction(Action action) { action_.set(std::move(action)); }

std::string NumFXItemButton::uiItemDescription() const { return item_->uiItemDescription(); }
void NumFXItemButton::setUIItemDescription(const std::string& text) { item_->setUIItemDescription(text); }

Value NumFXItemButton::createSnapshot() {
    Value snap = item_->createSnapshot();
    // Falls back to the plain control's snapshot when the item has none to give.
    return snap.isNull() ? ToggleButtonModel::createSnapshot() : snap;
}

void NumFXItemButton::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    if (isBareValue(snap))
        setBoolValue(snap["val"].toInt() != 0, true);
    else
        item_->loadSnapshot(snap);
}

// ---- installation

namespace numfxitems {
void install() {
    NumFXObject::sliderModelMaker.install(
        [](const NumFXObject::SliderSpec& spec) -> Ref<SliderControlModel> { return NumFXItemSlider::make(spec); });
    NumFXObject::enableButtonMaker.install([](bool on) -> Ref<ToggleButtonModel> { return NumFXItemButton::make(on); });
}

Ref<SliderUIObject> sliderItem(const Ref<SliderControlModel>& slider) {
    // A null control casts to null as well, so it gives nullptr just as a plain one does.
    auto* item = dynamic_cast<NumFXItemSlider*>(slider.get());
    return item ? item->item() : nullptr;
}

Ref<ButtonUIObject> buttonItem(const Ref<ToggleButtonModel>& button) {
    auto* item = dynamic_cast<NumFXItemButton*>(button.get());
    return item ? item->item() : nullptr;
}
}  // namespace numfxitems
