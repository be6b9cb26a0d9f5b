#include "app/uiviews/nib/KXButton.h"

Ref<KXNibButton> KXNibButton::initWithFrame(const gfx::Rect& frame, const Ref<KXNibCell>& cell) {
    return KXSpriteView::makeView<KXNibButton>(frame, cell);
}

Ref<KXNibButton> KXNibButton::initWithCoder(const gfx::Rect& frame, const Value& archive) {
    return initWithFrame(
        frame, KXNibCell::initWithCoder(archive, {"title", "title2", "key"}, {"buttonType", "triggerOnMain"}));
}

void KXNibButton::generalInit() {
    ButtonUIObjectControl::generalInit();
    own_.adopt(*this, uiObjectClass(), cell_, [this](const Value& dict) { loadCoderDict(dict); });
}

void KXNibButton::prepareToBeDeleted() {
    if (deleted()) return;
    ButtonUIObjectControl::prepareToBeDeleted();
    if (Ref<ButtonUIObject> own = buttonUIObject()) own->prepareToBeDeleted();
}

Ref<ButtonUIObject> KXNibButton::buttonUIObject() const { return own_.get(); }

void KXNibButton::deleteLocalButtonUIObject() {
    if (!deleted()) own_.drop(*this);
}

void KXNibButton::loadCoderDict(const Value& dict) {
    Ref<ButtonUIObject> b = button();
    if (!dict.isDictionary() || !b) return;
    if (const Value& v = dict["title"]; v.isString()) b->setTitle(v.toString());
    if (const Value& v = dict["title2"]; v.isString()) b->setTitle2(v.toString());
    if (const Value& v = dict["buttonType"]; v.isNumber()) b->setButtonType(v.toInt());
    if (const Value& v = dict["triggerOnMain"]; v.isNumber()) b->setTriggerOnMain(v.toBool());
    if (const Value& v = dict["key"]; v.isString()) b->setKey(v.toString());
}

void KXNibButton::setTarget(const Ref<Object>& target) {
    if (auto b = button()) b->setTarget(target);
}

void KXNibButton::setAction(KXUIObject::ActionFn action) {
    if (auto b = button()) b->setAction(std::move(action));
}

void KXNibButton::setAction(const ui::Action& action) {
    Ref<ButtonUIObject> b = button();
    if (!b) return;
    b->setTarget(action.target.lock());
    b->setAction([action](const Ref<Object>&, const Ref<Object>& sender) { action.perform(sender.get()); });
}

void KXNibButton::resetToDefault() { resetToDefaultAndOutput(true); }

void KXNibButton::resetToDefaultAndOutput(bool output) {
    if (deleted()) return;
    if (Ref<ButtonUIObject> own = buttonUIObject()) own->resetToDefaultAndOutput(output);
}

int KXNibButton::intValue() const {
    auto b = button();
    return b ? b->intValue() : 0;
}
float KXNibButton::floatValue() const {
    auto b = button();
    return b ? float(b->doubleValue()) : 0.0f;
}
double KXNibButton::doubleValue() const {
    auto b = button();
    return b ? b->doubleValue() : 0.0;
}
bool KXNibButton::boolValue() const {
    auto b = button();
    return b && b->boolValue();
}
bool KXNibButton::inspected() const {
    auto b = button();
    return b && b->inspected();
}
void KXNibButton::setBoolValue(bool value) {
    if (auto b = button()) b->setBoolValue(value);
}
void KXNibButton::setInspected(bool flag) {
    if (auto b = button()) b->setInspected(flag);
}
void KXNibButton::setIntValue(int value) { setIntValueAndOutput(value, true); }
void KXNibButton::setIntValueAndOutput(int value, bool output) {
    if (auto b = button()) b->setIntValueAndOutput(value, output);
}
void KXNibButton::setFloatValueAndOutput(double value, bool output) {
    if (auto b = button()) b->setDoubleValueAndOutput(value, output);
}
void KXNibButton::setBoolValueAndOutput(bool value, bool output) {
    if (auto b = button()) b->setBoolValueAndOutput(value, output);
}
void KXNibButton::toggle() {
    if (auto b = button()) b->toggle();
}
