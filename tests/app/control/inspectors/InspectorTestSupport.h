#pragma once
// Helpers for the inspector tests: driving controls as a user does (typing into a field and
// pressing Return, clicking a switch, choosing a pop-up item), and receivers bound to fresh
// paths with recording delegates.

#include <gtest/gtest.h>

#include "app/control/inspectors/KXNodeReceiverInspector.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "tests/app/control/ControlTestSupport.h"

namespace inspectortest {

inline void type(const Ref<ui::TextField>& field, const std::string& text) {
    ASSERT_TRUE(field);
    field->setStringValue(text);
    field->noteReturnPressed();
}

inline void click(const Ref<ui::Button>& button) {
    ASSERT_TRUE(button);
    button->noteClicked();
}

inline void choose(const Ref<ui::PopUpButton>& popUp, long index) {
    ASSERT_TRUE(popUp);
    popUp->noteActivated(static_cast<int>(index));
}

// An item button or pop-up of an inspector (InspectorItemControls.h, made by the item-control
// layer this program links), pressed or chosen as by a user.
inline void click(const Ref<ui::View>& control) {
    auto* button = dynamic_cast<KXButton*>(control.get());
    ASSERT_TRUE(button) << "not an item button";
    button->performClick();
}

inline void choose(const Ref<ui::View>& control, long index) {
    auto* popUp = dynamic_cast<KXPopUpButton*>(control.get());
    ASSERT_TRUE(popUp) << "not an item pop-up";
    popUp->noteActivated(static_cast<int>(index));
}

// Runs what the inspector framework's tick would: a refresh when one is due.
inline void refreshIfNeeded(InspectorObject& inspector) {
    dispatch::drainMainQueue();
    if (inspector.needsRefresh()) inspector.refresh();
}

// Sends a value to a node of the main address space.
inline void send(const std::string& path, OSCValue v) {
    auto msg = OSCMessage::createWithAddress(path);
    msg->addValue(v);
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

// A boolean-receiver delegate that counts what it hears.
class BoolOwner : public Object, public BoolReceiverDelegateProtocol {
public:
    static Ref<BoolOwner> make() { return makeObject<BoolOwner>(); }
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override {}
    void boolReceiverValueReceived(BoolNodeReceiver*, bool v) override { values.push_back(v); }
    void boolReceiverToggleReceived(BoolNodeReceiver*) override { ++toggles; }
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override {}
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    std::vector<bool> values;
    int toggles = 0;
};

}  // namespace inspectortest
