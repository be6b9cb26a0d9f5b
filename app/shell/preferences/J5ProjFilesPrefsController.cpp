/*
 * Builds a pane with one check box and keeps it in step with one stored integer: awakeFromNib
 * reads the setting into the box, and buttonUsed writes the box back. The pane has to be made
 * first, because awakeFromNib uses the check box without testing for it.
 */
#include "app/shell/preferences/J5ProjFilesPrefsController.h"

#include "app/shell/preferences/PrefsSupport.h"
#include "platform/foundation/UserDefaults.h"

Ref<J5ProjFilesPrefsController> J5ProjFilesPrefsController::make() { return makeObject<J5ProjFilesPrefsController>(); }

Ref<ui::View> J5ProjFilesPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 480, 80));
    triggerPresetOnProjectOpen = ui::Button::checkboxWithTitle(
        "Trigger the first preset when a project opens",
        ui::Action::bind(selfRef<J5ProjFilesPrefsController>(), &J5ProjFilesPrefsController::buttonUsed));
    prefsupport::place(pane, triggerPresetOnProjectOpen, 10, 0, 440);
    return pane;
}

void J5ProjFilesPrefsController::awakeFromNib() {
    UserDefaults& d = UserDefaults::standard();
    // Writing the default before the read below makes a first launch show the box ticked; a stored
    // 0 is left alone.
    if (d.objectForKey(kTriggerPresetOnOpenKey).isNull()) {
        d.setObject(kTriggerPresetOnOpenKey, Value(1));
        d.synchronize();
    }
    // Any integer other than 1 shows as off.
    triggerPresetOnProjectOpen->setState(d.integerForKey(kTriggerPresetOnOpenKey) == 1 ? ui::ControlState::On
                                                                                       : ui::ControlState::Off);
}

void J5ProjFilesPrefsController::buttonUsed(Object* sender) {
    UserDefaults& d = UserDefaults::standard();
    if (sender == triggerPresetOnProjectOpen.get())
        d.setObject(kTriggerPresetOnOpenKey,
                    Value(triggerPresetOnProjectOpen->state() == ui::ControlState::On ? 1 : 0));
    d.synchronize();
}
