#include "app/shell/preferences/TogglePrefsController.h"

#include "app/shell/preferences/PrefsSupport.h"
#include "platform/foundation/UserDefaults.h"

Ref<TogglePrefsController> TogglePrefsController::make(std::string title, std::string key, bool fallback) {
    return makeObject<TogglePrefsController>(std::move(title), std::move(key), fallback);
}

Ref<ui::View> TogglePrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 480, 80));
    toggle = ui::Button::checkboxWithTitle(
        title_, ui::Action::bind(selfRef<TogglePrefsController>(), &TogglePrefsController::toggleUsed));
    prefsupport::place(pane, toggle, 10, 0, 440);
    return pane;
}

void TogglePrefsController::awakeFromNib() {
    const Value v = UserDefaults::standard().objectForKey(key_);
    toggle->setState((v.isNull() ? fallback_ : v.toBool()) ? ui::ControlState::On : ui::ControlState::Off);
}

void TogglePrefsController::toggleUsed(Object*) {
    UserDefaults::standard().setObject(key_, Value(toggle->state() == ui::ControlState::On));
    UserDefaults::standard().synchronize();
}
