/*
 * Wraps the MIDI, OSC and DMX managers as the output objects that senders and receivers' echo
 * write to. Lookups go to a manager, and what it finds is handed out as a small wrapper, or for
 * OSC as the port itself. The managers and DMX ports are held weakly here, so an output that
 * outlives them drops its data and a lookup gives an empty result. MIDI echo destinations are the
 * one thing kept: they are cached by full name under echoLock_.
 */
#include "app/devices/DeviceOutputs.h"

namespace devices {
namespace {
// Sends by destination name through the manager's backend, or from the program's own virtual port
// when virtual_ is set; the name then plays no part in sending. The manager is locked for each
// message, so it can't go away in the middle of a send.
class BackendMIDIOutput : public MIDIOutput {
    friend struct ::ObjectFactory;

public:
    std::string fullName() const override { return fullName_; }
    void sendMsg(const KXMIDIMessage& m) override {
        auto manager = manager_.lock();
        if (!manager) return;
        const auto bytes = midiBytes(m.status, m.channel, m.data1, m.data2);
        if (virtual_)
            manager->backend().sendFromVirtual(bytes);
        else
            manager->backend().send(fullName_, bytes);
    }
    // The bytes go out as given, without the masking that midiBytes() does for channel messages.
    void sendBytes(const std::vector<uint8_t>& bytes) override {
        auto manager = manager_.lock();
        if (!manager || bytes.empty()) return;
        if (virtual_)
            manager->backend().sendFromVirtual(bytes);
        else
            manager->backend().send(fullName_, bytes);
    }

protected:
    BackendMIDIOutput(WeakRef<J5MIDIManager> manager, std::string fullName, bool isVirtual)
        : manager_(std::move(manager)), fullName_(std::move(fullName)), virtual_(isVirtual) {}

private:
    WeakRef<J5MIDIManager> manager_;
    std::string fullName_;
    bool virtual_;
};

// The echo counterpart of BackendMIDIOutput: named destinations only, no virtual port and no raw
// bytes.
class BackendEchoDestination : public MIDIEchoDestination {
    friend struct ::ObjectFactory;

public:
    std::string fullName() const override { return fullName_; }
    void sendMsg(const MIDIEchoMessage& m) override {
        if (auto manager = manager_.lock())
            manager->backend().send(fullName_, midiBytes(m.status, m.channel, m.data1, m.data2));
    }

protected:
    BackendEchoDestination(WeakRef<J5MIDIManager> manager, std::string fullName)
        : manager_(std::move(manager)), fullName_(std::move(fullName)) {}

private:
    WeakRef<J5MIDIManager> manager_;
    std::string fullName_;
};

class PortDMXOutput : public DMXOutput {
    friend struct ::ObjectFactory;

public:
    void writeChannels(int firstChannel, const std::vector<uint8_t>& bytes) override {
        if (auto port = port_.lock()) port->writeChannels(firstChannel, bytes.data(), bytes.size());
    }
    // dmxDedicatedOutputs() makes new wrappers on each call, so comparing wrapper addresses would
    // not tell whether two mean the same port. owner_before compares ownership instead, which
    // still works once the port is gone.
    bool isSameOutput(const DMXOutput& other) const override {
        auto* o = dynamic_cast<const PortDMXOutput*>(&other);
        return o && !port_.owner_before(o->port_) && !o->port_.owner_before(port_);
    }

protected:
    explicit PortDMXOutput(WeakRef<J5DMXPort> port) : port_(std::move(port)) {}

private:
    WeakRef<J5DMXPort> port_;
};
}  // namespace

// The channel comes from the low four bits of `channel`; those of `status` are dropped. Status
// 0x95, channel 2, data 200 and 64 give 0x92, 72, 64. A status below 0x80 is sent as 0x80, a
// note-off.
std::vector<uint8_t> midiBytes(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) {
    const uint8_t kind = status & 0xF0;
    const uint8_t s = uint8_t((kind < 0x80 ? 0x80 : kind) | (channel & 0x0F));
    // Program change and channel pressure carry one data byte; a third byte would be taken as the
    // data of a further message under running status.
    if (kind == 0xC0 || kind == 0xD0) return {s, uint8_t(data1 & 0x7F)};
    return {s, uint8_t(data1 & 0x7F), uint8_t(data2 & 0x7F)};
}

Ref<DeviceOutputs> DeviceOutputs::make(Ref<J5MIDIManager> midi, Ref<J5OSCManager> osc, Ref<J5DMXManager> dmx) {
    return makeObject<DeviceOutputs>(std::move(midi), std::move(osc), std::move(dmx));
}

std::vector<Ref<MIDIOutput>> DeviceOutputs::midiDestinations() {
    std::vector<Ref<MIDIOutput>> out;
    if (auto m = midi_.lock())
        for (const auto& d : m->destArray()) out.push_back(makeObject<BackendMIDIOutput>(m, d.fullName, false));
    return out;
}

// The `true` selects the virtual port as the way out.
Ref<MIDIOutput> DeviceOutputs::commonMIDIOutput() {
    auto m = midi_.lock();
    if (!m) return nullptr;
    return makeObject<BackendMIDIOutput>(m, J5MIDIManager::sendingNodeName(), true);
}

std::vector<Ref<OSCOutPort>> DeviceOutputs::oscOutputs() {
    std::vector<Ref<OSCOutPort>> out;
    if (auto o = osc_.lock())
        for (auto& p : o->outputs()) out.push_back(p);
    return out;
}

std::vector<Ref<DMXOutput>> DeviceOutputs::dmxDedicatedOutputs() {
    std::vector<Ref<DMXOutput>> out;
    if (auto d = dmx_.lock())
        for (auto& p : d->dedicatedOutputs()) out.push_back(makeObject<PortDMXOutput>(p));
    return out;
}

std::string DeviceOutputs::defaultEchoDestNameForSrcNamed(const std::string& srcName) {
    auto m = midi_.lock();
    return m ? m->defaultEchoDestNameForSrcNamed(srcName) : std::string();
}

// operator[] puts an empty slot in the map on the first request and the next line fills it; later
// requests for the same name get the same object. The lock covers both steps, so two threads can't
// each make one.
Ref<MIDIEchoDestination> DeviceOutputs::echoDestination(const Ref<J5MIDIManager>& m, const std::string& fullName) {
    std::lock_guard lock(echoLock_);
    Ref<MIDIEchoDestination>& d = echoDestinations_[fullName];
    if (!d) d = makeObject<BackendEchoDestination>(m, fullName);
    return d;
}

// The short name is resolved to the full one first, so a destination found by either name shares
// one cached object.
Ref<MIDIEchoDestination> DeviceOutputs::findDestNodeNamed(const std::string& shortName) {
    auto m = midi_.lock();
    if (!m) return nullptr;
    auto d = m->findDestNodeNamed(shortName);
    return d ? echoDestination(m, d->fullName) : nullptr;
}

Ref<MIDIEchoDestination> DeviceOutputs::findDestNodeWithFullName(const std::string& fullName) {
    auto m = midi_.lock();
    if (!m) return nullptr;
    auto d = m->findDestNodeWithFullName(fullName);
    return d ? echoDestination(m, d->fullName) : nullptr;
}

std::string DeviceOutputs::defaultEchoLabelForRawAddress(uint32_t address, uint16_t port) {
    auto o = osc_.lock();
    return o ? o->defaultEchoLabelForRawAddress(address, port) : std::string();
}

Ref<OSCOutPort> DeviceOutputs::findOutputWithLabel(const std::string& label) {
    auto o = osc_.lock();
    return o ? o->findOutputWithLabel(label) : nullptr;
}
}  // namespace devices
