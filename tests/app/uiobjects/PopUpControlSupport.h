#pragma once
// The menu a pop-up model's control pops up, read and picked from as a user does.

#include <functional>
#include <string>
#include <vector>

#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/ui/Menu.h"

namespace popupcontrol {
// The entries, depth-first as the control counts them (submenus are opened, not counted).
inline std::vector<Ref<ui::MenuItem>> entries(const PopUpButtonUIObjectControl& control) {
    std::vector<Ref<ui::MenuItem>> found;
    Ref<PopUpButtonUIObject> model = control.popUp();
    Ref<ui::Menu> menu = model ? model->createNSMenuForUserInteraction() : nullptr;
    std::function<void(const ui::Menu&)> walk = [&](const ui::Menu& level) {
        for (const Ref<ui::MenuItem>& item : level.items())
            if (item->submenu())
                walk(*item->submenu());
            else
                found.push_back(item);
    };
    if (menu) walk(*menu);
    return found;
}

inline std::vector<std::string> titles(const PopUpButtonUIObjectControl& control) {
    std::vector<std::string> all;
    for (const Ref<ui::MenuItem>& item : entries(control)) all.push_back(item->title());
    return all;
}

// Picks the first entry of that title; false when there is none.
inline bool pick(PopUpButtonUIObjectControl& control, const std::string& title) {
    const std::vector<Ref<ui::MenuItem>> all = entries(control);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->title() == title) {
            control.noteActivated(int(i));
            return true;
        }
    return false;
}

// The title of the model's chosen entry, as the control shows it.
inline std::string shown(const PopUpButtonUIObjectControl& control) {
    Ref<PopUpButtonUIObject> model = control.popUp();
    return model ? model->titleOfSelectedItem() : std::string();
}
}  // namespace popupcontrol
