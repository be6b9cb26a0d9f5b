// The clock panel's window content, built when the panel is first shown: the tempo field (BPM
// or seconds), the next measure's time, the measure dial, the tempo buttons and the
// audio-tracking switch with its three rates, under the strip of its local presets.

#include <string_view>

#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/ClockPluginMeasureDial.h"
#include "app/plugins/clocks/ClockPluginTapTempoController.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

std::vector<Ref<Object>> ClockPlugin::buildPanel(const Ref<Object>& owner) {
    // An owner that is null or not a clock gives an empty result and no panel.
    auto clock = std::dynamic_pointer_cast<ClockPlugin>(owner);
    if (!clock) return {};
    const gfx::Rect frame(0, 0, 330, 174);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    // The clock owns the views and models made here, so their callbacks hold it weakly; a strong
    // capture would form a cycle and the clock would never be freed.
    WeakRef<ClockPlugin> weak = clock;
    auto tap = ClockPluginTapTempoController::make();
    // Wraps the work of a plain control so that it runs only while the clock exists and has not
    // been deleted. An action that arrives later is dropped.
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
    ClockPlugin::Outlets o;
    o.tapTempo = tap;
    auto field = [&](ui::Action action) {
        // Both tempo fields get this same rectangle, since the panel shows the tempo either as BPM
        // or as seconds.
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
    // Once the clock is gone this returns an empty string, which the dial takes as having nothing
    // to drag.
    o.measureDial->setMeasurePositionSource([weak] {
        Ref<ClockPlugin> c = weak.lock();
        return c ? c->stringOfMeasurePositionDataSource() : std::string();
    });
    content->addSubview(o.measureDial);

    // Each button is a model (its receivers map MIDI, OSC and DMX to it; its action runs on the
    // thread that fired it) shown by an item control: a click inspects the model in the button
    // inspector, except on the Zeroziduz switch, and a right press opens its item menu.
    auto model = [&](const char* key, const std::string& title, gfx::Rect r, bool isToggle,
                     std::function<void(ClockPlugin&, bool)> used) {
        Ref<ButtonUIObject> m = ButtonUIObject::make();
        m->setButtonType(isToggle ? ButtonUIObject::kToggle : ButtonUIObject::kMomentary);
        m->setTitle(title);
        m->setTitle2(title);
        // The model can be fired by a receiver as well as by a click, so the deleted test stands
        // here and not in the view. boolValue() hands the toggle's state to the handler.
        bindModelAction(m, clock, [used](ClockPlugin& c, ButtonUIObject& b) {
            if (!c.deleted()) used(c, b.boolValue());
        });
        Ref<KXButton> view = KXButton::initWithFrame(r);
        // The control gives up its local button object before it is attached to m, so that m is
        // the model behind it.
        view->deleteLocalButtonUIObject();
        m->addView(view->viewLink());
        // Key is a plain character pointer; the string_view makes this compare the text and not
        // the addresses.
        if (std::string_view(key) == "zeroziduzActiveButton") view->setPreventClickInspect(true);
        content->addSubview(view);
        // The models are listed in the order of the calls below. Outlets promises the seven tempo
        // buttons first, so tap, slower, faster, downbeat, reset, double and half must be made
        // before the four audio-tracking switches.
        o.buttonModels.push_back({key, m});
        return view;
    };
    WeakRef<ClockPluginTapTempoController> weakTap = tap;
    // Turns a method of the tap controller into a button handler. The clock and the button's state
    // are ignored, and a press does nothing once the controller is gone.
    auto tapUsed = [weakTap](void (ClockPluginTapTempoController::*method)()) {
        return [weakTap, method](ClockPlugin&, bool) {
            if (auto t = weakTap.lock()) ((*t).*method)();
        };
    };
    o.tapTempoButton = model("tapTempoButton", "Tap", {4, 90, 60, 24}, false,
                             tapUsed(&ClockPluginTapTempoController::tapTempoButtonUsed));
    o.nudgeTempoSlowerButton = model("nudgeTempoSlowerButton", "-", {68, 90, 30, 24}, false,
                                     tapUsed(&ClockPluginTapTempoController::nudgeSlowerButtonUsed));
    o.nudgeTempoFasterButton = model("nudgeTempoFasterButton", "+", {100, 90, 30, 24}, false,
                                     tapUsed(&ClockPluginTapTempoController::nudgeFasterButtonUsed));
    o.downbeatButton = model("downbeatButton", "Downbeat", {212, 90, 70, 24}, false,
                             [](ClockPlugin& c, bool) { c.downbeatButtonUsed(); });
    o.resetButton =
        model("resetButton", "Reset", {4, 120, 60, 24}, false, [](ClockPlugin& c, bool) { c.resetClock(); });
    // Made before the half-speed button but placed to its right: "/2" covers x 134 to 170, "x2"
    // 172 to 208, and "Downbeat" starts at 212.
    o.doubleSpeedButton = model("doubleSpeedButton", "x2", {172, 90, 36, 24}, false,
                                tapUsed(&ClockPluginTapTempoController::doubleSpeedButtonUsed));
    o.halfSpeedButton = model("halfSpeedButton", "/2", {134, 90, 36, 24}, false,
                              tapUsed(&ClockPluginTapTempoController::halfSpeedButtonUsed));
    // The three rate switches ignore their own new state and pass a fixed rate, so a click that
    // turns one off still asks for its rate. The Zeroziduz switch below does pass its state on.
    o.zeroziduzSlowRateButton = model("zeroziduzSlowRateButton", "Slow", {160, 120, 54, 24}, true,
                                      [](ClockPlugin& c, bool) { c.zeroziduzRateButtonUsed(1); });
    o.zeroziduzNormalRateButton = model("zeroziduzNormalRateButton", "Normal", {214, 120, 60, 24}, true,
                                        [](ClockPlugin& c, bool) { c.zeroziduzRateButtonUsed(2); });
    o.zeroziduzFastRateButton = model("zeroziduzFastRateButton", "Fast", {274, 120, 54, 24}, true,
                                      [](ClockPlugin& c, bool) { c.zeroziduzRateButtonUsed(3); });
    o.zeroziduzActiveButton = model("zeroziduzActiveButton", "Zeroziduz", {68, 120, 90, 24}, true,
                                    [](ClockPlugin& c, bool on) { c.zeroziduzActiveButtonUsed(on); });
    o.presetStrip = LocalPresetUIObjectControl::stripAlongTheTopOf(content, clock->localPresets_);
    // setOutlets() receives a whole new set, so a settings controller made before the panel has to
    // be carried over here, or the clock would go on with a different one.
    o.settings = clock->outlets_.settings ? clock->outlets_.settings : ClockSettingsController::make(clock);
    // The outlets are handed over in one step after all are filled in, so that the engine's
    // threads, which read them under the lock, do not meet a half-built panel.
    clock->setOutlets(std::move(o));
    clock->setContentView(content);
    clock->setDefaultViewSize(frame.size);
    // The default size is also the minimum, because the controls have fixed frames laid out for
    // 330 by 174.
    clock->setMinViewSize(frame.size);
    // The tap controller is returned beside the content view because it is not a view: the
    // content's subviews do not hold it, and the button handlers hold it only weakly.
    return {content, tap};
}
