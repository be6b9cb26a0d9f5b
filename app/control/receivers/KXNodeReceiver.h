#pragma once
// Binds an owner (its delegate) to one node of the main address space by a source path. The
// first path component gives the source kind: "MIDI" 2, "OSC" 4, "Key" 8, "DMX" 16, anything
// else a data source (1). A bound receiver is one of its node's delegates and gets every
// message dispatched to the node, on the dispatching thread. It follows its node through
// renames, waits when the node is deleted (or does not exist yet) and binds again when a node
// of its path is announced (checkForBrokenLinksToNode), learns its source from the next
// hardware event and echoes its owner's value to the MIDI destination or OSC output that
// belongs to the source.
//
// The base class hands messages to its delegate unchanged; the decimal, boolean, string and
// colour kinds replace that step with their own value handling.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "app/control/ground/EchoOutputs.h"
#include "app/control/ground/ReceiverInspectorHook.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/LineAllocator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"

class KXNodeReceiver;

// What every kind of receiver tells its delegate about its node.
class KXNodeReceiverCommonDelegate {
public:
    virtual ~KXNodeReceiverCommonDelegate() = default;
    virtual void nodeReceiverNodeNameChanged(KXNodeReceiver* receiver, const Ref<OSCNode>& node) = 0;
    virtual void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) = 0;
};

// The delegate of the base kind.
class KXNodeReceiverDelegateProtocol : public virtual KXNodeReceiverCommonDelegate {
public:
    virtual void receiverEnableFlagChanged(const Ref<OSCNode>& node) = 0;
    virtual void receivedOSCMessage(const Ref<OSCMessage>& msg, KXNodeReceiver* receiver) = 0;
};

enum : int64_t {
    kNodeReceiverSrcDataSource = 1,
    kNodeReceiverSrcMIDI = 2,
    kNodeReceiverSrcOSC = 4,
    kNodeReceiverSrcKey = 8,
    kNodeReceiverSrcDMX = 16,
};

enum : int32_t {
    kMIDISrcOther = 0,
    kMIDISrcNote = 144,
    kMIDISrcController = 176,
    kMIDISrcPitchWheel = 224,
    kMIDISrcMTC = 241,
};

// The sources a receiver inspector's detect pop-up learns from, by the pop-up's item index.
enum class ReceiverDetectKind : int { All = 0, MIDI = 1, OSC = 2, DMX = 3, Key = 4, Button = 5 };
// The pop-up's titles, in the same order.
inline constexpr const char* kReceiverDetectKindTitles[] = {"All", "MIDI", "OSC", "DMX", "Key", "Button"};

inline constexpr const char* kNoSrcChosen = "/<No Src Chosen>";
// Posted by a receiver (the object) whose learning started or stopped, on the thread that did it.
inline constexpr const char* kReceiverDetectChangedNotification = "KXNodeReceiverDetectChangedNotification";

