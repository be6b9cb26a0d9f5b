/*
 * Switches one output between protocols and passes values to whichever protocol sender is current.
 * useProtocol and useNone change the slots, and changes then run through senderDetailsChanged,
 * which stores the current sender's settings and informs the owner. The owner reference, the
 * sender slots and the remembered settings each have their own lock. No two of these are held
 * together, and senders and owner are called after the lock concerned is released, so a callback
 * can come back into this object.
 */
#include "app/control/senders/DataSender.h"

#include "app/foundation/additions/DictionaryAdditions.h"
#include "platform/foundation/Log.h"

using namespace senderfields;

Ref<DataSender> DataSender::createWithDelegate(const Ref<DataSenderDelegateProtocol>& owner) {
    if (!owner) {
        KXLog("\t\terr: %s - BAIL", "-[DataSender initWithDelegate:]");
        return nullptr;
    }
    auto sender = makeObject<DataSender>();
    // Kept as a weak reference, so the sender does not keep its owner alive.
    sender->delegate_ = owner;
    return sender;
}

void DataSender::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Marks the object deleted before the slots are emptied. useProtocol repeats its deletion
    // check under senderLock_, so it cannot fill a slot once this method has cleared them.
    Object::prepareToBeDeleted();
    {
        std::lock_guard lk(ownerLock_);
        delegate_.reset();
    }
    Ref<MIDISender> midi;
    Ref<OSCSender> osc;
    Ref<DMXSender> dmx;
    {
        // The references are only moved out here; the senders are torn down after the lock is
        // released, so getters on other threads are not held up by it.
        std::lock_guard lk(senderLock_);
        midi.swap(midiSender_);
        osc.swap(oscSender_);
        dmx.swap(dmxSender_);
    }
    for (Ref<MIDIOSCDMXSender> s :
         {Ref<MIDIOSCDMXSender>(midi), Ref<MIDIOSCDMXSender>(osc), Ref<MIDIOSCDMXSender>(dmx)})
        if (s) s->prepareToBeDeleted();
    enabled_.store(false);
}

// Built from the remembered settings, not by asking the live sender, so it holds what the last
// report stored. Only the current protocol's settings are included.
Value DataSender::createSnapshot() const {
    Value out(Value::Dictionary{});
    const int32_t type = dataSenderType();
    // Also keeps the index into lastSnaps_ within bounds.
    if (type >= kDataSenderTypeMIDI && type <= kDataSenderTypeDMX) {
        std::lock_guard lk(lastSnapLock_);
        dicts::recursivelyAddThisDict(out, lastSnaps_[type]);
    }
    // Set after the merge so that these two win over keys of the same name in the remembered
    // settings.
    out.set("dataSenderType", type);
    out.set("enabled", enabled());
    return out;
}

void DataSender::addSnapshotToArray(Value& array) const {
    Value snap = createSnapshot();
    if (!snap.isNull()) array.push_back(std::move(snap));
}

// The type is stored first, then the matching use method makes the sender if its slot is empty.
// Missing keys leave type and enabled as they are.
void DataSender::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    if (auto type = intField(snap, "dataSenderType")) type_.store(static_cast<int32_t>(*type));
    if (auto flag = boolField(snap, "enabled")) enabled_.store(*flag);
    switch (dataSenderType()) {
        case kDataSenderTypeNone: useNone(); return;
        case kDataSenderTypeMIDI: useMIDI(); break;
        case kDataSenderTypeOSC: useOSC(); break;
        case kDataSenderTypeDMX: useDMX(); break;
        default: return;
    }
    // A sender just made has already loaded its remembered settings, so this snapshot is laid over
    // them.
    if (auto sender = currentSender()) sender->loadSnapshot(snap);
}

