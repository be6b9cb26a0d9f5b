// Control-surface snapshots as project files and local presets carry them: whatever the input, a
// surface holds at most its cap of items, each under a clean key of a known kind with its node
// below the surface, and what it saves loads back to the same items.
#include <cstdlib>

#include "app/plugins/controlsurface/ControlSurface.h"
#include "platform/foundation/PropertyList.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"

namespace {
Ref<ControlSurface>* surface = nullptr;
Ref<ControlSurface>* copy = nullptr;

void check(const ControlSurface& s) {
    const Ref<ControlSurfaceView>& canvas = s.controlSurfaceView();
    const std::vector<std::string> keys = canvas->keys();
    if (keys.size() > ControlSurfaceView::kMaxItems || s.snapRestoring()) std::abort();
    for (const std::string& key : keys) {
        if (key.empty() || ControlSurfaceView::cleanKey(key) != key || canvas->kindNameForKey(key).empty())
            std::abort();
        if (!OSCAddressSpace::mainAddressSpace()->findNodeForAddress(canvas->nodePathForKey(key))) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    surface = new Ref<ControlSurface>(ControlSurface::make());
    copy = new Ref<ControlSurface>(ControlSurface::make());
    std::atexit([] {
        (*copy)->prepareToBeDeleted();
        (*surface)->prepareToBeDeleted();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    (*surface)->loadSnapshot(*snap);
    check(**surface);
    (*surface)->controlSurfaceView()->takeTriggeredItems();
    Value saved = (*surface)->createSnapshot();
    saved.remove("name");  // the copy keeps its own nodes
    (*copy)->loadSnapshot(saved);
    check(**copy);
    if ((*copy)->controlSurfaceView()->keys() != (*surface)->controlSurfaceView()->keys()) std::abort();
    return 0;
}
