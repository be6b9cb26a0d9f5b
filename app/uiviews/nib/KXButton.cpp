/*
 * Wraps a button model in a control that also owns one. generalInit makes the own model and has
 * the builder's settings applied; from then on value, target and action calls go to the model
 * button() returns, which may belong to another owner. Reset and teardown go to the own model
 * instead. Without a shown model, the setters here do nothing and the value getters give 0 or
 * false.
 */
#include "app/uiviews/nib/KXButton.h"

namespace {
// The themed tab views put one of these over each tab.
const bool kTabButtonsInstalled = [] {
    KXNSTabView::tabButtonMaker().install(
        [](const gfx::Rect& frame) -> Ref<ui::View> { return KXButton::initWithFrame(frame); });
    return true;
}();
}  // namespace

Ref<KXButton> KXButton::initWithFrame(const gfx::Rect& frame, const Ref<KXNibCell>& cell) {
    return KXSpriteView::makeView<KXButton>(frame, cell);
}

Ref<KXButton> KXButton::initWithCoder(const gfx::Rect& frame, const Value& archive) {
    return initWithFrame(
        frame, KXNibCell::initWithCoder(archive, {"title", "title2", "key"}, {"buttonType", "triggerOnMain"}));
}

void KXButton::generalInit() {
    ButtonUIObjectControl::generalInit();
    // uiObjectClass is virtual, so it is called here and not in the constructor, where a
    // subclass's override would not be reached.
    own_.adopt(*this, uiObjectClass(), cell_, [this](const Value& dict) { loadCoderDict(dict); });
}

void KXButton::prepareToBeDeleted() {
    if (deleted()) return;
    ButtonUIObjectControl::prepareToBeDeleted();
    // The own model may not be the one shown, so it is torn down separately; it is null after
    // deleteLocalButtonUIObject.
    if (Ref<ButtonUIObject> own = buttonUIObject()) own->prepareToBeDeleted();
}

Ref<ButtonUIObject> KXButton::buttonUIObject() const { return own_.get(); }

Ref<KXButton> KXButton::initShowing(const gfx::Rect& frame, const Ref<ButtonUIObject>& model) {
    Ref<KXButton> b = initWithFrame(frame);
    // The own model goes first, so that the control is not attached to two. With a null model the
    // button shows none, and the value getters fall back to their defaults.
    b->deleteLocalButtonUIObject();
    if (model) model->addView(b->viewLink());
    return b;
}

void KXButton::deleteLocalButtonUIObject() {
    if (!deleted()) own_.drop(*this);
}

void KXButton::loadCoderDict(const Value& dict) {
    Ref<ButtonUIObject> b = button();
    if (!dict.isDictionary() || !b) return;
    // A missing key or a value of another kind leaves that setting as it was.
    if (const Value& v = dict["title"]; v.isString()) b->setTitle(v.toString());
    if (const Value& v = dict["title2"]; v.isString()) b->setTitle2(v.toString());
    if (const Value& v = dict["buttonType"]; v.isNumber()) b->setButtonType(v.toInt());
    if (const Value& v = dict["triggerOnMain"]; v.isNumber()) b->setTriggerOnMain(v.toBool());
    if (const Value& v = dict["key"]; v.isString()) b->setKey(v.toString());
}

void KXButton::setTarget(const Ref<Object>& target) {
    if (auto b = button()) b->setTarget(target);
}

void KXButton::setAction(KXUIObject::ActionFn action) {
    if (auto b = button()) b->setAction(std::move(action));
}

void KXButton::setAction(const ui::Action& action) {
    Ref<ButtonUIObject> b = button();
    if (!b) return;
    // An action bound to no object (a closure) has the control as its target: the model fires
    // only with a live target.
    Ref<Object> target = action.target.lock();
    b->setTarget(target ? target : selfRef<Object>());
    // The lambda keeps its own copy of the action and ignores the target argument. perform gets
    // the sender as a raw pointer, kept alive by the caller's reference during the call.
    b->setAction([action](const Ref<Object>&, const Ref<Object>& sender) { action.perform(sender.get()); });
}

void KXButton::resetToDefault() { resetToDefaultAndOutput(true); }

void KXButton::resetToDefaultAndOutput(bool output) {
    if (deleted()) return;
    // Does nothing once the own model has been dropped, even when another model is shown.
    if (Ref<ButtonUIObject> own = buttonUIObject()) own->resetToDefaultAndOutput(output);
}

int KXButton::intValue() const {
    auto b = button();
    return b ? b->intValue() : 0;
}
float KXButton::floatValue() const {
    auto b = button();
    return b ? float(b->doubleValue()) : 0.0f;
}
double KXButton::doubleValue() const {
    auto b = button();
    return b ? b->doubleValue() : 0.0;
}
bool KXButton::boolValue() const {
    auto b = button();
    return b && b->boolValue();
}
bool KXButton::inspected() const {
    auto b = button();
    return b && b->inspected();
}
void KXButton::setBoolValue(bool value) {
    if (auto b = button()) b->setBoolValue(value);
}
void KXButton::setInspected(bool flag) {
    if (auto b = button()) b->setInspected(flag);
}
// A plain set outputs; setIntValueAndOutput with false is the silent form.
void KXButton::setIntValue(int value) { setIntValueAndOutput(value, true); }
void KXButton::setIntValueAndOutput(int value, bool output) {
    if (auto b = button()) b->setIntValueAndOutput(value, output);
}
void KXButton::setFloatValueAndOutput(double value, bool output) {
    // Despite the method's name the value is passed on as a double, without narrowing to float.
    if (auto b = button()) b->setDoubleValueAndOutput(value, output);
}
void KXButton::setBoolValueAndOutput(bool value, bool output) {
    if (auto b = button()) b->setBoolValueAndOutput(value, output);
}
void KXButton::toggle() {
    if (auto b = button()) b->toggle();
}

int64_t KXButton::buttonDrawType() const {
    auto b = button();
    return b ? b->buttonDrawType() : 0;
}
void KXButton::setButtonDrawType(int64_t type) {
    if (auto b = button()) b->setButtonDrawType(type);
}
