// Control-surface JSON layout files: whatever the text, reading stays within its bounds, a layout
// read loads into a surface holding at most its cap of items, each under a clean key of a known
// kind, every grid within its cell bounds, and the layout it writes reads back to the same keys.
#include <cstdlib>

#include "app/elements/grids/GridElements.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "fuzz/ControlSurfaceChecks.h"
#include "platform/ui/Application.h"

namespace {
Ref<ControlSurface>* surface = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    surface = new Ref<ControlSurface>(ControlSurface::make());
    std::atexit([] { (*surface)->prepareToBeDeleted(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> layout =
        ControlSurfaceLayoutFile::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!layout) return 0;
    const Ref<ControlSurfaceView>& canvas = (*surface)->controlSurfaceView();
    canvas->loadLocalPresetSnapshot(ControlSurfaceLayoutFile::sanitize(*layout));
    checkSurfaceItems(*canvas, true);
    canvas->takeTriggeredItems();
    const std::vector<std::string> keys = canvas->keys();
    std::optional<Value> again =
        ControlSurfaceLayoutFile::parse(ControlSurfaceLayoutFile::text(canvas->createLocalPresetSnapshot()));
    if (!again) std::abort();
    canvas->loadLocalPresetSnapshot(ControlSurfaceLayoutFile::sanitize(*again));
    if (canvas->keys() != keys) std::abort();
    return 0;
}
