#pragma once
// The element box of a text parameter: one text field item fills it, and the element keeps the
// current string for the host to read on any thread (under the element's lock). A committed
// edit or a received string copies the field's text into it and tells the delegate
// (stringElementUsed); the host sets it with setCurrentString. Snapshots hold the field's under
// "txtField"; an older one that carries the field's keys at its top level ("txt") still gives
// the host its text.

#include <mutex>
#include <optional>
#include <string>

#include "app/elements/base/ElementBox.h"
#include "app/elements/text/StringElementDelegate.h"
#include "app/elements/text/StringElementTextField.h"

class StringElement : public ElementBox {
    friend struct ::ObjectFactory;

public:
    static Ref<StringElement> make();
    void prepareToBeDeleted() override;

    // Keeps the delegate (weakly) only when it is a StringElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    // stringElementUsed to the delegate; nothing once deleted.
    void bang();

    // What the host reads; none before the first edit, load or set (and once deleted).
    std::optional<std::string> currentString() const;
    // Shows the string in the field; with output the delegate hears of it.
    void setCurrentString(const std::string& text, bool output = true);
    const Ref<StringElementTextField>& textField() const { return textField_; }
    // The field's action.
    void textFieldUsed();

    // The base's keys and "txtField": the field's snapshot.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // An older snapshot: a dictionary with "stringValue", converted to {"txt": it}.
    static bool _isB7SnapDict(const Value& dict);
    static Value _convertB7SnapDict(const Value& dict);
    // "%@ -> String UI '%@'" with the key; the field gets it too.
    void setUIItemDescription(const std::string& description) override;

protected:
    StringElement() = default;

private:
    void generalInit();

    Ref<StringElementTextField> textField_;
    mutable std::mutex currentStringLock_;
    std::optional<std::string> currentString_;
};