// Makes S the only protocol sender. If one already exists it is kept with its settings, and
// nothing is reported. Otherwise the others are moved out under the lock and torn down after it,
// and the new sender gets its owner, sub-type and mask before its remembered settings.
template <class S>
void DataSender::useProtocol(int32_t type) {
    if (objectDeleted()) return;
    // Made before the lock is taken, to keep the locked part short; it is simply discarded if the
    // slot turns out to be filled.
    auto fresh = S::make();
    std::vector<Ref<MIDIOSCDMXSender>> replaced;
    {
        std::lock_guard lk(senderLock_);
        // Asked again because teardown may have run since the first check.
        if (objectDeleted()) return;
        auto take = [&](auto& slot) {
            if (slot) replaced.push_back(std::move(slot));
            slot = nullptr;
        };
        if constexpr (std::is_same_v<S, MIDISender>) {
            if (midiSender_) return;
            take(oscSender_);
            take(dmxSender_);
            midiSender_ = fresh;
        } else if constexpr (std::is_same_v<S, OSCSender>) {
            if (oscSender_) return;
            take(midiSender_);
            take(dmxSender_);
            oscSender_ = fresh;
        } else {
            if (dmxSender_) return;
            take(midiSender_);
            take(oscSender_);
            dmxSender_ = fresh;
        }
        type_.store(type);
    }
    bool wasInspected = false;
    for (auto& old : replaced) {
        // Asked before the old sender is torn down, so that the new one can take its place in the
        // inspector below.
        wasInspected = wasInspected || old->inspected();
        old->prepareToBeDeleted();
    }
    replaced.clear();
    // Copied before the delegate is set. From then on a report from the new sender reaches
    // senderDetailsChanged, which would overwrite this entry with settings not yet restored.
    Value remembered;
    {
        std::lock_guard lk(lastSnapLock_);
        remembered = lastSnaps_[type];
    }
    fresh->setDelegate(selfRef<Object>());
    if constexpr (std::is_same_v<S, MIDISender>) {
        fresh->setSenderType(midiSenderType());
        fresh->setSupportedTypesMask(midiSenderTypesMask());
    } else if constexpr (std::is_same_v<S, OSCSender>) {
        fresh->setSenderType(oscSenderType());
        fresh->setSupportedTypesMask(oscSenderTypesMask());
    } else {
        fresh->setSenderType(dmxSenderType());
        fresh->setSupportedTypesMask(dmxSenderTypesMask());
    }
    // Null means nothing has been remembered for this protocol, so the new sender keeps its
    // defaults.
    if (!remembered.isNull()) fresh->loadSnapshot(remembered);
    if (wasInspected) S::inspectThisObject(fresh);
    senderDetailsChanged(fresh);
}

void DataSender::useMIDI() { useProtocol<MIDISender>(kDataSenderTypeMIDI); }
void DataSender::useOSC() { useProtocol<OSCSender>(kDataSenderTypeOSC); }
void DataSender::useDMX() { useProtocol<DMXSender>(kDataSenderTypeDMX); }

// The remembered settings are left in place, so choosing a protocol again restores them. The final
// report finds no sender for type 0, so it only informs the owner.
void DataSender::useNone() {
    if (objectDeleted()) return;
    std::vector<Ref<MIDIOSCDMXSender>> replaced;
    {
        std::lock_guard lk(senderLock_);
        if (midiSender_) replaced.push_back(std::move(midiSender_));
        if (oscSender_) replaced.push_back(std::move(oscSender_));
        if (dmxSender_) replaced.push_back(std::move(dmxSender_));
        midiSender_ = nullptr;
        oscSender_ = nullptr;
        dmxSender_ = nullptr;
        type_.store(kDataSenderTypeNone);
    }
    for (auto& old : replaced) old->prepareToBeDeleted();
    senderDetailsChanged(nullptr);
}

// The use call does nothing when the sender already exists. With type none there is no port to
// choose, so the index is ignored.
void DataSender::switchToOutPortAtIndex(long index) {
    if (objectDeleted()) return;
    switch (dataSenderType()) {
        case kDataSenderTypeMIDI: useMIDI(); break;
        case kDataSenderTypeOSC: useOSC(); break;
        case kDataSenderTypeDMX: useDMX(); break;
        default: return;
    }
    if (auto sender = currentSender()) sender->switchToOutPortAtIndex(index);
}

