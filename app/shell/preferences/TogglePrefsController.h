#pragma once
// A section of one check box that stores one boolean and sets its running switch at once:
// "Section Presets" (a preset list's write mode switches itself off after one write) and "Vuo"
// (compositions run in a separate process, with a button that clears the compile cache).

#include <functional>

#include "app/shell/preferences/PrefsPane.h"
#include "platform/ui/Button.h"

class TogglePrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    // The running switch: what the box shows and what a change sets.
    struct Switch {
        std::function<bool()> current;
        std::function<void(bool)> set;
    };
    // A button beside the box (its title and what it does).
    struct Extra {
        std::string title;
        std::function<void()> action;
    };
    static Ref<TogglePrefsController> make(std::string title, std::string key, Switch running, Extra extra = {});
    static Ref<TogglePrefsController> sectionPresets();
    static Ref<TogglePrefsController> vuo();
    void awakeFromNib() override;
    void toggleUsed(Object* sender);
    void extraUsed(Object* sender);

    Ref<ui::Button> toggle, extraButton;

protected:
    TogglePrefsController(std::string title, std::string key, Switch running, Extra extra)
        : title_(std::move(title)), key_(std::move(key)), running_(std::move(running)), extra_(std::move(extra)) {}
    Ref<ui::View> makePane() override;

private:
    std::string title_, key_;
    Switch running_;
    Extra extra_;
};