class KXNodeReceiver : public Object, public OSCNodeDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // Every kind's object is followed by padding that nothing reads or writes (see nextPad).
    static void* operator new(size_t size);
    static void* operator new(size_t size, std::align_val_t align);
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, std::align_val_t align) noexcept;

    // A new receiver of the base kind; src "" is no source.
    static Ref<KXNodeReceiver> createWithSrc(const std::string& src, bool enabled);

    std::string description() const override;
    void prepareToBeDeleted() override;

    virtual Value createSnapshot();
    void loadSnapshot(const Value& snap) { loadSnapshotAndOutput(snap, true); }
    // Without output, the delegate calls of this class are withheld while it loads.
    virtual void loadSnapshotAndOutput(const Value& snap, bool output);

    int64_t nodeType() const { return nodeType_; }
    std::string srcString() const;
    // Ignored when the kind's delegate refuses the path. A source set ends a learn that is
    // still waiting (outside hardware-learn mode).
    void setSrcString(const std::string& src);
    bool enabled() const { return enabled_.load(std::memory_order_acquire); }
    bool wantsToBeEnabled() const { return wantsToBeEnabled_.load(std::memory_order_acquire); }
    void setEnabled(bool flag);
    int64_t srcType() const { return srcType_.load(std::memory_order_acquire); }
    int32_t midiSrcType() const { return midiSrcType_.load(std::memory_order_acquire); }
    int32_t midiChannel() const { return midiChannel_.load(std::memory_order_acquire); }
    int32_t midiSrcNum() const { return midiSrcNum_.load(std::memory_order_acquire); }
    std::string oscSrcString() const;
    Ref<OSCNode> srcNode() const;
    void setSrcNode(const Ref<OSCNode>& node);

    // Replays the bound node's last message through the receive path.
    void bang();
    virtual void resetToDefault();
    virtual bool defaultState() const;
    void checkForBrokenLinkToNode(const Ref<OSCNode>& node);

    // The node's delegate entries.
    void nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) override;
    void nodeNameChanged(const Ref<OSCNode>& node) override;
    void nodeDeleted(const Ref<OSCNode>& node) override;

    // Echo.
    bool echoCapable() const;
    bool echoAllowed() const { return echoAllowed_.load(std::memory_order_acquire); }
    void setEchoAllowed(bool flag);
    bool echoEnabled() const { return echoEnabled_.load(std::memory_order_acquire); }
    void setEchoEnabled(bool flag);
    std::string echoOutPortName() const;
    void setEchoOutPortName(const std::string& name);
    void refreshEchoOutPortName();
    // The echo destination the bound node's last message names: the MIDI destination of its
    // source, the OSC output that answers its sender ("" for none or another source kind).
    std::string defaultEchoNameForLastMessage() const;
    void refreshEchoOutPort();
    // Whether a destination is resolved.
    bool hasEchoOutPort() const;
    void echoBoolVal(bool value) { echoBoolValMIDINoteOffMIDINoteOn(value, 0, 127); }
    void echoBoolValMIDINoteOffMIDINoteOn(bool value, int32_t offVelocity, int32_t onVelocity);
    virtual void echoNormalizedDouble(double value);
    virtual void echoNonNormalizedDouble(double value);
    void echoStringVal(const std::string& value);
    void echoColorVals(double red, double green, double blue, double alpha);
    void resendLastEchoMsg();
    // The message kept for resending: an OSCMessage, a MIDIEchoMessage or nothing.
    using EchoMessage = std::variant<std::monostate, Ref<OSCMessage>, MIDIEchoMessage>;
    EchoMessage echoMsg() const;

    // Inspection (kinds with a class inspector): YES starts learning from every source kind
    // while the application is in hardware-learn mode, NO stops learning.
    bool inspected() const { return inspected_.load(std::memory_order_acquire); }
    void setInspected(bool flag);

    // Learning.
    bool detectFlag() const { return detectFlag_.load(std::memory_order_acquire); }
    int32_t detectState() const { return detectState_.load(std::memory_order_acquire); }
    // A learn started by the user waits for its input (hardware-learn mode's are not counted).
    bool detectWaiting() const;
    void startAllDetects();
    void stopAllDetects();
    // The start... call of a detect pop-up's choice; nothing for an index outside the pop-up.
    void startDetect(ReceiverDetectKind kind);
    void startMIDIDetect();
    void startOSCDetect();
    void startKeyDetect();
    void startButtonDetect();
    void startDMXDetect();
    virtual void midiDetectNotification(const Notification& note);
    virtual void oscDetectNotification(const Notification& note);
    void keyDetectNotification(const Notification& note);
    void buttonDetectNotification(const Notification& note);
    void dmxDetectNotification(const Notification& note);
    virtual void hardwareLearnFlagChanged();

    // The MIDI and OSC managers call these around changes of their outputs.
    void midiSetupAboutToChangeNotification();
    void midiSetupChangedNotification();
    void oscOutputsAboutToChangeNotification();
    void oscOutputsChangedNotification();

    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const;
    void setReceiverDescription(const std::string& text);
    std::string receiverDescription() const;

    // Class operations.
    static void checkForBrokenLinksToNode(const Ref<OSCNode>& node);
    static void sendMIDISetupAboutToChangeNotification();
    static void sendMIDISetupChangedNotification();
    static void sendOSCOutputsAboutToChangeNotification();
    static void sendOSCOutputsChangedNotification();
    // Moves at every sendOSCOutputsChangedNotification (the OSC output list changed).
    static uint64_t oscOutputsGeneration();
    // Every live receiver of every kind, held weakly.
    static const Ref<MutNRLockArray<KXNodeReceiver>>& receiverRegistry();

    // What startDMXDetect asks of the DMX manager (its inputs report the next changed
    // channel); installed by the DMX manager.
    static Hook<void()> dmxDetectStarter;

