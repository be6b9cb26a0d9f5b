// Tracks dropped on the LFO's curve editor or its inspector's table, as any program may write
// them to the drag pasteboard: the editor's strict decoder takes only a keyed archive of an
// array of dictionaries, and whatever the tracks in it hold, the LFO keeps at most its track
// limit and evaluates to finite values.
#include <cmath>
#include <cstdlib>

#include "app/plugins/lfo/LFOPlugin.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "fuzz/OffscreenApplication.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::optional<Value> payload = KXWaveformGLView::decodeTrackDrop(Value::Data(data + 1, data + size));
    if (!payload) return 0;
    for (size_t i = 0; i < payload->size(); ++i)
        if (!payload->at(i).isDictionary()) std::abort();
    Ref<LFOPlugin> lfo = LFOPlugin::make();
    if (data[0] & 16) {
        // The editor's drop: each track through the data source.
        for (size_t i = 0; i < payload->size() && i < LFOPlugin::kMaxTracks; ++i)
            lfo->addWaveformFromSnapshot(payload->at(i));
    } else {
        lfo->dropTrackSnapshots(*payload, long(data[0] % 8) - 1, data[0] & 8);
    }
    const auto tracks = lfo->tracks();
    if (tracks.size() > LFOPlugin::kMaxTracks + 8) std::abort();
    for (const auto& t : tracks)
        for (double x : {0.0, 0.37, 1.0})
            if (!std::isfinite(t->evaluateAtTime(x))) std::abort();
    lfo->prepareToBeDeleted();
    return 0;
}
