#pragma once
// The boolean receiver: turns every value that reaches its node into a toggle command or an
// on/off value for its delegate (a button, a preset trigger, a tab). A threshold decides
// whether a value counts as on; toggle mode fires on rising and/or falling edges of that
// state; value mode hands the state on, optionally inverted; the latch suppresses repeats.

#include <atomic>

#include "app/control/receivers/KXNodeReceiver.h"

class BoolNodeReceiver;

class BoolReceiverDelegateProtocol : public virtual KXNodeReceiverCommonDelegate {
public:
    virtual bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) = 0;
    virtual void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) = 0;
    // Value mode: a new on/off value.
    virtual void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) = 0;
    // Toggle mode: an edge that fires.
    virtual void boolReceiverToggleReceived(BoolNodeReceiver* receiver) = 0;
    // Toggle mode: a value that does not fire.
    virtual void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) = 0;
};

class BoolNodeReceiver : public KXNodeReceiver, public InspectableReceiverClass<BoolNodeReceiver> {
    friend struct ::ObjectFactory;

public:
    static Ref<BoolNodeReceiver> createWithSrc(const std::string& src, bool enabled);
    static Value createGenericToggleOnInputSnapshot();
    static Value createGenericToggleOnAllRisesSnapshot();
    static Value createGenericValFromInputSnapshot();
    // The older button format; null when it has no receiver.
    static Value _convertB7ButtonSnapDict(const Value& dict);

    Value createSnapshot() override;
    void addSnapshotToArray(Value& array);
    void loadSnapshotAndOutput(const Value& snap, bool output) override;

    void nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) override;
    void midiDetectNotification(const Notification& note) override;
    void oscDetectNotification(const Notification& note) override;
    bool defaultState() const override;
    void resetToDefault() override;

    double thresh() const { return thresh_.load(std::memory_order_acquire); }
    // Kept within 0..1.
    void setThresh(double value);
    int32_t listItemIndex() const { return listItemIndex_.load(std::memory_order_acquire); }
    // A negative index is refused.
    void setListItemIndex(int32_t index);
    bool lastValSent() const { return lastValSent_.load(std::memory_order_acquire); }
    bool latchFlag() const { return latchFlag_; }
    void setLatchFlag(bool flag);
    bool toggleOnInputFlag() const { return toggleOnInputFlag_; }
    void setToggleOnInputFlag(bool flag);
    bool triggerOnRiseFlag() const { return triggerOnRiseFlag_; }
    void setTriggerOnRiseFlag(bool flag);
    bool triggerOnFallFlag() const { return triggerOnFallFlag_; }
    void setTriggerOnFallFlag(bool flag);
    bool invertFlag() const { return invertFlag_; }
    void setInvertFlag(bool flag);

protected:
    BoolNodeReceiver() { nodeType_ = 2; }
    void enableFlagChanged() override;
    bool delegateAcceptsPath(const std::string& path) override;
    void echoSwitchSet() override;
    ReceiverInspectorSlot* inspectorSlot() const override { return &inspectorInstance(); }

private:
    void applyDefaultTriggerMode(const char* defaultsKey);

    std::atomic<double> thresh_{0.1};
    std::atomic<int32_t> listItemIndex_{0};
    std::atomic<bool> lastValSent_{false};
    std::atomic<bool> toggleOnInputFlag_{true};
    std::atomic<bool> triggerOnRiseFlag_{true};
    std::atomic<bool> triggerOnFallFlag_{false};
    std::atomic<bool> latchFlag_{true};
    std::atomic<bool> invertFlag_{false};
};
