// TouchOSC layout files: whatever the bytes (read as a zip archive, and as the layout's XML),
// reading stays within its bounds, and a page of what is read loads into a surface holding at
// most its cap of items, each under a clean key, every grid within its cell bounds.
#include <cstdlib>

#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/plugins/controlsurface/TouchOSCLayout.h"
#include "fuzz/ControlSurfaceChecks.h"
#include "fuzz/OffscreenApplication.h"

namespace {
Ref<ControlSurface>* surface = nullptr;

void load(const Value& dict) {
    const std::vector<std::string> pages = tosc::pageKeys(dict);
    if (pages.empty()) return;
    const Value& page = dict["layout"][pages.front()];
    const Ref<ControlSurfaceView>& canvas = (*surface)->controlSurfaceView();
    canvas->loadTouchOSCDict(page, page["name"].isString() ? page["name"].asString() : "", true, false, false, "");
    checkSurfaceItems(*canvas, false);
    canvas->takeTriggeredItems();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    surface = new Ref<ControlSurface>(ControlSurface::make());
    std::atexit([] { (*surface)->prepareToBeDeleted(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::string> xml = tosc::layoutXmlFromArchive(bytes)) {
        if (xml->size() > tosc::kMaxXMLBytes) std::abort();
        if (std::optional<Value> dict = tosc::importDictFromXml(*xml)) load(*dict);
    }
    if (std::optional<Value> dict = tosc::importDictFromXml(bytes)) load(*dict);
    return 0;
}
