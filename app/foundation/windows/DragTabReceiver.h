#pragma once
// The boolean receiver through which hardware (MIDI, OSC, keys, DMX) selects a panel's tab.
// The control layer installs a factory that makes its boolean node receivers; without one a
// plain receiver stands in: it keeps its snapshot and source, echoes into nothing and can be
// fed values by hand. Delegate calls arrive on the thread that dispatched the message.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class DragTabReceiver;

class DragTabReceiverDelegate {
public:
    virtual ~DragTabReceiverDelegate() = default;
    virtual bool boolReceiverIsPathSafe(DragTabReceiver&, const std::string&) { return true; }
    virtual void boolReceiverValueReceived(DragTabReceiver& receiver, bool value) = 0;
    virtual void boolReceiverToggleReceived(DragTabReceiver& receiver) = 0;
    virtual void boolReceiverValReceivedButNoActionTaken(DragTabReceiver& receiver) = 0;
};

class DragTabReceiver : public Object {
public:
    static constexpr const char* kNoSource = "/<No Src Chosen>";

    static Ref<DragTabReceiver> createWithSrc(const std::string& src, bool enabled);
    // What createWithSrc makes, when installed and answering one.
    static Hook<Ref<DragTabReceiver>(const std::string& src, bool enabled)> factory;

    void setDelegate(const WeakRef<DragTabReceiverDelegate>& delegate);
    Ref<DragTabReceiverDelegate> delegate() const;

    virtual Value createSnapshot();
    virtual void loadSnapshotAndOutput(const Value& snap, bool output);
    virtual void resetToDefault();
    virtual bool defaultState() const;
    virtual void echoBoolVal(bool value);
    virtual void resendLastEchoMsg();
    // Shows the receiver in the boolean-receiver inspector.
    virtual void inspect() {}

    virtual std::string srcPath() const;
    virtual bool enabled() const;
    // The label of the receiver in the control-source menus and its inspector.
    virtual void setReceiverDescription(const std::string& text);
    std::string receiverDescription() const;
    int echoCount() const { return echoCount_.load(); }
    std::optional<bool> lastEcho() const;

    // A message from the source, as the stand-in classifies it.
    void receivedValue(bool value);

protected:
    DragTabReceiver(const std::string& src, bool enabled) : src_(src), enabled_(enabled) {}
    friend struct ::ObjectFactory;

    mutable std::mutex lock_;
    WeakRef<DragTabReceiverDelegate> delegate_;
    std::string src_, description_;
    bool enabled_;
    std::optional<bool> lastEcho_;
    std::atomic<int> echoCount_{0};
};
