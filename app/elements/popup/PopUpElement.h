#pragma once
// The element box of a host parameter that picks one entry of a list: an index input, a list
// of labelled choices or a font name. It holds one pop-up model (with its items, receivers,
// senders and presets) that the host fills, and the host reads the choice as the selected
// index or, with outputAsString, as the selected title. Every choice (by the user, a receiver
// of the pop-up or a preset recall) reaches the delegate's popUpElementUsed on the thread that
// made it. Any thread may read the choice.

#include <atomic>
#include <optional>
#include <string>

#include "app/elements/base/ElementBox.h"
#include "app/elements/popup/PopUpElementDelegate.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

class PopUpElement : public ElementBox {
    friend struct ::ObjectFactory;

public:
    static Ref<PopUpElement> make();
    void prepareToBeDeleted() override;

    // Keeps the delegate (weakly) only when it is a PopUpElementDelegate; ignored once deleted.
    void setDelegate(const Ref<Object>& delegate) override;
    // popUpElementUsed to the delegate; nothing once deleted.
    void bang();
    // The pop-up's action.
    void popUpButtonUsed(Object* sender);

    const Ref<PopUpButtonUIObject>& popUpButton() const { return popUpButton_; }
    // The selected position (-1 none); nullopt once deleted.
    std::optional<int64_t> indexNumber() const;
    // The selected title; nullopt once deleted or with nothing selected.
    std::optional<std::string> indexString() const;
    bool outputAsString() const { return outputAsString_.load(); }
    void setOutputAsString(bool flag) { outputAsString_.store(flag); }
    // The pop-up inspected or not, through its class's inspector.
    void inspectUnderlyingItem();
    void uninspectUnderlyingItem();

    // The base's keys and "PUB", the pop-up's snapshot.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // "<description> -> '<key>'" on the element and its pop-up.
    void setUIItemDescription(const std::string& description) override;
    // The older form: a dictionary with "titleOfSelectedItem".
    static bool _isB7SnapDict(const Value& snap);
    // {"PUB": the pop-up snapshot of that item title}; null for other dictionaries.
    static Value _convertB7SnapDict(const Value& snap);

protected:
    PopUpElement() = default;
    void generalInit();

private:
    Ref<PopUpButtonUIObject> popUpButton_;
    std::atomic<bool> outputAsString_{false};
};
