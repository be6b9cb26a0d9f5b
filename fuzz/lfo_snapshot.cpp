// LFO snapshots as project files and local presets carry them, current and older (the tracks
// pop-up as its own snapshot or as {title}): any property list loads into an LFO without
// crashing, the track list stays within its limit, the tracks pop-up lists every named track
// and the LFO saves again.
#include <cmath>
#include <cstdlib>

#include "app/plugins/lfo/LFOPlugin.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "fuzz/OffscreenApplication.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    Ref<LFOPlugin> lfo = LFOPlugin::make();
    lfo->loadLocalPresetSnapshot(*snap);
    lfo->loadSnapshot(*snap);
    const auto tracks = lfo->tracks();
    if (tracks.size() > LFOPlugin::kMaxTracks) std::abort();
    size_t named = 0;
    for (const auto& t : tracks) named += t->trackName().empty() ? 0 : 1;
    const size_t headings = tracks.size() >= 2 ? 2 : 0;
    if (size_t(lfo->tracksMenu()->menuItemCount()) != named + headings) std::abort();
    for (const auto& t : tracks)
        if (!std::isfinite(t->evaluateAtTime(0.5))) std::abort();
    if (!lfo->createSnapshot().isDictionary()) std::abort();
    lfo->prepareToBeDeleted();
    return 0;
}
