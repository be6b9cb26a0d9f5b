// A control surface's JSON layout of 1024 items of every kind: the file's text parsed, cleaned
// and loaded into an empty surface (the "Import JSON" path), then one change of every item
// published in one pass, to the main address space and, with the OSCQuery switch on, to the
// items' OSCQuery nodes.
//
// Each imported surface publishes once untimed (its first pass), then --passes more times,
// every item changed before each pass as the control tick would find it. The publish figures
// are the medians over all those passes: the wall time and the calling thread's CPU time (the
// pass runs on that thread alone; a wall time well above its CPU time is a loaded machine).
//
// Goals: import at most 1 s, publish at most 5 ms (medians).
//
//   controlsurface_bench [--rounds=5] [--passes=20]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/elements/grids/GridElements.h"
#include "app/elements/text/StringElement.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/groups/MultiButtonGroup.h"
#include "app/uiviews/groups/MultiSliderGroup.h"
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

// Milliseconds of CPU time the calling thread has used.
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Changes every item once, as a user or a receiver would (each kind through its own control),
// so each one is marked used. x stays off the items' first values, and every value differs
// from the one of the round before.
void changeEveryItem(ControlSurfaceView& canvas, int round) {
    const double x = 0.05 + (round % 9) / 10.0;
    for (const std::string& key : canvas.keys()) {
        switch (canvas.kindForKey(key).value_or(UIBuilder::Kind::Slider)) {
            case UIBuilder::Kind::Slider: canvas.sliderForKey(key)->setDoubleValue(x); break;
            case UIBuilder::Kind::Toggle:
            case UIBuilder::Kind::Momentary:
                canvas.buttonForKey(key)->setBoolValueAndOutput(round % 2 == 0, true);
                break;
            case UIBuilder::Kind::String:
                canvas.stringElementForKey(key)->setCurrentString(std::to_string(round), true);
                break;
            case UIBuilder::Kind::PopUp:
            case UIBuilder::Kind::PopUpButton: canvas.setValueForKey(CIValue(double(1 + round % 2)), key); break;
            case UIBuilder::Kind::Position:
                canvas.setValueForKey(CIValue(CIVector::vectorWithXY(x, 1 - x)), key);
                break;
            case UIBuilder::Kind::Color:
                canvas.setValueForKey(CIValue(CIColor::colorWithRed(x, 0.5, 1 - x, 1)), key);
                break;
            case UIBuilder::Kind::ButtonGrid:
                // Two buttons swapped: selecting one only switches more on, and on stays on.
                std::dynamic_pointer_cast<MultiButtonElement>(canvas.elementForKey(key))
                    ->mbg()
                    ->setButtonStates({round % 2 == 0, round % 2 != 0});
                break;
            case UIBuilder::Kind::SliderGrid:
                std::dynamic_pointer_cast<MultiSliderElement>(canvas.elementForKey(key))
                    ->msg()
                    ->sliderAt(0)
                    ->setDoubleValue(x);
                break;
            default: break;
        }
    }
}
}  // namespace

int main(int argc, char** argv) {
    int rounds = 5, passes = 20;
    if (!bench::readOptions(argc, argv, {{"--rounds=", &rounds, 1}, {"--passes=", &passes, 1}},
                            "controlsurface_bench [--rounds=5] [--passes=20]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(argc, argv));
    (void)app;
    auto querySpace = OSCAddressSpace::make();
    ControlSurface::oscQueryAddressSpace.install([querySpace] { return querySpace; });

    // The layout: 1024 items, the kinds in turn.
    Ref<ControlSurface> source = ControlSurface::make();
    const std::vector<std::string>& kinds = ControlSurfaceView::kindNames();
    for (size_t i = 0; i < ControlSurfaceView::kMaxItems; ++i) {
        const auto key =
            source->controlSurfaceView()->createItemOfKind(kinds[i % kinds.size()], "item" + std::to_string(i));
        if (Ref<PopUpButtonUIObject> menu = key ? source->controlSurfaceView()->menuForKey(*key) : nullptr)
            menu->addItemsWithTitles({"a", "b", "c"});
    }
    const std::string text = ControlSurfaceLayoutFile::text(source->controlSurfaceView()->createLocalPresetSnapshot());
    source->prepareToBeDeleted();

    std::vector<double> imports, publishes, publishCPU;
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
        // A pop-up element's entries are no part of a layout: given here, outside the timing.
        for (const std::string& key : canvas->keysOfKind(UIBuilder::Kind::PopUp))
            canvas->menuForKey(key)->addItemsWithTitles({"a", "b", "c"});
        canvas->takeTriggeredItems();
        canvas->takeTriggeredStrings();
        // Every pass publishes every item: a pass that published fewer measured less.
        for (int pass = 0; pass <= passes; ++pass) {
            changeEveryItem(*canvas, r * (passes + 1) + pass);
            t0 = std::chrono::steady_clock::now();
            const double cpu0 = threadMs();
            const size_t published = surface->publishCallback();
            const double cpu = threadMs() - cpu0, wall = msSince(t0);
            if (published != items) {
                std::fprintf(stderr, "only %zu of %zu items were used and published\n", published, items);
                return 1;
            }
            if (pass == 0) continue;  // the first pass after the import warms up
            publishes.push_back(wall);
            publishCPU.push_back(cpu);
        }
        surface->prepareToBeDeleted();
    }
    std::printf(
        "items %zu, layout %zu bytes\nimport  median %.1f ms (goal 1000 ms)\npublish median %.2f ms (goal 5 ms), "
        "CPU %.2f ms, over %zu passes\n",
        items, text.size(), median(imports), median(publishes), median(publishCPU), publishes.size());
    ControlSurface::oscQueryAddressSpace.reset();
    return 0;
}
