#pragma once
// The clock elements of a parameter panel: an element box holding a clock picker whose decimal
// receiver follows the picked clock's measure position ("/<clock>/MeasurePosition",
// MeasurePosElement) or its tempo ("/<clock>/BPM", BPMElement). Each value the followed node
// delivers tells the delegate, which reads the receiver's last received value. The picker lists
// the clocks clockMenu answers and is refilled whenever the clock list changes; a rename moves
// the clock's nodes with the receiver on them, so the picker then shows the new name. Values
// arrive on the thread that dispatches the clock's nodes; the picker may be used on any thread.

#include <string>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/elements/base/ElementBox.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"

class MeasurePosElement;
class BPMElement;

class MeasurePosElementDelegate {
public:
    virtual ~MeasurePosElementDelegate() = default;
    virtual void measurePosElementUsed(MeasurePosElement* element) = 0;
};

class BPMElementDelegate {
public:
    virtual ~BPMElementDelegate() = default;
    virtual void bpmElementUsed(BPMElement* element) = 0;
};

class ClockElement : public ElementBox, public FloatReceiverDelegateProtocol {
public:
    // The picker's items: "-" and one per clock, or one item saying that there is none. The
    // clock plug-ins install it; until then it answers nullptr (an empty picker).
    static Hook<Ref<KXMenuRep>()> clockMenu;
    // Posted (by the clock plug-ins) when a clock is made, renamed or deleted.
    static constexpr const char* kClocksChangedNotification = "KXClockPluginsChangedNotification";

    void prepareToBeDeleted() override;
    // The delegate's callback; nothing once deleted or without a delegate.
    virtual void bang() = 0;
    // The picker's action: the receiver follows the selected clock's node, bound at once when
    // the node exists, else as soon as it is made.
    void popUpButtonUsed();
    // Refills the picker and selects the followed clock (without output).
    void clockPluginsChanged();
    const Ref<PopUpButtonUIObject>& popUpButton() const { return popUpButton_; }
    const Ref<FloatNodeReceiver>& receiver() const { return receiver_; }
    double lastReceivedVal() const { return receiver_ ? receiver_->lastReceivedVal() : 0; }
    // The node a clock's value is published on.
    std::string pathForClock(const std::string& clock) const;

    // The box's keys, "PUB" (the picker) and "rec" (the receiver); empty once deleted.
    Value createSnapshot() override;
    // A saved clock that no longer exists stays followed: it works again once a clock of that
    // name exists.
    void loadSnapshot(const Value& snap) override;
    void setUIItemDescription(const std::string& description) override;

    // FloatReceiverDelegateProtocol
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void floatReceiverValueReceived(FloatNodeReceiver*, double) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    ClockElement(const char* nodeName, const char* descriptionText, bool replaysOnEnable)
        : nodeName_(nodeName), descriptionText_(descriptionText), replaysOnEnable_(replaysOnEnable) {}
    void generalInit();

private:
    const char* const nodeName_;
    const char* const descriptionText_;  // between the given description and the key
    const bool replaysOnEnable_;         // the followed node's last value is delivered again on binding
    Ref<PopUpButtonUIObject> popUpButton_;
    Ref<FloatNodeReceiver> receiver_;
    NotificationToken clocksToken_;
};

class MeasurePosElement : public ClockElement {
    friend struct ::ObjectFactory;

public:
    static Ref<MeasurePosElement> make();
    // Keeps the delegate (weakly) only when it is a MeasurePosElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    void bang() override;

protected:
    MeasurePosElement() : ClockElement("MeasurePosition", " -> Measure Pos. UI '", false) {}
};

class BPMElement : public ClockElement {
    friend struct ::ObjectFactory;

public:
    static Ref<BPMElement> make();
    // Keeps the delegate (weakly) only when it is a BPMElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    void bang() override;

protected:
    BPMElement() : ClockElement("BPM", " -> BPM UI '", true) {}
};
