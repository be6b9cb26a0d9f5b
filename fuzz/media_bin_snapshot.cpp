// Media bin snapshots as project files and local presets carry them: any input leaves the grid
// with an icon aspect ratio in 0.1...10, at least one column, finite cells after a layout, and
// a quantisation mode of the pop-up's (or none); a snapshot made afterwards reads back the same.
#include <cmath>
#include <cstdlib>

#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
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
    Ref<MediaBrowserTriggerView> grid = MediaBrowserTriggerView::initWithFrame(gfx::Rect(0, 0, 300, 200));
    grid->loadSnapshot(*snap);
    grid->loadSnapshot((*snap)["triggerView"]);
    const double ratio = grid->iconAspectRatio();
    if (!(ratio >= MediaBrowserTriggerView::kMinIconAspectRatio &&
          ratio <= MediaBrowserTriggerView::kMaxIconAspectRatio))
        std::abort();
    grid->resizeView();
    const gfx::Size cell = grid->cellSize();
    if (grid->columns() < 1 || !std::isfinite(cell.width) || !std::isfinite(cell.height) || cell.height < 15)
        std::abort();
    const int32_t mode = grid->quantizationMode();
    if (mode < -1 || mode > 6) std::abort();
    const Value made = grid->createSnapshot();
    grid->loadSnapshot(made);
    if (grid->iconAspectRatio() != double(float(ratio))) std::abort();
    grid->prepareToBeDeleted();
    return 0;
}
