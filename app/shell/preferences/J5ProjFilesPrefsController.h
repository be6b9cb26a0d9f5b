#pragma once
// The "Project Files" section: one check box deciding whether opening a project triggers its
// first workspace preset ("triggerPresetOnOpen", an integer: 1 or absent triggers).

#include "app/shell/preferences/PrefsPane.h"
#include "platform/ui/Button.h"

class J5ProjFilesPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kTriggerPresetOnOpenKey = "triggerPresetOnOpen";
    static Ref<J5ProjFilesPrefsController> make();
    // Shows the setting; an absent one shows 1 and stores it.
    void awakeFromNib() override;
    void buttonUsed(Object* sender);

    Ref<ui::Button> triggerPresetOnProjectOpen;

protected:
    J5ProjFilesPrefsController() = default;
    Ref<ui::View> makePane() override;
};
