// The UI-item render pass over a panel's mix of controls: 200 controls in a window (by default
// 100 bar sliders with a name, value text, two marks and a preset button; 60 toggle buttons in
// the four draw types; 40 pop-ups of eight entries), every model changed on every tick. A tick
// changes the models on a thread of their own (as receivers do), lets the main thread run what
// the changes posted to it, runs one render pass (buttons, pop-ups, sliders, as the
// application's render loop orders them, each laying its sprites out before it draws) on a
// thread that lasts the whole run, lets the main thread take the display requests the pass
// posted, then copies every control's image into a window-sized canvas the way a display pass
// does. Each tick checks that every control was laid out and rendered. Prints the median render
// time per tick with its spread (lowest to highest); the main thread's time per tick beyond the
// copy, split into the work the model changes queued and the display requests the pass queued
// (with the blocks each ran); the copy's time; and the goal (<= 8 ms per tick on one core).
//
//   uiobjects_render_bench [--ticks=100] [--sliders=100] [--buttons=60] [--popups=40]

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/gfx/Context.h"
#include "platform/ui/gfx/ImageSurface.h"

namespace {
double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void renderPass() {
    ButtonUIObject::_renderAllButtons();
    PopUpButtonUIObject::_renderAllPopUpButtons();
    SliderUIObject::_renderAllSliders();
}

// A thread that lasts the whole run and runs one job per call, timed on that thread: the
// UI-item render loop, or the receivers that change the models.
class Worker {
public:
    explicit Worker(std::function<void()> job) : job_(std::move(job)), thread_([this] { run(); }) {}
    ~Worker() {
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
            const auto begin = std::chrono::steady_clock::now();
            job_();
            const double ms = msSince(begin);
            lock.lock();
            lastMs_ = ms;
            done_ = asked_;
            wake_.notify_all();
        }
    }

    std::function<void()> job_;
    std::mutex lock_;
    std::condition_variable wake_;
    uint64_t asked_ = 0, done_ = 0;
    double lastMs_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

// The main thread's share of one step: what it ran from its queue.
struct MainWork {
    double ms = 0;
    size_t blocks = 0;
};
MainWork drainMain() {
    const auto start = std::chrono::steady_clock::now();
    MainWork w;
    w.blocks = dispatch::drainMainQueue();
    w.ms = msSince(start);
    return w;
}

constexpr int kPopUpEntries = 8;
}  // namespace

