// What reaches a timecode plug-in from outside: MIDI timecode from a device or a network
// session (through the MIDI manager's source to the plug-in's MTC source, with and without jam
// sync), or a snapshot from a project file or a local preset. The first byte picks: bit 0 jam
// sync, bit 1 a snapshot (a property list) instead of MIDI bytes. The time taken stays finite
// and not negative, the text a time, the frame rates the ones the sources name.
#include <cmath>
#include <cstdlib>

#include "app/devices/J5MIDIManager.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "platform/foundation/PropertyList.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"

namespace {
midi::LoopbackMIDIBackend* backend = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    auto b = std::make_unique<midi::LoopbackMIDIBackend>();
    backend = b.get();
    backend->addSource({"TC", "Desk", "Desk: TC"});
    static auto* manager =
        new Ref<J5MIDIManager>(J5MIDIManager::make(std::move(b), OSCAddressSpace::mainAddressSpace()));
    TimecodePluginReceiver::mtcFrameRate.install(
        [](const std::string& name) { return (*manager)->mtcFrameRate(name); });
    // The source's timecode node exists once it has sent some.
    backend->inject("Desk: TC", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x60, 0, 0, 0, 0xF7});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Ref<TimecodePlugin> tc = TimecodePlugin::make();
    Ref<TimecodePluginReceiver> rxr = tc->rxr();
    if (data[0] & 2) {
        std::optional<Value> snap = plist::parse(Value::Data(data + 1, data + size));
        if (snap) {
            tc->loadSnapshot(*snap);
            tc->loadLocalPresetSnapshot((*snap)["state"]);
        }
        tc->threadProc();
        const int64_t display = rxr->displayFPS();
        if (display < 1 || display > 240 || !std::isfinite(rxr->offsetTimeInSeconds())) std::abort();
        if (!std::isfinite(rxr->lastReceivedTimeInSeconds())) std::abort();
        tc->refTimes()->lockForEach([](const Ref<TimecodePluginRefTime>& r) {
            if (!std::isfinite(r->time())) std::abort();
        });
        if (auto text = rxr->smpteString(); text && text->find("nan") != std::string::npos) std::abort();
        tc->prepareToBeDeleted();
        return 0;
    }
    rxr->setType(TimecodePluginReceiver::kMTC);
    rxr->floatRxr()->setSrcString("/MIDI/Desk: TC/MTC");
    rxr->floatRxr()->setEnabled(true);
    rxr->setJamSync(data[0] & 1);
    // Half in one piece, the rest byte by byte.
    const size_t half = (size - 1) / 2;
    backend->inject("Desk: TC", std::vector<uint8_t>(data + 1, data + 1 + half));
    for (size_t i = 1 + half; i < size; ++i) backend->inject("Desk: TC", {data[i]});
    tc->threadProc();
    const double t = rxr->lastReceivedTimeInSeconds();
    if (!std::isfinite(t) || t < 0) std::abort();
    const double fps = rxr->sourceSMPTEFPS();
    if (fps != 24 && fps != 25 && fps != 29.97 && fps != 30) std::abort();
    const std::optional<std::string> text = rxr->smpteString();
    if (!text || text->find("nan") != std::string::npos || text->find('-') != std::string::npos) std::abort();
    tc->prepareToBeDeleted();
    return 0;
}
