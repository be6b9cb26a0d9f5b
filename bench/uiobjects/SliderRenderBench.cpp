// The UI-item render pass over slider controls: 200 bar controls in a window, each showing its
// own slider model (name, value text, two marks, a preset button), all changed every tick. A
// tick sets every model's value, lets the main thread lay the controls out, then times one
// render pass (SliderUIObject::_renderAllSliders) on a thread of its own. Each tick checks that
// every control rendered. The pass runs on one thread for the whole run, as the application's
// render loop does. Prints the median render time per tick with its spread (lowest to
// highest), the main thread's layout time per tick beside it, and the goal (<= 8 ms per tick).
//
//   uiobjects_render_bench [--ticks=100] [--controls=200]

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace {
double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
// The UI-item render loop's thread: one pass per call, timed on that thread.
class RenderLoop {
public:
    RenderLoop() : thread_([this] { run(); }) {}
    ~RenderLoop() {
        {
            std::lock_guard lock(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    double pass() {
        std::unique_lock lock(lock_);
        const uint64_t asked = ++asked_;
        wake_.notify_all();
        wake_.wait(lock, [&] { return done_ == asked; });
        return lastMs_;
    }

private:
    void run() {
        std::unique_lock lock(lock_);
        while (true) {
            wake_.wait(lock, [&] { return quit_ || asked_ != done_; });
            if (quit_) return;
            lock.unlock();
            auto begin = std::chrono::steady_clock::now();
            SliderUIObject::_renderAllSliders();
            const double ms = msSince(begin);
            lock.lock();
            lastMs_ = ms;
            done_ = asked_;
            wake_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    uint64_t asked_ = 0, done_ = 0;
    double lastMs_ = 0;
    bool quit_ = false;
    std::thread thread_;
};
}  // namespace

int main(int argc, char** argv) {
    int ticks = 100, controls = 200;
    if (!bench::readOptions(argc, argv, {{"--ticks=", &ticks, 1}, {"--controls=", &controls, 1}},
                            "uiobjects_render_bench [--ticks=100] [--controls=200]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char runtime[] = "/tmp/jexo-bench-runtime-XXXXXX";
    if (mkdtemp(runtime)) setenv("XDG_RUNTIME_DIR", runtime, 0);
    int qtArgc = 1;
    ui::Application::initialize(qtArgc, argv);

    const double rowHeight = 26;
    auto window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 420, rowHeight * ((controls + 1) / 2)),
                                                  ui::kBorderlessWindowMask);
    window->setContentView(ui::View::make());
    std::vector<Ref<SliderUIObject>> models;
    std::vector<Ref<SliderUIObjectControl>> views;
    for (int i = 0; i < controls; ++i) {
        Ref<SliderUIObject> s = SliderUIObject::make();
        s->setSliderName("Slider " + std::to_string(i + 1));
        s->setMaxRange(127);
        s->createMarkWithRangedValue(32);
        s->createMarkWithRangedValue(96);
        s->createNewPreset();
        auto c = SliderUIObjectControl::make(gfx::Rect((i % 2) * 210, (i / 2) * rowHeight, 200, 24));
        s->addView(c->viewLink());
        window->contentView()->addSubview(c);
        models.push_back(s);
        views.push_back(c);
    }

    RenderLoop loop;
    std::vector<double> renderMs, layoutMs;
    bool ok = true;
    for (int t = 0; t < ticks + 1; ++t) {  // the first tick warms up and is not counted
        for (int i = 0; i < controls; ++i) models[size_t(i)]->setDoubleValue(double((t * 7 + i) % 100) / 100.0, false);
        auto start = std::chrono::steady_clock::now();
        dispatch::drainMainQueue();
        for (const auto& c : views) c->layOutSpritesIfNeeded();
        const double layout = msSince(start);
        const double render = loop.pass();
        int rendered = 0;
        for (const auto& c : views) rendered += c->renderedNeedsDisplay() && !c->needsRender();
        if (rendered != controls) {
            std::fprintf(stderr, "tick %d: %d of %d controls rendered\n", t, rendered, controls);
            ok = false;
        }
        dispatch::drainMainQueue();  // the copies to the screen the pass asked for
        for (const auto& c : views) c->setRenderedNeedsDisplay(false);
        if (t == 0) continue;
        renderMs.push_back(render);
        layoutMs.push_back(layout);
    }
    const double median = bench::quantile(renderMs, 0.5);
    std::printf(
        "%d slider controls, %d ticks: render pass %.2f ms per tick (%.2f-%.2f), main-thread layout %.2f ms "
        "(%.2f-%.2f)\n",
        controls, ticks, median, bench::quantile(renderMs, 0), bench::quantile(renderMs, 1),
        bench::quantile(layoutMs, 0.5), bench::quantile(layoutMs, 0), bench::quantile(layoutMs, 1));
    std::printf("goal: <= 8 ms per tick on one core: %.2f ms (%s)\n", median, median <= 8 ? "met" : "missed");
    for (const auto& c : views) c->prepareToBeDeleted();
    for (const auto& s : models) s->prepareToBeDeleted();
    views.clear();
    models.clear();
    window.reset();
    ui::Application::shutdown();
    return ok ? 0 : 1;
}