protected:
    KXNodeReceiver() = default;

    template <class T>
    static Ref<T> makeReceiver(const std::string& src, bool enabled) {
        // Every message to the node takes and drops a reference on its delivering thread: the
        // counts on lines of their own, apart from other receivers made beside this one.
        Ref<T> r = ObjectFactory::createAllocated<T>(LineAllocator<char>());
        static_cast<KXNodeReceiver&>(*r).initWithSrc(src, enabled);
        return r;
    }
    // Sanitises, stores and parses the path, enables, then joins the registry.
    virtual void initWithSrc(const std::string& src, bool enabled);
    virtual void enableFlagChanged();
    // Hooks of the kinds: whether the delegate accepts a source path; a setting shown in the
    // inspector changed (the source, the enable and echo flags, the echo destination); the
    // echo switch was set (told to the delegate whether or not it changed).
    virtual bool delegateAcceptsPath(const std::string& path) { return true; }
    virtual void settingsChanged() { refreshInspector(); }
    virtual void echoSwitchSet() {}
    // The delegate was set or cleared (called outside the receiver's locks).
    virtual void delegateChanged() {}
    // The class inspector of the kind, or nullptr.
    virtual ReceiverInspectorSlot* inspectorSlot() const { return nullptr; }
    // Asks the class inspector to refresh while this receiver is inspected.
    void refreshInspector() const;
    // A setting of one field: stored, then shown by the inspector.
    template <class T>
    void storeSetting(std::atomic<T>& field, T value) {
        field = value;
        refreshInspector();
    }
    bool skipAllOutput() const { return skipAllOutput_.load(std::memory_order_acquire); }
    template <class P>
    Ref<P> delegateAs() const {
        return std::dynamic_pointer_cast<P>(delegate());
    }
    // The value a kind reads: for an OSC source and a message with two or more values the
    // one at index, otherwise the first; nullptr when there is none.
    const OSCValue* pickValue(const OSCMessage& msg, long index) const;
    // Base learning: the source of the hit node, then enable.
    void learnFromNotification(const Notification& note, int which);

    int64_t nodeType_ = 0;

private:
    // The padding after the next receiver's object: 0, 256 or 512 bytes, never what the calling
    // thread's previous receiver had. Receivers made one after another otherwise lie at one
    // stride, and a core walking its own receivers in that order reads ahead along the stride
    // into the receivers made next, which another thread may be writing for every message.
    static size_t nextPad();

    enum DetectKind { kDetectMIDI = 0, kDetectOSC, kDetectKey, kDetectButton, kDetectDMX, kDetectKinds };

    void parseSrcString();
    // Replaces srcString_ and moves this receiver's entry in the index by path with it.
    // Caller holds srcLock_.
    void storeSrcStringLocked(std::string path);
    void checkForBrokenLinkToNodeAt(const Ref<OSCNode>& node, const std::string& path);
    void beginDetect(int state, int kind);
    void observeDetect(int kind);
    // The inspector refreshes and the learn change is posted.
    void detectChanged();
    void forgetEchoOutPort();
    // The echo is kept as its address and value; the message is made only when it is sent or
    // asked for.
    struct OSCEcho {
        std::string address;
        OSCValue value;
    };
    using StoredEcho = std::variant<std::monostate, OSCEcho, MIDIEchoMessage>;
    static EchoMessage messageFor(const StoredEcho& echo);
    void storeAndSendEcho(StoredEcho echo);
    void sendEcho(const StoredEcho& echo);
    Ref<Object> echoPortIfSending(const StoredEcho& echo) const;
    static void deliverEcho(const Ref<Object>& port, const EchoMessage& msg);
    StoredEcho buildMIDIEcho(uint8_t status, int64_t value) const;
    StoredEcho buildOSCEcho(const OSCValue& value) const;
    // A number echo: value for OSC and notes, controllerValue as a controller's data byte.
    void echoNumber(double value, double controllerValue);
    // "" when there is no message or no default destination.
    std::string defaultEchoNameForMessage(const Ref<OSCMessage>& msg) const;
    static void broadcast(void (KXNodeReceiver::*op)());
    static void classInit();

    Ref<OSCAddressSpace> addressSpace_ = OSCAddressSpace::mainAddressSpace();

    mutable std::mutex srcLock_;
    std::string srcString_;
    std::string oscSrcString_;
    uint64_t pathIndexKey_ = 0;  // this receiver's entry in the index by path (0: none); under srcLock_

    std::mutex configLock_;  // serialises binding changes (never held while calling out)
    mutable std::mutex nodeLock_;
    std::mutex nodeEditLock_;  // one change of the bound node at a time (not held by srcNode())
    WeakRef<OSCNode> srcNode_;

    std::atomic<bool> enabled_{false};
    std::atomic<bool> wantsToBeEnabled_{false};
    std::atomic<int64_t> srcType_{kNodeReceiverSrcDataSource};
    std::atomic<int32_t> midiSrcType_{0};
    std::atomic<int32_t> midiChannel_{0};
    std::atomic<int32_t> midiSrcNum_{0};

    std::atomic<bool> inspected_{false};
    std::atomic<bool> detectFlag_{false};
    std::atomic<int32_t> detectState_{0};
    std::mutex detectLock_;
    NotificationToken detectTokens_[kDetectKinds];

    mutable std::mutex delegateLock_;
    WeakRef<Object> delegate_;

    std::atomic<bool> skipAllOutput_{false};
    std::atomic<bool> echoAllowed_{true};
    std::atomic<bool> echoEnabled_{false};
    mutable std::mutex echoPortLock_;
    std::string echoOutPortName_;
    WeakRef<Object> echoOutPort_;
    mutable std::mutex echoMsgLock_;
    StoredEcho echoMsg_;

    mutable std::mutex receiverDescriptionLock_;
    std::string receiverDescription_;
};
