// Re-renders 200 button controls (toggles switched on every tick: body shading, outline and
// title in the theme's colours) per UI tick on one thread, as ButtonUIObject::_renderAllButtons
// does on the render loop, and prints the time per tick (median and 95th percentile; the goal
// is at most 8 ms). The main thread only copies images.
//
//   button_controls_bench [--ticks=N] [--controls=N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "bench/BenchSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

int main(int argc, char** argv) {
    int ticks = 200, count = 200;
    if (!bench::readOptions(argc, argv, {{"--ticks=", &ticks, 1}, {"--controls=", &count, 1}},
                            "button_controls_bench [--ticks=N] [--controls=N]"))
        return 2;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui::Application::initialize(argc, argv);
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 1000, 1000), 0);
    window->setContentView(ui::View::make());
    std::vector<Ref<ButtonUIObject>> buttons;
    std::vector<Ref<ButtonUIObjectControl>> controls;
    for (int i = 0; i < count; ++i) {
        auto button = ButtonUIObject::make();
        button->setButtonType(ButtonUIObject::kToggle);
        button->setButtonDrawType(i % 4);
        auto control = ButtonUIObjectControl::initWithFrame(gfx::Rect((i % 5) * 200, (i / 5) * 24, 180, 20), button);
        window->contentView()->addSubview(control);
        buttons.push_back(button);
        controls.push_back(control);
    }
    app->processEvents(0.1);
    std::vector<double> ms;
    for (int t = 0; t < ticks; ++t) {
        for (const auto& b : buttons) b->setBoolValueAndOutput(!b->boolValue(), false);
        const auto start = std::chrono::steady_clock::now();
        ButtonUIObject::_renderAllButtons();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        app->processEvents(0);
    }
    std::printf("%d button controls, %d ticks: %.2f ms per tick (median), %.2f ms (95th percentile), goal <= 8 ms\n",
                count, ticks, bench::quantile(ms, 0.5), bench::quantile(ms, 0.95));
    for (auto& c : controls) c->prepareToBeDeleted();
    controls.clear();
    buttons.clear();
    window->close();
    window.reset();
    app.reset();
    ui::Application::shutdown();
    return 0;
}
