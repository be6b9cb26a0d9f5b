#include "app/shell/preferences/TogglePrefsController.h"

#include "app/effects/vuo/VuoCompHolder.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/UserDefaults.h"

Ref<TogglePrefsController> TogglePrefsController::make(std::string title, std::string key, Switch running,
                                                       Extra extra) {
    return makeObject<TogglePrefsController>(std::move(title), std::move(key), std::move(running), std::move(extra));
}

Ref<TogglePrefsController> TogglePrefsController::sectionPresets() {
    return make("Disable write mode after writing a preset", "SPDisableAfterWrite2",
                {LocalPresetUIObject::globalDisableAfterWrite, LocalPresetUIObject::setGlobalDisableAfterWrite});
}

Ref<TogglePrefsController> TogglePrefsController::vuo() {
    return make("Run Vuo compositions in a separate process", "VuoInNewProcess",
                {VuoCompHolder::inNewProcess, VuoCompHolder::setInNewProcess}, {"Clear Cache", VuoCache::clearCache});
}

Ref<ui::View> TogglePrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 480, 80));
    auto self = selfRef<TogglePrefsController>();
    toggle = ui::Button::checkboxWithTitle(title_, ui::Action::bind(self, &TogglePrefsController::toggleUsed));
    prefsupport::place(pane, toggle, 10, 0, 440);
    if (extra_.action) {
        extraButton =
            ui::Button::buttonWithTitle(extra_.title, ui::Action::bind(self, &TogglePrefsController::extraUsed));
        prefsupport::place(pane, extraButton, 10, 1, 140);
    }
    return pane;
}

void TogglePrefsController::awakeFromNib() {
    toggle->setState(running_.current() ? ui::ControlState::On : ui::ControlState::Off);
}

void TogglePrefsController::toggleUsed(Object*) {
    const bool on = toggle->state() == ui::ControlState::On;
    running_.set(on);
    UserDefaults::standard().setObject(key_, Value(on));
    UserDefaults::standard().synchronize();
}

void TogglePrefsController::extraUsed(Object*) {
    if (extra_.action) extra_.action();
}
