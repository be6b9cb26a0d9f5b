#pragma once
// A grid of buttons that acts as one item. Its value is the position of the button activated
// last; it plays as independent toggles, as a radio group (toggles under mutual exclusion, the
// default: at most maxActiveButtons stay on) or as momentary pads. Besides the per-button
// receivers it has three shared ones: "random" toggles a button chosen at random, "float"
// chooses one from 0...1 spread across the grid and "index" by number. Every change publishes
// the group once: to its data senders (the normalised position), through the receivers' echo
// and to its delegate. Snapshot keys: "toggle", "mutex", "title", "btnCount" ("{c, r}"),
// "NoRcrNoVis", "echNOn", "echNOff", "rcvrs", "sndrs", "rndRxr", "flRxr", "inRxr", "btns".
//
// A press updates the active buttons and applies mutual exclusion under one lock, so presses
// from several threads never leave more than maxActiveButtons on. A snapshot load restores the
// buttons first and then rebuilds the active list under that lock.

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiviews/groups/CellGroup.h"

class MultiButtonGroup;

class MultiButtonGroupDelegateProtocol {
public:
    virtual ~MultiButtonGroupDelegateProtocol() = default;
    // After every publish.
    virtual void multiButtonGroupUsed(MultiButtonGroup* group) = 0;
    // After every grid rebuild.
    virtual void multiButtonGroupChanged(MultiButtonGroup* group) = 0;
    virtual void multiButtonGroupInspectChanged(MultiButtonGroup*) {}
    // Whether a receiver of the group may bind to path.
    virtual bool isReceiverPathSafeForMultiButtonGroup(KXNodeReceiver*, const std::string&, MultiButtonGroup*) {
        return true;
    }
};

class MultiButtonGroup : public CellGroup,
                         public BoolReceiverDelegateProtocol,
                         public InspectableGroupClass<MultiButtonGroup> {
    friend struct ::ObjectFactory;

public:
    static Ref<MultiButtonGroup> make();
    void prepareToBeDeleted() override;

    // Grid and modes.
    void setButtonCounts(Counts c, bool output = true) { setCounts(c, output); }
    Counts buttonCounts() const { return counts(); }
    Ref<ButtonUIObject> buttonAt(long index) const;
    bool toggleFlag() const;
    // Momentary turns every button off; a change always publishes.
    void setToggleFlag(bool flag, bool output = true);
    bool mutexFlag() const;
    // Turning exclusion on in a toggle grid switches the oldest buttons off and publishes.
    void setMutexFlag(bool flag, bool output = true);
    int32_t maxActiveButtons() const { return maxActiveButtons_.load(); }
    std::vector<Ref<ButtonUIObject>> activeButtons() const;

    // Value.
    double normalizedValue() const;
    double doubleValue() const override;
    // Activates the button at a normalised position (refused when not finite).
    void setNormalizedValue(double x, bool output = true);
    // Activates the button at an index (clamped to the grid) as setNormalizedValue does.
    void selectButtonAtIndex(long index, bool output = true);
    // value / (count - 1); 0 for a grid of one button or none.
    double convertRangedToVal(double value) const override;
    bool hasConvertRangedToVal() const override { return true; }
    double convertValToRanged(double v) const override;
    bool hasConvertValToRanged() const override { return true; }
    // The target/action of every button.
    void buttonUsed(ButtonUIObject& button);
    // Sets the first buttons to the states given (the rest stay), without their actions; then
    // momentary grids keep only the last button switched on as active, and exclusive toggle
    // grids switch the oldest off past maxActiveButtons. Publishes once when anything changed;
    // answers whether it did.
    bool setButtonStates(const std::vector<bool>& states);
    void bang() override;

    // Shared receivers.
    const Ref<BoolNodeReceiver>& randomReceiver() const { return randomReceiver_; }
    const Ref<FloatNodeReceiver>& floatReceiver() const { return floatReceiver_; }
    const Ref<FloatNodeReceiver>& indexReceiver() const { return indexReceiver_; }
    // 0 random, 1 float, 2 index; any other row inspects none of them.
    void inspectNavReceiverAtIndex(int32_t row);
    Ref<KXNodeReceiver> navReceiverAtIndex(int32_t row) const;
    void resendLastEchoMsg() override;

    Ref<KXNodeReceiver> makeReceiverWithSrc(const std::string& src, bool enabled) override;
    Ref<KXNodeReceiver> createNewReceiver() override;
    ReceiverInspectorSlot& receiverInspector() const override { return BoolNodeReceiver::inspectorInstance(); }
    Ref<DataSender> createNewSender() override;
    SenderTypes<OSCSenderType> oscSenderTypes() const override {
        return OSCSenderType::Bool | OSCSenderType::Int | OSCSenderType::Float;
    }
    void deleteSenderAtIndex(int32_t index) override;
    void senderDetailsChanged(const Ref<DataSender>&) override {
        if (inspected()) inspector().setTablesNeedRefresh();
    }
    void oscSendDropHappened(const Value& dict) override;
    void _pushUIItemDescriptionToReceivers(const std::string& description) override;
    void setInspected(bool flag) override;

    Value createSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;

    // Receiver callbacks.
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver* r, const Ref<OSCNode>& n) override {
        CellGroup::nodeReceiverNodeNameChanged(r, n);
    }
    void nodeReceiverNodeDeleted(KXNodeReceiver* r, const Ref<OSCNode>& n) override {
        CellGroup::nodeReceiverNodeDeleted(r, n);
    }

    // The multi-button inspector's slot and the class's inspection.
    SliderInspectorSlot& inspector() const override { return inspectorInstance(); }

protected:
    MultiButtonGroup() = default;
    void generalInit() override;
    Ref<KXUIObject> makeCell() override;
    void titleCell(KXUIObject& cell, const std::string& title) override;
    double cellValue(const KXUIObject& cell) const override;
    void cellsRemoved(const std::vector<Ref<KXUIObject>>& removed) override;
    void gridChanged() override;
    void inspectChanged() override;

private:
    MultiButtonGroupDelegateProtocol* groupDelegate(Ref<Object>& hold) const;
    void publishSenders();
    void publishReceivers();
    void toggleRandomButton();
    // The button the receiver drives; nullptr when it drives none.
    Ref<ButtonUIObject> buttonForReceiver(const KXNodeReceiver* receiver) const;
    long indexOfLastActive() const;

    bool toggleFlag_ = true, mutexFlag_ = true;  // under propLock_
    std::atomic<int32_t> maxActiveButtons_{1};
    mutable std::mutex pressLock_;  // activeButtons_
    std::vector<Ref<ButtonUIObject>> activeButtons_;
    Ref<BoolNodeReceiver> randomReceiver_;
    Ref<FloatNodeReceiver> floatReceiver_, indexReceiver_;
};
