/*
 * Turns each item value into at most one OSC message. sendValue picks the sendItemValue overload
 * for the kind of item, which maps the value by oscType() and the settings and calls a typed send;
 * apart from sendMomentary these end in sendIfNew, which gets port and message from messageForPort
 * and drops repeats. portLock_ guards the address, port choice and cache, lastSentLock_ the last
 * values; the two are never held together, nor either while a message is sent. A change of
 * address, port or type clears the last values.
 */
#include "app/control/senders/OSCSender.h"

#include "app/control/receivers/KXNodeReceiver.h"

using namespace senderfields;

Ref<OSCSender> OSCSender::make() { return makeObject<OSCSender>(); }

Value OSCSender::createSnapshot() const {
    Value snap = MIDIOSCDMXSender::createSnapshot();
    {
        std::lock_guard lk(portLock_);
        if (!outputLabel_.empty()) snap.set("outputLabel", outputLabel_);
        if (!outputIPAddress_.empty()) snap.set("outputIPAddress", outputIPAddress_);
        if (outputPort_ != 0) snap.set("outputPort", int{outputPort_});
        if (!msgAddress_.empty()) snap.set("msgAddress", msgAddress_);
    }
    snap.set("boolThreshVal", static_cast<float>(boolThreshVal()));
    snap.set("boolInvertFlag", boolInvertFlag());
    snap.set("lowIntVal", lowIntVal());
    snap.set("highIntVal", highIntVal());
    snap.set("intInvertFlag", intInvertFlag());
    snap.set("normalizeFlag", normalizeFlag());
    snap.set("floatInvertFlag", floatInvertFlag());
    snap.set("momentarySenderType", momentarySenderType());
    // Written only when on; loadSnapshot takes a missing key as off.
    if (sendAsDouble()) snap.set("sendAsDouble", true);
    if (sendAsLongLong()) snap.set("sendAsLongLong", true);
    expression_.addToSnapshot(snap);
    return snap;
}

void OSCSender::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary() || objectDeleted()) return;
    MIDIOSCDMXSender::loadSnapshot(snap);
    // From here to normalizeFlag, a key the snapshot lacks leaves the setting as it is.
    if (auto v = doubleField(snap, "boolThreshVal")) boolThreshVal_.store(*v);
    if (auto v = boolField(snap, "boolInvertFlag")) boolInvertFlag_.store(*v);
    if (auto v = intField(snap, "lowIntVal")) lowIntVal_.store(static_cast<int32_t>(*v));
    if (auto v = intField(snap, "highIntVal")) highIntVal_.store(static_cast<int32_t>(*v));
    if (auto v = boolField(snap, "normalizeFlag")) normalizeFlag_.store(*v);
    // From here to the expression, a missing key resets the setting, so nothing turned on earlier
    // survives the load.
    intInvertFlag_.store(boolField(snap, "intInvertFlag").value_or(false));
    floatInvertFlag_.store(boolField(snap, "floatInvertFlag").value_or(false));
    sendAsDouble_.store(boolField(snap, "sendAsDouble").value_or(false));
    sendAsLongLong_.store(boolField(snap, "sendAsLongLong").value_or(false));
    momentarySenderType_.store(intField(snap, "momentarySenderType").value_or(0));
    expression_.setFlag(boolField(snap, "exprF").value_or(false));
    expression_.setText(stringField(snap, "expr").value_or(std::string()));
    {
        std::lock_guard lk(portLock_);
        if (auto v = stringField(snap, "msgAddress")) setMsgAddressLocked(*v);
        // Keeps the low 16 bits: 65537 becomes 1.
        if (auto v = intField(snap, "outputPort")) outputPort_ = static_cast<uint16_t>(*v & 0xFFFF);
        if (auto v = stringField(snap, "outputIPAddress")) outputIPAddress_ = *v;
        if (auto v = stringField(snap, "outputLabel")) outputLabel_ = *v;
        // The port fields were written directly, so the generation moves here too; otherwise
        // messageForPort would go on using the cached port.
        ++settingsGeneration_;
    }
    // The next value must reach the new destination even if it equals the last one sent to the
    // old.
    resetSendState();
    detailsChanged();
}

void OSCSender::setSenderType(int32_t type) {
    resetSendState();
    MIDIOSCDMXSender::setSenderType(type);
}

