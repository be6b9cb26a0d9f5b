/*
 * Joins a pop-up model to a tap receiver and saves and restores the pair as one element. The
 * receiver does the work of filling the menu and following the choice; this class attaches the
 * two, passes snapshots on and takes both down before the base.
 */
#include "app/elements/taps/TapElement.h"

#include "platform/foundation/Log.h"

Ref<TapElement> TapElement::initWithReceiver(const Ref<TapElementReceiver>& receiver) {
    return makeWithReceiver<TapElement>(receiver);
}

void TapElement::generalInit(const Ref<TapElementReceiver>& receiver) {
    // Made before the receiver is tested, because snapshot loading and descriptions use the pop-up
    // even when there is no receiver.
    popUpButton_ = PopUpButtonUIObject::make();
    receiver_ = receiver;
    if (!receiver_) return;
    receiver_->setPopUpButton(popUpButton_);
    // The virtual call reaches the subclass's mode because makeWithReceiver runs this after
    // construction; from a constructor it would give the base's value.
    if (popUpMode() != TapElementReceiver::kAllTaps) receiver_->setPopUpButtonMode(popUpMode());
}

void TapElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (popUpButton_) popUpButton_->prepareToBeDeleted();
    if (receiver_) receiver_->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

Value TapElement::createSnapshot() {
    Value snap = ElementBox::createSnapshot();
    if (snap.isNull()) return snap;
    if (receiver_) snap.set("rTap", receiver_->createSnapshot());
    return snap;
}

void TapElement::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    ElementBox::loadSnapshot(snap);
    const Value& tap = snap["rTap"];
    const Value& older = snap["PUB"];
    // A dictionary under "rTap" wins and "PUB" is then ignored. If "rTap" is a string and "PUB" a
    // dictionary, "PUB" is loaded and the bad value is still logged.
    if (tap.isDictionary()) {
        if (receiver_) receiver_->loadSnapshot(tap);
    } else if (older.isDictionary()) {
        popUpButton_->loadSnapshotAndOutput(older, false);
    }
    if ((!tap.isNull() && !tap.isDictionary()) || (!older.isNull() && !older.isDictionary()))
        KXLog("\t\terr: %s - bad value for \"rTap\" or \"PUB\"", "-[TapElement loadSnapshot:]");
}

void TapElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    const std::string text = description + " -> Video Input '" + key() + "'";
    ElementBox::setUIItemDescription(text);
    popUpButton_->setUIItemDescription(text);
}

bool TapElement::_isB7SnapDict(const Value& snap) { return snap.isDictionary() && snap.has("menuController"); }

Value TapElement::_convertB7SnapDict(const Value& snap) {
    if (!_isB7SnapDict(snap)) return Value();
    const Value& name = snap["menuController"]["lastSelectedName"];
    // A missing or non-string name becomes an empty optional, so the conversion still returns a
    // "PUB" entry.
    const PopUpButtonUIObject::Title title =
        name.isString() ? PopUpButtonUIObject::Title(name.asString()) : std::nullopt;
    return Value::dictionary({{"PUB", PopUpButtonUIObject::_convertB7MenuItemName(title)}});
}
