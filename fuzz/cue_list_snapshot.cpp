// Cue-list snapshots as project files and local presets carry them, and the cue pasteboard's
// content: any input leaves the list with finite settings inside their bounds, cues one level
// deep in their groups, and an evaluation at any of its cue times.
#include <cmath>
#include <cstdlib>

#include "app/plugins/cues/CuesPlugin.h"
#include "fuzz/OffscreenApplication.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    Ref<CuesPlugin> list = CuesPlugin::make();
    list->loadSnapshot(*snap);
    if (!(list->clockBPM() >= 1 && std::isfinite(list->clockBPM()))) std::abort();
    if (list->clockBeatsPerMeasure() < 1 || list->clockBeatsPerMeasure() > 9) std::abort();
    if (!(list->displayFPS() >= 1 && list->displayFPS() <= 100)) std::abort();
    for (auto& cue : list->cues()) {
        if (!std::isfinite(cue->startTime())) std::abort();
        for (auto& member : cue->subCues())
            if (member->subCueCount() != 0) std::abort();
        list->publishCuesForTime(cue->startTime());
    }
    // The same bytes as the cue pasteboard's content.
    if (auto pasted = CuesPlugin::cueSnapshotsFromPasteboardValue(*snap)) list->insertCuesFromSnapshots(*pasted, 1.0);
    list->prepareToBeDeleted();
    return 0;
}
