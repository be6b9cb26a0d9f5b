// Drops on a cue list from any process: the bytes as the pasteboard data of dragged cues,
// library items and cue data sources, dropped between rows or onto a cue, moved or copied. Any
// input leaves the list with finite cue times, groups one level deep and named data sources.
#include <cmath>
#include <cstdlib>

#include "app/plugins/cues/CuesPlugin.h"
#include "app/plugins/cues/CuesPluginOptions.h"
#include "fuzz/OffscreenApplication.h"
#include "platform/ui/Pasteboard.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t how = data[0];
    const Value::Data bytes(data + 1, data + size);
    Ref<CuesPlugin> list = CuesPlugin::make();
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    const char* types[] = {CuesPlugin::kCueDragType, CuesPlugin::kLibraryDragType, cuesinspector::kDataSourceDragType};
    const char* type = types[how % 3];
    pb->declareTypes({type});
    pb->setData(bytes, type);
    const auto cues = list->cues();
    const Ref<CueValue> onto = (how & 4) && !cues.empty() ? cues[size_t(how >> 4) % cues.size()] : nullptr;
    if (how % 3 == 2) {
        auto inspector = CuesPluginOptionsInspector::shared();
        list->setInspected(true);
        inspector->dsController->acceptDrop(*pb, long(how >> 3), how & 8, how & 4);
        list->setInspected(false);
    } else {
        list->acceptDrop(*pb, onto, long(how >> 3) - 2, how & 8);
    }
    for (auto& cue : list->cues()) {
        if (!std::isfinite(cue->startTime())) std::abort();
        for (auto& member : cue->subCues())
            if (member->subCueCount() != 0 || !std::isfinite(member->startTime())) std::abort();
    }
    for (auto& ds : list->dataSources())
        if (!ds->cueNodeName() || ds->cueNodeName()->empty()) std::abort();
    list->prepareToBeDeleted();
    return 0;
}
