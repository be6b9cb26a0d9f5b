// The DMX fixtures and video-to-DMX plug-ins' snapshots as project files carry them: whatever
// the input, the fixture keeps its bounds and at most one control per channel, and the
// video-to-DMX settings and grid stay inside theirs.
#include <cstdlib>

#include "app/devices/DMXFixturesPlugin.h"
#include "app/devices/VideoToDMX.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"

namespace {
Ref<DMXFixturesPlugin>* fixtures = nullptr;
Ref<VideoToDMX>* video = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    fixtures = new Ref<DMXFixturesPlugin>(DMXFixturesPlugin::make());
    video = new Ref<VideoToDMX>(VideoToDMX::make());
    // Their threads end before the process's statics go.
    std::atexit([] {
        (*video)->prepareToBeDeleted();
        (*fixtures)->prepareToBeDeleted();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    (*fixtures)->loadSnapshot(*snap);
    const Ref<DMXFixturesController>& c = (*fixtures)->fixturesController();
    const int n = c->numberOfChannels();
    if (n < 1 || n > 512 || c->uiBuilder()->keys().size() > size_t(n)) std::abort();
    for (const auto& l : c->definition()->universeLayouts())
        if (l->universeID() < 0 || l->startChannel() < 0 || l->startChannel() > 511 || l->fixtureCount() > 512)
            std::abort();

    (*video)->loadSnapshot(*snap);
    const videotodmx::Settings s = (*video)->settings();
    if (s.startChannel < 1 || s.startChannel > 512 || s.pixelsPerUniverse < 1 || s.pixelsPerUniverse > 512 ||
        s.pixelPadding < 0 || s.pixelPadding > 511 || s.colorMode < 0 || s.colorMode > 3 || s.readStartCorner < 0 ||
        s.readStartCorner > 3 || (*video)->portIndex() < 0)
        std::abort();
    const gfx::Size grid = (*video)->copySize();
    if (grid.width < 1 || grid.width > 512 || grid.height < 1 || grid.height > 512) std::abort();
    return 0;
}
