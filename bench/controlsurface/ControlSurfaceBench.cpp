// A control surface's JSON layout of 1024 items of every kind: the file's text parsed, cleaned
// and loaded into an empty surface (the "Import JSON" path), then one change of every item
// published in one pass, to the main address space and, with the OSCQuery switch on, to the
// items' OSCQuery nodes.
//
// Goals: import at most 1 s, publish at most 5 ms (medians).
//
//   controlsurface_bench [--rounds=5]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/elements/text/StringElement.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "bench/BenchSupport.h"
#include "platform/ui/Application.h"

namespace {
double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Marks every item used once, as a change would.
void changeEveryItem(ControlSurfaceView& canvas, int round) {
    const double x = (round % 10) / 10.0;
    for (const std::string& key : canvas.keys()) {
        if (Ref<SliderUIObject> s = canvas.sliderForKey(key))
            s->setDoubleValue(x);
        else if (Ref<ButtonUIObject> b = canvas.buttonForKey(key))
            b->setBoolValueAndOutput(round % 2 == 0, true);
        else if (Ref<StringElement> t = canvas.stringElementForKey(key))
            t->setCurrentString(std::to_string(round), true);
        else
            canvas.elementValueChanged(key, canvas.valueForKey(key));
    }
}
}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    if (!bench::readOptions(argc, argv, {{"--rounds=", &rounds, 1}}, "controlsurface_bench [--rounds=5]")) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(argc, argv));
    (void)app;
    auto querySpace = OSCAddressSpace::make();
    ControlSurface::oscQueryAddressSpace.install([querySpace] { return querySpace; });

    // The layout: 1024 items, the kinds in turn.
    Ref<ControlSurface> source = ControlSurface::make();
    const std::vector<std::string>& kinds = ControlSurfaceView::kindNames();
    for (size_t i = 0; i < ControlSurfaceView::kMaxItems; ++i)
        source->controlSurfaceView()->createItemOfKind(kinds[i % kinds.size()], "item" + std::to_string(i));
    const std::string text = ControlSurfaceLayoutFile::text(source->controlSurfaceView()->createLocalPresetSnapshot());
    source->prepareToBeDeleted();

    std::vector<double> imports, publishes;
    size_t items = 0;
    for (int r = 0; r < rounds; ++r) {
        Ref<ControlSurface> surface = ControlSurface::make();
        const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView();
        auto t0 = std::chrono::steady_clock::now();
        std::optional<Value> layout = ControlSurfaceLayoutFile::parse(text);
        if (!layout) return 1;
        canvas->loadLocalPresetSnapshot(ControlSurfaceLayoutFile::sanitize(*layout));
        imports.push_back(msSince(t0));
        items = canvas->keys().size();
        canvas->takeTriggeredItems();
        changeEveryItem(*canvas, r);
        t0 = std::chrono::steady_clock::now();
        surface->publishCallback();
        publishes.push_back(msSince(t0));
        surface->prepareToBeDeleted();
    }
    std::printf(
        "items %zu, layout %zu bytes\nimport  median %.1f ms (goal 1000 ms)\npublish median %.2f ms (goal 5 ms)\n",
        items, text.size(), median(imports), median(publishes));
    ControlSurface::oscQueryAddressSpace.reset();
    return 0;
}