void OSCSender::resetSendState() {
    std::lock_guard lk(lastSentLock_);
    lastBool_.reset();
    lastInt_.reset();
    lastFloat_.reset();
    lastString_.reset();
    lastColor_.reset();
}

std::string OSCSender::msgAddress() const {
    std::lock_guard lk(portLock_);
    return msgAddress_;
}

void OSCSender::setMsgAddress(const std::string& address) {
    if (objectDeleted()) return;
    {
        std::lock_guard lk(portLock_);
        setMsgAddressLocked(address);
    }
    resetSendState();
    detailsChanged();
}

// The caller holds portLock_. The text is kept even when it is no valid address; checkedAddress_
// is then empty and messageForPort yields no message.
void OSCSender::setMsgAddressLocked(const std::string& address) {
    msgAddress_ = address;
    checkedAddress_ = OSCCheckedAddress::make(address);
    ++settingsGeneration_;
}

std::string OSCSender::outputLabel() const {
    std::lock_guard lk(portLock_);
    return outputLabel_;
}

std::string OSCSender::outputIPAddress() const {
    std::lock_guard lk(portLock_);
    return outputIPAddress_;
}

uint16_t OSCSender::outputPort() const {
    std::lock_guard lk(portLock_);
    return outputPort_;
}

// An index outside the list, such as -1, clears the choice: with no label and port 0, outPort
// finds nothing and values are not sent.
void OSCSender::switchToOutPortAtIndex(long index) {
    if (objectDeleted()) return;
    auto outputs = SenderOutputs::shared();
    auto ports = outputs ? outputs->oscOutputs() : std::vector<Ref<OSCOutPort>>();
    {
        std::lock_guard lk(portLock_);
        if (index >= 0 && static_cast<size_t>(index) < ports.size()) {
            const auto& port = ports[index];
            outputLabel_ = port->portLabel();
            outputIPAddress_ = port->addressString();
            outputPort_ = port->port();
        } else {
            outputLabel_.clear();
            outputIPAddress_.clear();
            outputPort_ = 0;
        }
        ++settingsGeneration_;
    }
    resetSendState();
    detailsChanged();
}

// Copies the choice under the lock and searches without it. A label match wins even if that port's
// address differs from the stored one.
Ref<OSCOutPort> OSCSender::outPort() const {
    auto outputs = SenderOutputs::shared();
    if (!outputs) return nullptr;
    std::string label, ip;
    uint16_t port;
    {
        std::lock_guard lk(portLock_);
        label = outputLabel_;
        ip = outputIPAddress_;
        port = outputPort_;
    }
    auto ports = outputs->oscOutputs();
    if (!label.empty()) {
        for (auto& p : ports) {
            if (p->portLabel() == label) return p;
        }
    }
    if (port == 0 || ip.empty()) return nullptr;
    for (auto& p : ports) {
        if (p->addressString() == ip && p->port() == port) return p;
    }
    return nullptr;
}

// The caller holds portLock_, since settingsGeneration_ is a plain integer.
OSCSender::PortGenerations OSCSender::currentGenerations() const {
    return {SenderOutputs::sharedGeneration(), KXNodeReceiver::oscOutputsGeneration(), OSCOutPort::settingsGeneration(),
            settingsGeneration_};
}

Ref<OSCMessage> OSCSender::messageForPort(Ref<OSCOutPort>& port) {
    PortGenerations generations;
    {
        // Released again before outPort, which takes the same non-recursive lock.
        std::lock_guard lk(portLock_);
        generations = currentGenerations();
        if (cachedPort_ && !cachedPort_->objectDeleted() && generations == cachedGenerations_) {
            port = cachedPort_;
            return checkedAddress_ ? OSCMessage::createWithAddress(*checkedAddress_) : nullptr;
        }
    }
    // Read before the lookup: a change during it moves a generation and empties the cache.
    port = outPort();
    if (!port) return nullptr;
    std::lock_guard lk(portLock_);
    // If the settings changed during the lookup, say from 7 to 8, the port found serves this send
    // but is not cached. Changed port lists need no check: the older generations are stored, so
    // the next call sees a mismatch.
    if (generations.settings == settingsGeneration_) {
        cachedPort_ = port;
        cachedGenerations_ = generations;
    }
    return checkedAddress_ ? OSCMessage::createWithAddress(*checkedAddress_) : nullptr;
}

