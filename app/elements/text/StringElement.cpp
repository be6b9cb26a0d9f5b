/*
 * Keeps a text field and a separate copy of its text in step, and tells the delegate when the text
 * is used. Typing comes in through textFieldUsed, code through setCurrentString and saved state
 * through loadSnapshot; each updates currentString_ under its lock and then calls bang, which
 * setCurrentString does only when output is asked for. Because of that copy, currentString reads
 * no view model.
 */
#include "app/elements/text/StringElement.h"

#include "platform/foundation/Log.h"

Ref<StringElement> StringElement::make() {
    Ref<StringElement> element = makeObject<StringElement>();
    element->generalInit();
    return element;
}

void StringElement::generalInit() {
    textField_ = StringElementTextField::make();
    // The action captures a weak reference, so the closure stored in the element's own field does
    // not form an ownership cycle.
    WeakRef<StringElement> weak = selfRef<StringElement>();
    textField_->setTarget(shared_from_this());
    textField_->setAction([weak](const Ref<Object>&, const Ref<Object>&) {
        if (Ref<StringElement> self = weak.lock()) self->textFieldUsed();
    });
}

void StringElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (textField_) textField_->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

void StringElement::setDelegate(const Ref<Object>& delegate) {
    // An object that is not a StringElementDelegate clears the delegate.
    storeDelegate(std::dynamic_pointer_cast<StringElementDelegate>(delegate) ? delegate : nullptr);
}

void StringElement::bang() {
    if (objectDeleted()) return;
    if (auto used = std::dynamic_pointer_cast<StringElementDelegate>(delegateObject())) used->stringElementUsed(this);
}

std::optional<std::string> StringElement::currentString() const {
    if (objectDeleted()) return std::nullopt;
    // The string is copied out under the lock, so a reader cannot see it half replaced.
    std::lock_guard lock(currentStringLock_);
    return currentString_;
}

void StringElement::setCurrentString(const std::string& text, bool output) {
    // Text over the limit is refused before anything changes, so the copy and the field keep their
    // old value.
    if (objectDeleted() || StringElementTextField::tooLong(text, "-[StringElement setCurrentString:]")) return;
    {
        // The lock ends before the field and the delegate are called; a delegate that calls
        // currentString would otherwise block on the same mutex.
        std::lock_guard lock(currentStringLock_);
        currentString_ = text;
    }
    textField_->setStringValue(text);
    if (output) bang();
}

void StringElement::textFieldUsed() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(currentStringLock_);
        currentString_ = textField_->stringValue();
    }
    bang();
}

Value StringElement::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap = ElementBox::createSnapshot();
    Value field = textField_->createSnapshot();
    // A null field snapshot is saved as an empty dictionary, which loads as "no text" rather than
    // being reported as a bad value.
    snap.set("txtField", field.isNull() ? Value::dictionary() : std::move(field));
    return snap;
}

void StringElement::loadSnapshot(const Value& snap) {
    if (objectDeleted()) return;
    if (!snap.isDictionary()) {
        if (!snap.isNull()) KXLog("\t\terr: %s - not a dictionary", "-[StringElement loadSnapshot:]");
        return;
    }
    ElementBox::loadSnapshot(snap);
    // An older snapshot carries the field's keys at its top level.
    const Value& field = snap.has("txtField") ? snap["txtField"] : snap;
    if (!field.isDictionary()) {
        KXLog("\t\terr: %s - bad value for \"txtField\"", "-[StringElement loadSnapshot:]");
        return;
    }
    textField_->loadSnapshot(field);
    const Value& txt = field["txt"];
    {
        std::lock_guard lock(currentStringLock_);
        // Missing, non-string or overlong text resets the copy, so text from before the load does
        // not linger. The delegate is told in that case too, and currentString then returns
        // nullopt.
        if (txt.isString() && txt.asString().size() <= StringElementTextField::kMaxLength)
            currentString_ = txt.asString();
        else
            currentString_.reset();
    }
    bang();
}

bool StringElement::_isB7SnapDict(const Value& dict) { return dict.isDictionary() && dict.has("stringValue"); }

Value StringElement::_convertB7SnapDict(const Value& dict) {
    if (!_isB7SnapDict(dict)) return Value();
    // {"stringValue": "hi"} becomes {"txt": "hi"}, the flat form loadSnapshot accepts. The value's
    // type is not checked here; loadSnapshot does that.
    return Value::dictionary({{"txt", dict["stringValue"]}});
}

void StringElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    const std::string text = description + " -> String UI '" + key() + "'";
    ElementBox::setUIItemDescription(text);
    textField_->setUIItemDescription(text);
}
