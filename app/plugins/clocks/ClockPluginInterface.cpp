// The clock panel's window content, built when the panel is first shown: the tempo field (BPM or seconds), the next measure's time,
// the measure dial, the tempo buttons and the audio-tracking switch with its three rates.

#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/ClockPluginMeasureDial.h"
#include "app/plugins/clocks/ClockPluginTapTempoController.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

std::vector<Ref<Object>> ClockPlugin::buildPanel(const Ref<Object>& owner) {
    auto clock = std::dynamic_pointer_cast<ClockPlugin>(owner);
    if (!clock) return {};
    const gfx::Rect frame(0, 0, 330, 150);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    WeakRef<ClockPlugin> weak = clock;
    auto tap = ClockPluginTapTempoController::make();
    auto on = [weak](auto work) {
        return ui::Action([weak, work](Object* sender) {
            if (Ref<ClockPlugin> c = weak.lock(); c && !c->deleted()) work(*c, sender);
        });
    };
    auto button = [&](const std::string& title, gfx::Rect r, ui::Action action) {
        Ref<ui::Button> b = ui::Button::buttonWithTitle(title, std::move(action));
        b->setFrame(r);
        content->addSubview(b);
        return b;
    };
    auto toggle = [&](const std::string& title, gfx::Rect r, ui::Action action) {
        Ref<ui::Button> b = ui::Button::checkboxWithTitle(title, std::move(action));
        b->setFrame(r);
        content->addSubview(b);
        return b;
    };
    auto isOn = [](Object* sender) {
        auto* b = dynamic_cast<ui::Button*>(sender);
        return b && b->state() == ui::ControlState::On;
    };

    ClockPlugin::Outlets o;
    o.tapTempo = tap;
    auto field = [&](ui::Action action) {
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(4, 4, 90, 24));
        f->setEditable(true);
        f->setAction(std::move(action));
        content->addSubview(f);
        return f;
    };
    o.bpmTextField = field(on([](ClockPlugin& c, Object*) { c.setClockWithBPM(); }));
    o.secTextField = field(on([](ClockPlugin& c, Object*) { c.setClockWithSeconds(); }));
    o.nextMeasureSMPTETextField =
        button("00:00:00.00", {4, 32, 90, 22}, on([](ClockPlugin& c, Object*) { c.nextMeasureTextClicked(); }));
    o.measureDial = ClockPluginMeasureDial::initWithFrame(gfx::Rect(100, 4, 226, 80));
    content->addSubview(o.measureDial);

    WeakRef<ClockPluginTapTempoController> weakTap = tap;
    auto tapAction = [weakTap](void (ClockPluginTapTempoController::*method)()) {
        return ui::Action([weakTap, method](Object*) {
            if (auto t = weakTap.lock()) ((*t).*method)();
        });
    };
    o.tapTempoButton = button("Tap", {4, 90, 60, 24}, tapAction(&ClockPluginTapTempoController::tapTempoButtonUsed));
    o.nudgeTempoSlowerButton =
        button("-", {68, 90, 30, 24}, tapAction(&ClockPluginTapTempoController::nudgeSlowerButtonUsed));
    o.nudgeTempoFasterButton =
        button("+", {100, 90, 30, 24}, tapAction(&ClockPluginTapTempoController::nudgeFasterButtonUsed));
    o.halfSpeedButton = button("/2", {134, 90, 36, 24}, tapAction(&ClockPluginTapTempoController::halfSpeedButtonUsed));
    o.doubleSpeedButton =
        button("x2", {172, 90, 36, 24}, tapAction(&ClockPluginTapTempoController::doubleSpeedButtonUsed));
    o.downbeatButton =
        button("Downbeat", {212, 90, 70, 24}, on([](ClockPlugin& c, Object*) { c.downbeatButtonUsed(); }));
    o.resetButton = button("Reset", {4, 120, 60, 24}, on([](ClockPlugin& c, Object*) { c.resetClock(); }));
    o.zeroziduzActiveButton =
        toggle("Zeroziduz", {68, 120, 90, 24},
               on([isOn](ClockPlugin& c, Object* sender) { c.zeroziduzActiveButtonUsed(isOn(sender)); }));
    o.zeroziduzSlowRateButton =
        toggle("Slow", {160, 120, 54, 24}, on([](ClockPlugin& c, Object*) { c.zeroziduzRateButtonUsed(1); }));
    o.zeroziduzNormalRateButton =
        toggle("Normal", {214, 120, 60, 24}, on([](ClockPlugin& c, Object*) { c.zeroziduzRateButtonUsed(2); }));
    o.zeroziduzFastRateButton =
        toggle("Fast", {274, 120, 54, 24}, on([](ClockPlugin& c, Object*) { c.zeroziduzRateButtonUsed(3); }));
    o.settings = clock->outlets_.settings ? clock->outlets_.settings : ClockSettingsController::make(clock);
    clock->setOutlets(std::move(o));
    clock->setContentView(content);
    clock->setDefaultViewSize(frame.size);
    clock->setMinViewSize(frame.size);
    return {content, tap};
}
