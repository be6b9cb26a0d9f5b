// An 8 x 16 slider grid (128 sliders, one receiver each) in an offscreen window, moved by an OSC
// flood: a sender thread dispatches messages of fresh values round the 128 addresses into the
// main address space, as an OSC input does, while the main thread runs frames (lays the slider
// controls out and runs the sliders' render pass, 60 times a second). Prints the published group values per second
// (the group's delegate hears one per change) against the messages sent, the median render
// time per frame with its spread and the median CPU time a frame's render takes, beside the
// goal (every change published, under 2 ms a frame).
//
//   grid_flood_bench [--messages=200000] [--frames=120]

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/groups/CellGroupView.h"
#include "app/uiviews/groups/MultiSliderGroup.h"
#include "bench/BenchSupport.h"
#include "platform/basics/KXWorkerGroup.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {
double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Counter : Object, MultiSliderGroupDelegateProtocol {
    std::atomic<uint64_t> published{0};
    void multiSliderGroupUsed(MultiSliderGroup*) override { ++published; }
    void multiSliderGroupChanged(MultiSliderGroup*) override {}
};
}  // namespace

int main(int argc, char** argv) {
    int messages = 200000, frames = 120;
    if (!bench::readOptions(argc, argv, {{"--messages=", &messages, 1}, {"--frames=", &frames, 1}},
                            "grid_flood_bench [--messages=200000] [--frames=120]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char runtime[] = "/tmp/jexo-bench-runtime-XXXXXX";
    if (mkdtemp(runtime)) setenv("XDG_RUNTIME_DIR", runtime, 0);
    int qtArgc = 1;
    ui::Application::initialize(qtArgc, argv);

    const int columns = 8, rows = 16, cells = columns * rows;
    auto group = MultiSliderGroup::make();
    auto counter = std::make_shared<Counter>();
    group->setDelegate(counter);
    group->setSliderCounts({columns, rows}, false);
    auto space = OSCAddressSpace::mainAddressSpace();
    std::vector<std::string> paths;
    for (int k = 0; k < cells; ++k) {
        paths.push_back("/bench/grid/" + std::to_string(k));
        space->findNodeForAddress(paths.back(), true);
        auto r = group->createNewReceiver();
        r->loadSnapshot(FloatNodeReceiver::createGenericSnapshot());
        r->setSrcString(paths.back());
        r->setEnabled(true);
    }
    auto window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 640, 16 * 24), ui::kBorderlessWindowMask);
    window->setContentView(ui::View::make());
    auto view = CellGroupView::make(gfx::Rect(0, 0, 640, 16 * 24), group);
    window->contentView()->addSubview(view);
    dispatch::drainMainQueue();

    const uint64_t before = counter->published.load();
    std::atomic<bool> done{false};
    const auto floodStart = std::chrono::steady_clock::now();
    double floodMs = 0;
    std::thread flood([&] {
        for (int i = 0; i < messages; ++i) {
            auto msg = OSCMessage::createWithAddress(paths[size_t(i % cells)]);
            // Fresh values: no two messages of an address carry the same one.
            msg->addValue(OSCValue::createWithDouble(double((i / cells) % 1000 + 1) / 1001.0));
            space->dispatchMessage(msg);
        }
        floodMs = msSince(floodStart);
        done = true;
    });
    // Frames at 60 per second while the flood lasts (and at least `frames` of them); only
    // frames that rendered a slider count.
    std::vector<double> renderMs, cpuPerFrame;
    size_t renderedSliders = 0;
    auto next = std::chrono::steady_clock::now();
    for (int f = 0; f < frames || !done.load(); ++f) {
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
        dispatch::drainMainQueue();
        for (const auto& c : view->cellControls()) c->layOutSpritesIfNeeded();
        // The pass's CPU time: this thread's and the render workers'.
        auto passCpuMs = [] {
            const Ref<KXWorkerGroup> workers = SliderUIObject::renderWorkers();
            return cpuMs(CLOCK_THREAD_CPUTIME_ID) + (workers ? workers->cpuSeconds() * 1e3 : 0);
        };
        const double cpuStart = passCpuMs();
        const auto start = std::chrono::steady_clock::now();
        SliderUIObject::_renderAllSliders();
        const double ms = msSince(start);
        const double cpu = passCpuMs() - cpuStart;
        size_t rendered = 0;
        for (const auto& c : view->cellControls()) {
            rendered += c->renderedNeedsDisplay();
            c->setRenderedNeedsDisplay(false);
        }
        if (f == 0 || rendered == 0) continue;  // the first frame draws every slider once
        renderMs.push_back(ms);
        cpuPerFrame.push_back(cpu);
        renderedSliders += rendered;
    }
    flood.join();
    const uint64_t published = counter->published.load() - before;
    const double perSecond = double(published) / (floodMs / 1000.0);
    const double median = bench::quantile(renderMs, 0.5);
    std::printf(
        "%d x %d slider grid, %d messages in %.0f ms: %llu published group values (%.0f per second); "
        "render %.3f ms per frame (%.3f-%.3f) over %zu frames, %.1f sliders redrawn a frame; "
        "render CPU %.3f ms per frame\n",
        columns, rows, messages, floodMs, static_cast<unsigned long long>(published), perSecond, median,
        bench::quantile(renderMs, 0), bench::quantile(renderMs, 1), renderMs.size(),
        renderMs.empty() ? 0.0 : double(renderedSliders) / double(renderMs.size()), bench::quantile(cpuPerFrame, 0.5));
    const bool every = published == uint64_t(messages);
    std::printf("goal: every change published (%s), under 2 ms per frame: %.3f ms (%s)\n", every ? "met" : "missed",
                median, median < 2 ? "met" : "missed");
    SliderUIObject::stopRenderWorkers();
    view->prepareToBeDeleted();
    group->prepareToBeDeleted();
    view.reset();
    window.reset();
    ui::Application::shutdown();
    return every ? 0 : 1;
}
