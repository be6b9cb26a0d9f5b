#pragma once
// A section of one check box that stores one boolean: "Section Presets" (a preset list's write
// mode switches itself off after one write) and "Vuo" (compositions run in a separate
// process).

#include "app/shell/preferences/PrefsPane.h"
#include "platform/ui/Button.h"

class TogglePrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    static Ref<TogglePrefsController> make(std::string title, std::string key, bool fallback);
    void awakeFromNib() override;
    void toggleUsed(Object* sender);

    Ref<ui::Button> toggle;

protected:
    TogglePrefsController(std::string title, std::string key, bool fallback)
        : title_(std::move(title)), key_(std::move(key)), fallback_(fallback) {}
    Ref<ui::View> makePane() override;

private:
    std::string title_, key_;
    bool fallback_;
};
