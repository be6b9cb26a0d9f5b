#pragma once
// One output of a control or a cue value: whether and how the owner's value goes out as
// MIDI, OSC or DMX. It holds at most one protocol sender, of its current type (0 none,
// 1 MIDI, 2 OSC, 3 DMX), remembers the settings last used for each protocol so a switch
// back restores them, and tells its owner of every change. The owner walks its data senders
// and hands each its value (sendValue); the protocol sender maps it to its output.
//
// The owner sends from its own threads while the user interface switches types, so the
// protocol senders sit in a locked slot and the getters hand out strong references: a
// sender in use stays alive until the sending thread is done with it.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/control/senders/DMXSender.h"
#include "app/control/senders/MIDISender.h"
#include "app/control/senders/OSCSender.h"

class DataSender;

// What the owner of data senders hears.
class DataSenderDelegateProtocol {
public:
    virtual ~DataSenderDelegateProtocol() = default;
    virtual void senderDetailsChanged(const Ref<DataSender>& sender) = 0;
};

enum : int32_t {
    kDataSenderTypeNone = 0,
    kDataSenderTypeMIDI = 1,
    kDataSenderTypeOSC = 2,
    kDataSenderTypeDMX = 3,
};

class DataSender : public Object, public MIDIOSCDMXSenderDelegateProtocol {
public:
    // nullptr (and a log line) for no owner.
    static Ref<DataSender> createWithDelegate(const Ref<DataSenderDelegateProtocol>& owner);
    static Ref<DataSender> initWithDelegate(const Ref<DataSenderDelegateProtocol>& owner) {
        return createWithDelegate(owner);
    }

    // Lets the protocol senders go; afterwards every changing operation does nothing.
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    // The current protocol's remembered settings, plus "dataSenderType" and "enabled".
    Value createSnapshot() const;
    void addSnapshotToArray(Value& array) const;
    void loadSnapshot(const Value& snap);

    void useNone();
    void useOSC();
    void useMIDI();
    void useDMX();
    // Makes the current type's protocol sender when it is missing and binds its output.
    void switchToOutPortAtIndex(long index);

    // A protocol sender changed: remember the current one's settings, tell the owner.
    void senderDetailsChanged(const Ref<MIDIOSCDMXSender>& sender) override;

    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool flag);
    void setDelegate(const Ref<DataSenderDelegateProtocol>& owner);
    Ref<DataSenderDelegateProtocol> delegate() const;

    // While enabled, the current protocol sender sends the value.
    void sendValue(const SentValue& value) const;

    // The sub-types the owner offers for each protocol, and the one a new protocol sender uses.
    void setOscSenderTypes(SenderTypes<OSCSenderType> types) { setOscSenderTypesMask(types.bits()); }
    void setOscSenderType(OSCSenderType type) { setOscSenderType(senderTypeNumber(type)); }
    void setMidiSenderTypes(SenderTypes<MIDISenderType> types) { setMidiSenderTypesMask(types.bits()); }
    void setMidiSenderType(MIDISenderType type) { setMidiSenderType(senderTypeNumber(type)); }
    void setDmxSenderTypes(SenderTypes<DMXSenderType> types) { setDmxSenderTypesMask(types.bits()); }
    void setDmxSenderType(DMXSenderType type) { setDmxSenderType(senderTypeNumber(type)); }
    // The stored masks and numbers.
    int32_t oscSenderTypesMask() const { return oscMask_.load(); }
    void setOscSenderTypesMask(int32_t mask);
    int32_t oscSenderType() const { return oscType_.load(); }
    void setOscSenderType(int32_t type);
    int32_t midiSenderTypesMask() const { return midiMask_.load(); }
    void setMidiSenderTypesMask(int32_t mask);
    int32_t midiSenderType() const { return midiType_.load(); }
    void setMidiSenderType(int32_t type);
    int32_t dmxSenderTypesMask() const { return dmxMask_.load(); }
    void setDmxSenderTypesMask(int32_t mask);
    int32_t dmxSenderType() const { return dmxType_.load(); }
    void setDmxSenderType(int32_t type);

    // The protocol sender of that kind, or nullptr.
    Ref<OSCSender> oscSender() const;
    Ref<MIDISender> midiSender() const;
    Ref<DMXSender> dmxSender() const;
    // The sender of the current type, or nullptr.
    Ref<MIDIOSCDMXSender> currentSender() const;
    int32_t dataSenderType() const { return type_.load(); }

protected:
    DataSender() = default;
    friend struct ::ObjectFactory;

private:
    template <class S>
    void useProtocol(int32_t type);
    Ref<MIDIOSCDMXSender> senderOfType(int32_t type) const;
    template <class S>
    void storeAndForward(std::atomic<int32_t>& field, int32_t value, Ref<S> (DataSender::*sender)() const,
                         void (MIDIOSCDMXSender::*apply)(int32_t));

    mutable std::mutex ownerLock_;
    WeakRef<DataSenderDelegateProtocol> delegate_;
    std::atomic<bool> enabled_{true};
    std::atomic<int32_t> type_{kDataSenderTypeNone};
    std::atomic<int32_t> oscMask_{0}, oscType_{0}, midiMask_{0}, midiType_{0}, dmxMask_{0}, dmxType_{0};

    mutable std::mutex senderLock_;  // the protocol-sender slot
    Ref<MIDISender> midiSender_;
    Ref<OSCSender> oscSender_;
    Ref<DMXSender> dmxSender_;

    mutable std::mutex lastSnapLock_;  // the remembered settings, indexed by type
    Value lastSnaps_[4];
};
