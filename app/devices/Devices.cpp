/*
 * Starts and stops the MIDI, OSC and DMX managers as one set. Options::fromDefaults() turns the
 * user defaults into addresses and ports; startUp() makes the managers from them, installs them as
 * the main ones, loads the saved setup and then connects the senders, the echo and the DMX hooks.
 * shutDown() undoes the connections before it stops the managers. gManagers holds the running set
 * under gLock, and a set midi manager marks it as started.
 */
#include "app/devices/Devices.h"

#include <mutex>
#include <set>

#include "app/control/receivers/KXNodeReceiver.h"
#include "app/devices/DeviceOutputs.h"
#include "app/devices/dmxreceiver/DMXReceiverElement.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/net/NetAddress.h"

namespace devices {
namespace {
std::mutex gLock;
Managers gManagers;

// A missing or unreadable address gives the fallback, while a readable one that the address policy
// refuses gives loopback. The fallback goes through the policy as well. Host names are not
// resolved here.
uint32_t addressFromDefaults(const char* key, uint32_t fallback) {
    const std::string text = UserDefaults::standard().stringForKey(key);
    uint32_t a = text.empty() ? fallback : net::parseIPv4(text).value_or(fallback);
    if (!net::addressAllowed(a)) a = net::kLoopback;
    return a;
}

// A bind address setting: a dotted quad or a host name. What names no address binds loopback
// only, never every interface.
uint32_t bindAddressFromDefaults(const char* key) {
    const std::string text = UserDefaults::standard().stringForKey(key);
    // With no setting the address stays 0, which binds every interface if the policy allows it.
    uint32_t a = 0;
    if (!text.empty()) {
        if (auto resolved = net::resolveIPv4(text)) {
            a = *resolved;
        } else {
            // The settings are read by more than one starter: each bad one is told once.
            static std::mutex loggedLock;
            static std::set<std::string> logged;
            std::lock_guard lk(loggedLock);
            // insert() reports true only the first time, and the text is part of the entry, so a
            // setting changed to another bad name is logged again.
            if (logged.insert(std::string(key) + "=" + text).second)
                KXLog("\t\terr: the setting %s \"%s\" names no IPv4 address; the inputs listen on 127.0.0.1 only", key,
                      text.c_str());
            a = net::kLoopback;
        }
    }
    if (!net::addressAllowed(a)) a = net::kLoopback;
    return a;
}
}  // namespace

Options Options::fromDefaults() {
    Options o;
    o.oscBindAddress = bindAddressFromDefaults("oscBindAddress");
    o.artNetBindAddress = bindAddressFromDefaults("artNetBindAddress");
    o.artNetTargetAddress = addressFromDefaults("artNetTargetAddress", 0xFFFFFFFFu);
    const int64_t port = UserDefaults::standard().integerForKey("artNetPort");
    // "artNetPort" sets both ports, so the target must be read after it. 6455 alone listens on and
    // sends to 6455; with "artNetTargetPort" 6454 added, it listens on 6455 and sends to 6454.
    // Values outside 1 to 65535 leave the ports as they were.
    if (port > 0 && port <= 65535) o.artNetPort = o.artNetTargetPort = uint16_t(port);
    const int64_t target = UserDefaults::standard().integerForKey("artNetTargetPort");
    if (target > 0 && target <= 65535) o.artNetTargetPort = uint16_t(target);
    return o;
}

Managers startUp(Options options) {
    std::lock_guard lk(gLock);
    // When already started, the new options are ignored and the running managers returned.
    if (gManagers.midi) return gManagers;
    auto space = OSCAddressSpace::mainAddressSpace();

    auto backend = std::move(options.midiBackend);
    if (!backend) {
        backend = midi::makeALSASequencerBackend();
        if (backend) {
            auto probe = J5MIDIManager::make(std::move(backend), space);
            // Whether the ALSA backend runs is known only once a manager holds it. One that
            // doesn't is torn down, and a manager with the loopback backend takes its place below.
            if (!probe->backendRunning()) {
                probe->prepareToBeDeleted();
                probe = nullptr;
            }
            gManagers.midi = probe;
        }
        if (!gManagers.midi) gManagers.midi = J5MIDIManager::make(std::make_unique<midi::LoopbackMIDIBackend>(), space);
    } else {
        // A backend handed in by the caller is used as it is, with no check and no fallback.
        gManagers.midi = J5MIDIManager::make(std::move(backend), space);
    }

    J5OSCManager::Options oscOptions;
    oscOptions.bindAddress = options.oscBindAddress;
    oscOptions.oscQueryInPortBase = options.oscQueryInPortBase;
    // What is announced listens on these: bound to loopback only, it is announced to no one.
    zeroconf::setBindAddresses({options.oscBindAddress, options.artNetBindAddress});
    oscOptions.zeroConf = zeroconf::sharedBackend();
    gManagers.osc = J5OSCManager::make(space, oscOptions);

    J5DMXManager::Options dmxOptions;
    dmxOptions.bindAddress = options.artNetBindAddress;
    dmxOptions.port = options.artNetPort;
    dmxOptions.targetAddress = options.artNetTargetAddress;
    dmxOptions.targetPort = options.artNetTargetPort;
    gManagers.dmx = J5DMXManager::make(space, dmxOptions);

    J5MIDIManager::setMainManager(gManagers.midi);
    J5OSCManager::setMainManager(gManagers.osc);
    J5DMXManager::setMainManager(gManagers.dmx);

    if (options.loadSavedSetup) {
        gManagers.midi->loadSourceEnableStatesFromDefaults();
        gManagers.midi->loadDedicatedFromDefaults();
        gManagers.osc->loadPortsFromDefaults();
        gManagers.osc->loadDedicatedFromDefaults();
        const Value dmx = UserDefaults::standard().objectForKey("dmxManager");
        if (dmx.isDictionary()) gManagers.dmx->loadSnapshot(dmx);
    }

    // One object serves both seams. It refers to the managers weakly, so a sender that keeps it
    // does not keep them alive.
    auto outputs = DeviceOutputs::make(gManagers.midi, gManagers.osc, gManagers.dmx);
    SenderOutputs::setShared(outputs);
    EchoOutputs::setShared(outputs);
    // The main manager is looked up at each call, not captured, so a late call after shutDown()
    // finds none and does nothing.
    KXNodeReceiver::dmxDetectStarter.install([] {
        if (auto dmx = J5DMXManager::mainManager()) dmx->startDetect();
    });
    UIBuilder::dmxReceiverMaker.install(
        [](std::function<void()> updated) { return DMXReceiverElement::uiBuilderParts(std::move(updated)); });
    return gManagers;
}

void shutDown() {
    Managers old;
    {
        // The set is taken out under the lock but stopped outside it, so running() need not wait
        // for threads to end. It gives empty managers from here on.
        std::lock_guard lk(gLock);
        old = std::move(gManagers);
        gManagers = {};
    }
    // Nothing was started, or an earlier call has already stopped it.
    if (!old.midi) return;
    // The hooks and shared outputs go first, so nothing new reaches a manager through them while
    // it is being stopped.
    KXNodeReceiver::dmxDetectStarter.reset();
    UIBuilder::dmxReceiverMaker.reset();
    SenderOutputs::setShared(nullptr);
    EchoOutputs::setShared(nullptr);
    J5MIDIManager::setMainManager(nullptr);
    J5OSCManager::setMainManager(nullptr);
    J5DMXManager::setMainManager(nullptr);
    old.dmx->prepareToBeDeleted();
    old.osc->prepareToBeDeleted();
    old.midi->prepareToBeDeleted();
    zeroconf::shutDown();
}

Managers running() {
    std::lock_guard lk(gLock);
    return gManagers;
}
}  // namespace devices