namespace {
// Whether a value differs from the last one of its kind (and becomes the last one).
template <class T>
bool takeIfNew(std::optional<T>& last, const T& v, bool force) {
    // A forced value is recorded too, so the same value sent unforced right after is dropped. NaN
    // never equals itself and so is never a repeat.
    if (!force && last && *last == v) return false;
    last = v;
    return true;
}
}  // namespace

// The member pointer picks the memory of one kind, so a bool never suppresses an int. Repeats are
// judged on v, not on the OSC value: two doubles that round to the same float count as different.
template <class T>
void OSCSender::sendIfNew(std::optional<T> OSCSender::*last, const T& v, bool force, const OSCValue& value) {
    if (objectDeleted()) return;
    Ref<OSCOutPort> port;
    // Comes before the repeat check, so that a value that finds no port is not recorded as sent
    // and can still go out once there is one.
    auto msg = messageForPort(port);
    if (!msg) return;
    {
        std::lock_guard lk(lastSentLock_);
        if (!takeIfNew(this->*last, v, force)) return;
    }
    msg->addValue(value);
    port->sendThisMessage(msg);
}

void OSCSender::sendBOOL(bool v, bool forceOutput) {
    sendIfNew(&OSCSender::lastBool_, v, forceOutput, OSCValue::createWithBool(v));
}

void OSCSender::sendInt(int32_t v, bool forceOutput) {
    sendIfNew(&OSCSender::lastInt_, v, forceOutput,
              sendAsLongLong() ? OSCValue::createWithLongLong(v) : OSCValue::createWithInt(v));
}

bool OSCSender::exprFlag() const { return expression_.flag(); }

void OSCSender::setExprFlag(bool flag) {
    if (expression_.setFlag(flag)) detailsChanged();
}

std::string OSCSender::exprString() const { return expression_.text(); }

void OSCSender::setExprString(const std::string& text) {
    if (expression_.setText(text)) detailsChanged();
}

// The expression runs before the repeat check, so two inputs it maps to the same number count as a
// repeat.
void OSCSender::sendFloat(double v, bool forceOutput) {
    // A failed evaluation sends the value as it came.
    if (auto result = expression_.apply(v, 0, 1)) v = *result;
    sendIfNew(&OSCSender::lastFloat_, v, forceOutput,
              sendAsDouble() ? OSCValue::createWithDouble(v) : OSCValue::createWithFloat(static_cast<float>(v)));
}

void OSCSender::sendString(const std::string& v, bool forceOutput) {
    sendIfNew(&OSCSender::lastString_, v, forceOutput, OSCValue::createWithString(v));
}

void OSCSender::sendColor(const OSCColor& v) {
    sendIfNew(&OSCSender::lastColor_, v, false, OSCValue::createWithColor(v));
}

void OSCSender::sendMomentary() {
    if (objectDeleted()) return;
    Ref<OSCOutPort> port;
    auto msg = messageForPort(port);
    if (!msg) return;
    switch (momentarySenderType()) {
        case 0: msg->addValue(OSCValue::createWithNil()); break;
        case 1: msg->addValue(OSCValue::createWithInfinity()); break;
        // Other types still send the message, with an address and no argument.
        default: break;
    }
    port->sendThisMessage(msg);
}

// ---- the values items send

void OSCSender::sendValue(const SentValue& value) {
    // The overload is chosen by the type the variant holds, so a new kind of item needs its own
    // sendItemValue before this compiles.
    std::visit([this](const auto& v) { sendItemValue(v); }, value);
}

void OSCSender::sendItemValue(const SliderSentValue& value) {
    const double v = value.normalised;
    switch (oscType()) {
        case OSCSenderType::Float: {
            const bool invert = floatInvertFlag();
            if (normalizeFlag())
                sendFloat(invert ? 1 - v : v);
            else
                sendFloat(invert ? value.rangedInverted : value.ranged);
            break;
        }
        case OSCSenderType::Int: {
            const double x = intInvertFlag() ? 1 - v : v;
            // Doubles, because high minus low can exceed int32_t. With the default range of 0 to
            // 100, 0.25 sends 25, or 75 when inverted.
            const double lo = lowIntVal(), hi = highIntVal();
            sendInt(static_cast<int32_t>(sentvalue::truncatedFinite32(x * (hi - lo) + lo)));
            break;
        }
        // Strictly above: with a threshold of 0.1, a value of 0.1 is off. The != flips the result
        // when the invert flag is set.
        case OSCSenderType::Bool: sendBOOL((v > boolThreshVal()) != boolInvertFlag()); break;
        default: break;
    }
}

