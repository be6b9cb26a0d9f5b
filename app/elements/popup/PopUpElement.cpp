/*
 * Wraps a pop-up button as an element. A use of the button runs through popUpButtonUsed and bang
 * to the delegate, which receives the element and can ask it for the selected index or title. The
 * element makes its button in generalInit, passes deletion and descriptions on to it, and keeps
 * its state under "PUB" in the snapshot. Once deleted, the element ignores these calls or answers
 * with nothing.
 */
#include "app/elements/popup/PopUpElement.h"

Ref<PopUpElement> PopUpElement::make() {
    auto e = makeObject<PopUpElement>();
    // Done after construction, because binding the button's action needs a reference to the
    // finished element.
    e->generalInit();
    return e;
}

void PopUpElement::generalInit() {
    popUpButton_ = PopUpButtonUIObject::make();
    bindModelAction(popUpButton_, selfRef<PopUpElement>(),
                    [](PopUpElement& e, PopUpButtonUIObject& p) { e.popUpButtonUsed(&p); });
}

void PopUpElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (popUpButton_) popUpButton_->prepareToBeDeleted();
    storeDelegate(nullptr);
    Object::prepareToBeDeleted();
}

void PopUpElement::setDelegate(const Ref<Object>& delegate) {
    if (objectDeleted()) return;
    // An object that is not a PopUpElementDelegate is stored as null, so passing one also removes
    // the earlier delegate.
    storeDelegate(std::dynamic_pointer_cast<PopUpElementDelegate>(delegate) ? delegate : nullptr);
}

void PopUpElement::bang() {
    if (objectDeleted()) return;
    if (auto d = std::dynamic_pointer_cast<PopUpElementDelegate>(delegateObject())) d->popUpElementUsed(this);
}

void PopUpElement::popUpButtonUsed(Object* sender) {
    if (!objectDeleted() && sender) bang();
}

// No value means the element is deleted, while -1 means it has no button.
std::optional<int64_t> PopUpElement::indexNumber() const {
    if (objectDeleted()) return std::nullopt;
    return popUpButton_ ? int64_t(popUpButton_->selectedItemIndex()) : -1;
}

std::optional<std::string> PopUpElement::indexString() const {
    if (objectDeleted() || !popUpButton_) return std::nullopt;
    auto item = popUpButton_->selectedItem();
    if (!item) return std::nullopt;
    return item->title();
}

void PopUpElement::inspectUnderlyingItem() {
    // The check keeps an already inspected button from being inspected again; uninspecting has the
    // opposite check.
    if (!objectDeleted() && popUpButton_ && !popUpButton_->inspected())
        PopUpButtonUIObject::inspectThisObject(popUpButton_);
}

void PopUpElement::uninspectUnderlyingItem() {
    if (!objectDeleted() && popUpButton_ && popUpButton_->inspected())
        PopUpButtonUIObject::uninspectThisObject(popUpButton_.get());
}

Value PopUpElement::createSnapshot() {
    Value snap = ElementBox::createSnapshot();
    if (snap.isNull() || objectDeleted()) return Value();
    Value pub = popUpButton_->createSnapshot();
    // An empty dictionary stands in for a null button snapshot, so "PUB" is there whenever the
    // element gives a snapshot.
    snap.set("PUB", pub.isNull() ? Value::dictionary() : std::move(pub));
    return snap;
}

void PopUpElement::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    ElementBox::loadSnapshot(snap);
    // Without a "PUB" dictionary the button keeps its state, though the base has already loaded
    // its part.
    if (snap["PUB"].isDictionary()) popUpButton_->loadSnapshot(snap["PUB"]);
}

void PopUpElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    // With description "A" and key "k", both the box and its button get "A -> 'k'".
    const std::string d = description + " -> '" + key() + "'";
    ElementBox::setUIItemDescription(d);
    popUpButton_->setUIItemDescription(d);
}

// The key "titleOfSelectedItem" alone marks the B7 form, whatever the type of its value.
bool PopUpElement::_isB7SnapDict(const Value& snap) { return snap.isDictionary() && snap.has("titleOfSelectedItem"); }

// Puts the converted title under "PUB", where loadSnapshot looks for it. A title that is not a
// string is converted as a default Title, and a null conversion becomes an empty dictionary.
Value PopUpElement::_convertB7SnapDict(const Value& snap) {
    if (!_isB7SnapDict(snap)) return Value();
    const Value& title = snap["titleOfSelectedItem"];
    Value pub = PopUpButtonUIObject::_convertB7MenuItemName(title.isString() ? KXMenuItemRep::Title(title.toString())
                                                                             : KXMenuItemRep::Title());
    Value out = Value::dictionary();
    out.set("PUB", pub.isNull() ? Value::dictionary() : pub);
    return out;
}
