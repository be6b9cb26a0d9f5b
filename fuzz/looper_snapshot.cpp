// Data looper snapshots as project files and local presets carry them, the track records inside
// them and the same records as a pasted block: whatever the input, every track's points are
// finite, not negative and sorted, ticks and pastes keep them so, and the views' geometry stays
// finite and inside its capacity.
#include <cmath>
#include <cstdlib>

#include "app/plugins/looper/DataLooper.h"
#include "app/plugins/looper/DataLooperTrackDrawing.h"
#include "app/plugins/looper/DataLooperTrackEditing.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    return 0;
}

namespace {
void check(const DataLooperTrackValues& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const DataLooperTrackValue& v = values[i];
        if (!std::isfinite(v.time) || !std::isfinite(v.value) || v.time < 0) std::abort();
        if (i > 0 && values[i - 1].time > v.time) std::abort();
    }
    const gfx::Rect r(0, 0, 200, 17);
    const double span = looperdrawing::span(values);
    const std::vector<float> curve = looperdrawing::curveVertices(values, span, r);
    if (curve.size() > 2 * 201) std::abort();
    for (float f : curve)
        if (!std::isfinite(f)) std::abort();
    if (looperdrawing::measureLineXs(span, r).size() > 200) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The raw records alone, and as a pasted block in each of the three ways.
    const DataLooperTrackValues block = looperdata::decode(data, size, "fuzz");
    check(block);
    const trackediting::Edit track{{{0, 0.1}, {1, 0.5}, {2, 0.9}, {4, 0.2}}, {{1, 0}, {2, 0}}};
    for (const auto& pasted :
         {trackediting::pasteByInserting(track, block), trackediting::pasteByReplacingSection(track, block, 1, 2),
          trackediting::pasteByReplacingTrack(block)})
        if (pasted) check(pasted->values);
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    Ref<DataLooper> looper = DataLooper::make();
    looper->loadSnapshot(*snap);
    looper->loadLocalPresetSnapshot((*snap)["state"]);
    for (double t : {0.0, 0.5, 1.25, 7.9, 3.1, 1e9})
        for (const auto& track : looper->tracks()) {
            track->applyClockTime(t);
            check(track->values());
        }
    if (!(looper->truncateThreshold() >= 0 && looper->truncateThreshold() <= 1)) std::abort();
    looper->prepareToBeDeleted();
    return 0;
}
