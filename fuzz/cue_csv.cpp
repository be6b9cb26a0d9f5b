// Cue-list CSV files as users and spreadsheets write them: the reader takes any input, what it
// reads writes back to text it reads again, and a confirmed import leaves the list with cues
// at finite times.
#include <cmath>
#include <cstdlib>

#include "app/plugins/cues/CueCSV.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "fuzz/OffscreenApplication.h"
#include "platform/basics/KXAlertPanel.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    setAlertTestAnswer(kAlertDefaultReturn);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = cuecsv::parse(text);
    if (doc) {
        std::string written;
        for (auto& record : doc->records) written += cuecsv::record(record);
        auto back = cuecsv::parse(written);
        if (!back || back->records.size() > doc->records.size()) std::abort();
    }
    static Ref<CuesPlugin> list = CuesPlugin::make();
    list->importCuesFromCSVText(text);
    for (auto& cue : list->cues())
        if (!std::isfinite(cue->startTime())) std::abort();
    return 0;
}