// The argument is ignored and the current sender looked up, so a late report from a replaced
// sender cannot store its settings under the new type. The type is read once, so lookup and
// storage use the same index; a sender is found only for types 1 to 3, which keeps that index
// inside lastSnaps_.
void DataSender::senderDetailsChanged(const Ref<MIDIOSCDMXSender>&) {
    if (objectDeleted()) return;
    const int32_t type = dataSenderType();
    if (auto current = senderOfType(type)) {
        Value snap = current->createSnapshot();
        std::lock_guard lk(lastSnapLock_);
        lastSnaps_[type] = std::move(snap);
    }
    if (auto owner = delegate()) owner->senderDetailsChanged(selfRef<DataSender>());
}

void DataSender::setEnabled(bool flag) {
    // exchange swaps and compares in one step, so setting the same flag again, even from two
    // threads at once, reports one change only.
    if (objectDeleted() || enabled_.exchange(flag) == flag) return;
    const int32_t type = dataSenderType();
    if (type >= kDataSenderTypeNone && type <= kDataSenderTypeDMX) senderDetailsChanged(currentSender());
}

void DataSender::setDelegate(const Ref<DataSenderDelegateProtocol>& owner) {
    if (objectDeleted()) return;
    std::lock_guard lk(ownerLock_);
    delegate_ = owner;
}

// Gives nullptr once the owner is gone, so callers test the result.
Ref<DataSenderDelegateProtocol> DataSender::delegate() const {
    std::lock_guard lk(ownerLock_);
    return delegate_.lock();
}

// The stored number outlives the protocol senders: useProtocol applies it to the next one made,
// while a sender that exists now receives it at once.
template <class S>
void DataSender::storeAndForward(std::atomic<int32_t>& field, int32_t value, Ref<S> (DataSender::*sender)() const,
                                 void (MIDIOSCDMXSender::*apply)(int32_t)) {
    field.store(value);
    if (auto s = (this->*sender)()) (s.get()->*apply)(value);
}

void DataSender::setOscSenderTypesMask(int32_t mask) {
    storeAndForward(oscMask_, mask, &DataSender::oscSender, &MIDIOSCDMXSender::setSupportedTypesMask);
}
void DataSender::setOscSenderType(int32_t type) {
    storeAndForward(oscType_, type, &DataSender::oscSender, &MIDIOSCDMXSender::setSenderType);
}
void DataSender::setMidiSenderTypesMask(int32_t mask) {
    storeAndForward(midiMask_, mask, &DataSender::midiSender, &MIDIOSCDMXSender::setSupportedTypesMask);
}
void DataSender::setMidiSenderType(int32_t type) {
    storeAndForward(midiType_, type, &DataSender::midiSender, &MIDIOSCDMXSender::setSenderType);
}
void DataSender::setDmxSenderTypesMask(int32_t mask) {
    storeAndForward(dmxMask_, mask, &DataSender::dmxSender, &MIDIOSCDMXSender::setSupportedTypesMask);
}
void DataSender::setDmxSenderType(int32_t type) {
    storeAndForward(dmxType_, type, &DataSender::dmxSender, &MIDIOSCDMXSender::setSenderType);
}

Ref<OSCSender> DataSender::oscSender() const {
    std::lock_guard lk(senderLock_);
    return oscSender_;
}

Ref<MIDISender> DataSender::midiSender() const {
    std::lock_guard lk(senderLock_);
    return midiSender_;
}

Ref<DMXSender> DataSender::dmxSender() const {
    std::lock_guard lk(senderLock_);
    return dmxSender_;
}

Ref<MIDIOSCDMXSender> DataSender::senderOfType(int32_t type) const {
    std::lock_guard lk(senderLock_);
    switch (type) {
        case kDataSenderTypeMIDI: return midiSender_;
        case kDataSenderTypeOSC: return oscSender_;
        case kDataSenderTypeDMX: return dmxSender_;
        default: return nullptr;
    }
}

// The type is read before the slot is locked, so during a switch the two may not match and the
// result can be nullptr even when a protocol is chosen. Callers check for that.
Ref<MIDIOSCDMXSender> DataSender::currentSender() const { return senderOfType(dataSenderType()); }

// The value is dropped when disabled or when there is no current sender. Sending happens after the
// slot lock is released, so a slow output does not block a type switch.
void DataSender::sendValue(const SentValue& value) const {
    if (!enabled()) return;
    if (Ref<MIDIOSCDMXSender> sender = currentSender()) sender->sendValue(value);
}