int main(int argc, char** argv) {
    int ticks = 100, sliderCount = 100, buttonCount = 60, popUpCount = 40;
    if (!bench::readOptions(argc, argv,
                            {{"--ticks=", &ticks, 1},
                             {"--sliders=", &sliderCount, 0},
                             {"--buttons=", &buttonCount, 0},
                             {"--popups=", &popUpCount, 0}},
                            "uiobjects_render_bench [--ticks=100] [--sliders=100] [--buttons=60] [--popups=40]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char runtime[] = "/tmp/jexo-bench-runtime-XXXXXX";
    if (mkdtemp(runtime)) setenv("XDG_RUNTIME_DIR", runtime, 0);
    int qtArgc = 1;
    ui::Application::initialize(qtArgc, argv);

    const int count = sliderCount + buttonCount + popUpCount;
    const double rowHeight = 26;
    auto window =
        ui::Window::initWithContentRect(gfx::Rect(0, 0, 420, rowHeight * ((count + 1) / 2)), ui::kBorderlessWindowMask);
    window->setContentView(ui::View::make());
    auto frameAt = [&](int i) { return gfx::Rect((i % 2) * 210, (i / 2) * rowHeight, 200, 24); };

    std::vector<Ref<SliderUIObject>> sliders;
    std::vector<Ref<ButtonUIObject>> buttons;
    std::vector<Ref<PopUpButtonUIObject>> popUps;
    std::vector<Ref<KXUIObjectControl>> views;
    for (int i = 0; i < sliderCount; ++i) {
        Ref<SliderUIObject> s = SliderUIObject::make();
        s->setSliderName("Slider " + std::to_string(i + 1));
        s->setMaxRange(127);
        s->createMarkWithRangedValue(32);
        s->createMarkWithRangedValue(96);
        s->createNewPreset();
        Ref<SliderUIObjectControl> c = SliderUIObjectControl::make(frameAt(int(views.size())));
        c->showModel(s);
        sliders.push_back(s);
        views.push_back(c);
    }
    for (int i = 0; i < buttonCount; ++i) {
        Ref<ButtonUIObject> b = ButtonUIObject::make();
        b->setButtonType(ButtonUIObject::kToggle);
        b->setButtonDrawType(i % 4);
        buttons.push_back(b);
        views.push_back(ButtonUIObjectControl::initWithFrame(frameAt(int(views.size())), b));
    }
    std::vector<std::string> entries;
    for (int e = 0; e < kPopUpEntries; ++e) entries.push_back("Entry " + std::to_string(e + 1));
    for (int i = 0; i < popUpCount; ++i) {
        Ref<PopUpButtonUIObject> p = PopUpButtonUIObject::make();
        p->addItemsWithTitles(entries);
        Ref<PopUpButtonUIObjectControl> c = PopUpButtonUIObjectControl::initWithFrame(frameAt(int(views.size())));
        c->showModel(p);
        popUps.push_back(p);
        views.push_back(c);
    }
    for (const auto& c : views) window->contentView()->addSubview(c);

    // The window's backing store: each tick's display pass copies every control's image into it.
    Ref<ui::Image> canvas = ui::Image::make(420, int(rowHeight * ((count + 1) / 2)));
    gfx::ImageSurface surface;
    auto copyToScreen = [&] {
        std::unique_ptr<gfx::Context> ctx = surface.begin(canvas);
        if (!ctx) return;
        for (const auto& c : views) {
            ctx->saveGState();
            ctx->translate(c->frame().origin.x, c->frame().origin.y);
            c->drawRect(c->bounds(), *ctx);
            ctx->restoreGState();
        }
    };

    int tick = 0;
    Worker receivers([&] {
        for (size_t i = 0; i < sliders.size(); ++i)
            sliders[i]->setDoubleValue(double((size_t(tick) * 7 + i) % 100) / 100.0, false);
        for (const auto& b : buttons) b->setBoolValueAndOutput(!b->boolValue(), false);
        for (size_t i = 0; i < popUps.size(); ++i)
            popUps[i]->selectItemAtIndex(int32_t((tick + i) % kPopUpEntries), false);
    });
    Worker loop(renderPass);
    std::vector<double> renderMs, queuedMs, requestMs, copyMs, queuedBlocks, requestBlocks;
    bool ok = true;
    for (; tick < ticks + 1; ++tick) {  // the first tick warms up and is not counted
        receivers.pass();
        const MainWork queued = drainMain();  // what the changes posted to the main thread
        const double render = loop.pass();
        int rendered = 0;
        for (const auto& c : views)
            rendered += c->renderedNeedsDisplay() && !c->needsRender() && !c->spritesNeedUpdate();
        if (rendered != count) {
            std::fprintf(stderr, "tick %d: %d of %d controls rendered\n", tick, rendered, count);
            ok = false;
        }
        const MainWork requests = drainMain();  // the display requests the pass posted
        const auto start = std::chrono::steady_clock::now();
        copyToScreen();
        const double copy = msSince(start);
        for (const auto& c : views) c->setRenderedNeedsDisplay(false);
        if (tick == 0) continue;
        renderMs.push_back(render);
        queuedMs.push_back(queued.ms);
        queuedBlocks.push_back(double(queued.blocks));
        requestMs.push_back(requests.ms);
        requestBlocks.push_back(double(requests.blocks));
        copyMs.push_back(copy);
    }
    const double median = bench::quantile(renderMs, 0.5);
    auto spread = [](const std::vector<double>& v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f ms per tick (%.2f-%.2f)", bench::quantile(v, 0.5), bench::quantile(v, 0),
                      bench::quantile(v, 1));
        return std::string(text);
    };
    std::printf("%d controls (%d sliders, %d buttons, %d pop-ups), %d ticks: render pass %s\n", count, sliderCount,
                buttonCount, popUpCount, ticks, spread(renderMs).c_str());
    std::printf(
        "main thread beyond the copy: work the model changes queued %s, %.0f blocks; display requests %s, "
        "%.0f blocks\n",
        spread(queuedMs).c_str(), bench::quantile(queuedBlocks, 0.5), spread(requestMs).c_str(),
        bench::quantile(requestBlocks, 0.5));
    std::printf("copy to the screen %s\n", spread(copyMs).c_str());
    std::printf("goal: <= 8 ms per tick on one core: %.2f ms (%s)\n", median, median <= 8 ? "met" : "missed");
    for (const auto& c : views) c->prepareToBeDeleted();
    for (const auto& s : sliders) s->prepareToBeDeleted();
    for (const auto& b : buttons) b->prepareToBeDeleted();
    for (const auto& p : popUps) p->prepareToBeDeleted();
    views.clear();
    canvas.reset();
    sliders.clear();
    buttons.clear();
    popUps.clear();
    window.reset();
    ui::Application::shutdown();
    return ok ? 0 : 1;
}
