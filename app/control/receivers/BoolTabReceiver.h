#pragma once
// A panel tab's receiver made of a boolean node receiver: hardware values that reach its node
// select the tab as a button's receiver would press it. The node receiver keeps the snapshot,
// the source, echo and the inspector; its delegate calls are handed to the tab.

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/windows/DragTabReceiver.h"

class BoolTabReceiver : public DragTabReceiver, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<BoolTabReceiver> createWithSrc(const std::string& src, bool enabled);
    // Makes DragTabReceiver::createWithSrc answer these.
    static void installAsFactory();

    const Ref<BoolNodeReceiver>& receiver() const { return receiver_; }
    void prepareToBeDeleted() override;

    Value createSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;
    void resetToDefault() override;
    bool defaultState() const override;
    void echoBoolVal(bool value) override;
    void resendLastEchoMsg() override;
    void inspect() override;
    std::string srcPath() const override;
    bool enabled() const override;
    void setReceiverDescription(const std::string& text) override;

    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override {}
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    BoolTabReceiver(const std::string& src, bool enabled) : DragTabReceiver(src, enabled) {}

private:
    Ref<BoolNodeReceiver> receiver_;
};
