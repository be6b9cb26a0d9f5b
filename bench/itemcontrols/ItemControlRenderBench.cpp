// Re-renders every one of 200 item controls (on slider models, each drawing a value bar and a
// text) on each UI tick, on one thread as the render loop does, and prints the time per tick
// (median and 95th percentile; the goal is at most 8 ms). The main thread only copies images.
//
//   itemcontrols_bench [--ticks=N] [--controls=N]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "bench/BenchSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// Draws a slider's value as a bar with a number over it, and times how long a whole set of such
// controls takes to redraw. Every control hands out the same static render list, so one call on
// that list renders them all. Each tick gives the sliders new values, times the rendering alone,
// and then lets the application handle its events outside the timing.
class BarControl : public KXUIObjectControl {
public:
    Ref<KXSpriteControlRenderList> renderList() const override { return list; }
    void drawBgSprite(const Ref<KXSprite>& s) override {
        gfx::Context* ctx = KXSpriteManager::currentContext();
        // Without a slider model the value is 0, which gives an empty bar and the text "0.000".
        auto slider = model<SliderUIObject>();
        const gfx::Rect r = s->rect();
        const double v = slider ? slider->value() : 0;
        ctx->setFillColor(ui::Color(0.2, 0.2, 0.2, 1));
        ctx->fillRect(r);
        ctx->setFillColor(ui::Color(0.3, 0.6, 0.9, 1));
        // Rounds the bar down to a whole width: 180 wide at 0.37 is 66.6, drawn as 66. It must
        // follow the background and precede the text, since later drawing covers earlier.
        ctx->fillRect(gfx::Rect(r.origin, {std::floor(r.size.width * v), r.size.height}));
        ctx->setFillColor(ui::Color(1, 1, 1, 1));
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", v);
        ctx->drawText(text, {r.origin.x + 4, r.origin.y + 4});
    }
    // Being a static member, it is built before main runs and outlives the controls.
    static inline Ref<KXSpriteControlRenderList> list = KXSpriteControlRenderList::make();

protected:
    using KXUIObjectControl::KXUIObjectControl;
    friend struct ::ObjectFactory;
};
}  // namespace

int main(int argc, char** argv) {
    int ticks = 200, count = 200;
    if (!bench::readOptions(argc, argv, {{"--ticks=", &ticks, 1}, {"--controls=", &count, 1}},
                            "itemcontrols_bench [--ticks=N] [--controls=N]"))
        return 2;
    // Set before the application starts, and only when unset, so a run can choose another Qt
    // platform through the environment.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui::Application::initialize(argc, argv);
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 1000, 1000), 0);
    window->setContentView(ui::View::make());
    std::vector<Ref<SliderUIObject>> sliders;
    std::vector<Ref<BarControl>> controls;
    for (int i = 0; i < count; ++i) {
        auto slider = SliderUIObject::make();
        // Lays the controls out in five columns: number 7 is in column 2 of row 1, at x 400, y 24.
        // The default 200 fill 40 rows, 960 high, and so fit the window.
        auto control = KXUIObjectControl::makeControl<BarControl>(gfx::Rect((i % 5) * 200, (i / 5) * 24, 180, 20));
        control->showModel(slider);
        window->contentView()->addSubview(control);
        sliders.push_back(slider);
        controls.push_back(control);
    }
    // Lets events from building the window run before the first timed tick.
    app->processEvents(0.1);
    std::vector<double> ms;
    for (int t = 0; t < ticks; ++t) {
        // Moves every slider by 0.01 a tick and wraps below 1, so each control has a changed value
        // to draw. At tick 150, slider 20 gets 1.70, which becomes 0.70.
        for (size_t i = 0; i < sliders.size(); ++i) sliders[i]->setDoubleValue(std::fmod(0.01 * (t + i), 1.0));
        const auto start = std::chrono::steady_clock::now();
        BarControl::list->renderAll();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        app->processEvents(0);
    }
    std::printf("%d controls, %d ticks: %.2f ms per tick (median), %.2f ms (95th percentile), goal <= 8 ms\n", count,
                ticks, bench::quantile(ms, 0.5), bench::quantile(ms, 0.95));
    // The controls are told first, while their models and window still exist. The local references
    // to sliders, window and application are then dropped before the shutdown.
    for (auto& c : controls) c->prepareToBeDeleted();
    controls.clear();
    sliders.clear();
    window->close();
    window.reset();
    app.reset();
    ui::Application::shutdown();
    return 0;
}