void OSCSender::sendItemValue(const PopUpSentValue& value) {
    const int32_t i = value.index, n = value.count;
    // The count is at least 2, so the divisor is not zero. Index 1 of 5 items gives 1 / 4 = 0.25.
    const double norm = double(i) / double(n - 1);
    switch (oscType()) {
        case OSCSenderType::String: sendString(value.display); break;
        case OSCSenderType::Float:
            if (normalizeFlag())
                sendFloat(floatInvertFlag() ? 1 - norm : norm);
            else
                sendFloat(floatInvertFlag() ? n - 1 - i : i);
            break;
        // A plain offset from low; high is not used. With low 10, index 1 of 5 sends 11, or 13
        // when inverted.
        case OSCSenderType::Int: sendInt(lowIntVal() + (intInvertFlag() ? n - 1 - i : i)); break;
        default: break;
    }
}

void OSCSender::sendItemValue(const CueSentValue& value) {
    const double v = value.value, i = 1 - v;
    // As bool, int or float, an event sends only on the tick it fires, and forced, because it
    // repeats the same value each time and would otherwise be dropped.
    const bool event = value.event, fired = value.fired;
    switch (oscType()) {
        case OSCSenderType::Bool:
            if (!event)
                sendBOOL((v > boolThreshVal()) != boolInvertFlag());
            else if (fired)
                sendBOOL(!boolInvertFlag(), true);
            break;
        case OSCSenderType::Int:
            if (!event) {
                const double low = lowIntVal(), high = highIntVal();
                sendInt(sentvalue::truncated32(low + (high - low) * (intInvertFlag() ? i : v)));
            } else if (fired) {
                // A fired event sends 1 or 0 whatever the low and high settings are.
                sendInt(intInvertFlag() ? 0 : 1, true);
            }
            break;
        case OSCSenderType::Float:
            if (!event)
                sendFloat(floatInvertFlag() ? i : v);
            else if (fired)
                sendFloat(floatInvertFlag() ? 0.0 : 1.0, true);
            break;
        case OSCSenderType::String:
            if (value.string) sendString(*value.string);
            break;
        case OSCSenderType::Color:
            if (value.colour) sendColor(*value.colour);
            break;
        default: break;
    }
}

void OSCSender::sendItemValue(const ButtonSentValue& value) {
    const bool v = value.value, force = value.momentary;
    switch (oscType()) {
        case OSCSenderType::Bool: sendBOOL(v != boolInvertFlag(), force); break;
        // On sends high and off sends low; the invert flag swaps them.
        case OSCSenderType::Int: sendInt(v != intInvertFlag() ? highIntVal() : lowIntVal(), force); break;
        case OSCSenderType::Float: sendFloat(v != floatInvertFlag() ? 1.0 : 0.0, force); break;
        case OSCSenderType::Momentary: sendMomentary(); break;
        default: break;
    }
}

void OSCSender::sendItemValue(const LocalPresetSentValue& value) {
    // Index 1 of 3 presets is position 0.5, which sends 50 in the default int range. The invert
    // flags are not applied to presets.
    const double p = value.position();
    switch (oscType()) {
        case OSCSenderType::String: sendString(value.name); break;
        case OSCSenderType::Float: sendFloat(normalizeFlag() ? p : double(value.index)); break;
        case OSCSenderType::Int: {
            const double lo = lowIntVal(), hi = highIntVal();
            sendInt(static_cast<int32_t>(sentvalue::truncatedFinite32((hi - lo) * p + lo)));
            break;
        }
        default: break;
    }
}

// Each send is forced, so triggering the same clip twice sends twice.
void OSCSender::sendItemValue(const ClipSentValue& value) {
    switch (oscType()) {
        case OSCSenderType::String:
            if (!value.name.empty()) sendString(value.name, true);
            break;
        case OSCSenderType::Float: sendFloat(normalizeFlag() ? value.normalised : double(value.index), true); break;
        case OSCSenderType::Int:
            // Added as doubles: low 2147483647 plus index 1 saturates instead of overflowing
            // int32_t.
            sendInt(static_cast<int32_t>(sentvalue::truncatedFinite32(double(lowIntVal()) + value.index)), true);
            break;
        default: break;
    }
}
