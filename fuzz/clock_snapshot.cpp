// Clock and transport snapshots as project files and local presets carry them: any input
// leaves the clock with a finite measure of a tempo inside its bounds and counts inside
// theirs, and the transport with finite durations above 0 and a finite play head after a step.
#include <cmath>
#include <cstdlib>

#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    Ref<ClockPlugin> clock = ClockPlugin::make();
    clock->loadSnapshot(*snap);
    clock->loadLocalPresetSnapshot((*snap)["state"]);
    const Ref<ClockDS>& ds = clock->clockDS();
    const double duration = ds->measureDuration(), bpm = ds->bpm();
    if (!(std::isfinite(duration) && duration > 0 && bpm >= ClockDS::kMinBPM - 1e-9 && bpm <= ClockDS::kMaxBPM + 1e-9))
        std::abort();
    if (ds->beatsPerMeasure() < ClockDS::kMinBeats || ds->beatsPerMeasure() > ClockDS::kMaxBeats ||
        ds->divisions() < ClockDS::kMinBeats || ds->divisions() > ClockDS::kMaxBeats)
        std::abort();
    ds->clockDSProc();
    if (!std::isfinite(ds->measurePosition())) std::abort();

    Ref<KXTransportControls> transport = KXTransportControls::make();
    transport->loadSnapshot((*snap)["transport"]);
    for (double d : {transport->durationInSeconds(), transport->durationInMeasures()})
        if (!(std::isfinite(d) && d > 0)) std::abort();
    transport->advanceTime();
    if (!std::isfinite(transport->currentTime())) std::abort();
    transport->prepareToBeDeleted();
    clock->prepareToBeDeleted();
    return 0;
}
