#pragma once
// The manual trigger button of a media bin: a momentary button whose first receiver may be
// bound to a node (the first clock's beat or downbeat), so that every "on" from that node
// presses it. A press sends the action on the thread it came from (the main thread for clicks,
// the clock pass for a bound node). Its snapshot is {"hidden", "receiver"}.

#include <functional>
#include <mutex>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class MBTriggerButton : public Object, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<MBTriggerButton> make() { return makeObject<MBTriggerButton>(); }
    void prepareToBeDeleted() override;

    void setAction(std::function<void()> action);
    void press();
    bool hidden() const { return hidden_.load(); }
    void setHidden(bool flag) { hidden_.store(flag); }
    void setUIItemDescription(const std::string& description);

    // The first receiver (nullptr when none was made).
    Ref<BoolNodeReceiver> receiver() const;
    // A data-source drop of {"BoolNodeReceiver": receiver snapshot}: loads it into the first
    // receiver, making one when there is none.
    void dataSourceDropHappened(const Value& drop);

    Value createSnapshot() const;
    void loadSnapshotAndOutput(const Value& snap, bool output);

    // BoolReceiverDelegateProtocol
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override {}
    void boolReceiverValueReceived(BoolNodeReceiver*, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver*) override { press(); }
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override {}
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    MBTriggerButton() = default;

private:
    Ref<BoolNodeReceiver> makeReceiver();

    mutable std::mutex lock_;
    std::function<void()> action_;
    Ref<BoolNodeReceiver> receiver_;
    std::string description_;
    std::atomic<bool> hidden_{true};
};
