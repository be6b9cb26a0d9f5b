// Media bin snapshots as project files and local presets carry them: any input leaves the grid
// with an icon aspect ratio in 0.1...10, at least one column, finite cells after a layout, a
// quantisation mode of the pop-up's (or none), one clip state in 0...4 per row receiver, and
// a snapshot made afterwards that reads back the same (rows, senders and state templates).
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
    grid->updateAllReceiverStates();
    const std::vector<int32_t> states = grid->receiverStates();
    if (long(states.size()) != grid->rowReceiverCount()) std::abort();
    for (int32_t state : states)
        if (state < kClipStateEmpty || state > kClipStatePlayingHere) std::abort();
    for (const Ref<MBTriggerReceiver>& row : grid->triggerRowReceivers()) {
        const auto [channel, number] = MBStateSender::coordinatesForSrcString(row->srcString());
        if (channel < -1 || number < -1) std::abort();
    }
    const long rows = grid->rowReceiverCount();
    const size_t senders = grid->senderArray().size(), templates = grid->stateSender()->templates().size();
    const Value made = grid->createSnapshot();
    grid->loadSnapshot(made);
    if (grid->iconAspectRatio() != double(float(ratio))) std::abort();
    if (grid->rowReceiverCount() != rows || grid->senderArray().size() != senders ||
        grid->stateSender()->templates().size() != templates)
        std::abort();
    grid->prepareToBeDeleted();
    return 0;
}
