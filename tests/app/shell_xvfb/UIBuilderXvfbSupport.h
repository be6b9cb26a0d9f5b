#pragma once
// Helpers of the UI builder xvfb tests: picking from a pop-up control's menu, an effect of a
// layer's chain and its builder view, and the stacked layout of a builder's element views.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace builderxvfb {
// Clicks a pop-up control and takes the menu entry whose title starts with `entry`, under the
// top-level `group` when one is given.
inline void choose(ui::Window& window, PopUpButtonUIObjectControl& control, const std::string& group,
                   const std::string& entry) {
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> top = group.empty() ? nullptr : menu.itemWithTitle(group);
        const std::vector<Ref<ui::MenuItem>> items =
            group.empty() ? menu.items()
                          : (top && top->submenu() ? top->submenu()->items() : std::vector<Ref<ui::MenuItem>>{});
        for (const Ref<ui::MenuItem>& item : items)
            if (item->title().rfind(entry, 0) == 0) return item;
        return nullptr;
    });
    shellxvfb::click(window, control, {control.bounds().width() / 3, control.bounds().height() / 2});
    ui::Menu::setTestHandler(nullptr);
}

// Opens a pop-up control's menu and takes the first entry of that title at any depth.
inline void chooseAnywhere(ui::Window& window, PopUpButtonUIObjectControl& control, const std::string& title) {
    std::function<Ref<ui::MenuItem>(ui::Menu&)> find = [&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const Ref<ui::MenuItem>& item : menu.items()) {
            if (item->title() == title) return item;
            if (item->submenu())
                if (Ref<ui::MenuItem> found = find(*item->submenu())) return found;
        }
        return nullptr;
    };
    ui::Menu::setTestHandler(find);
    shellxvfb::click(window, control, {control.bounds().width() / 3, control.bounds().height() / 2});
    ui::Menu::setTestHandler(nullptr);
}

// The effect's builder view once its view shows one.
inline Ref<UIBuilderView> builderViewOf(const Ref<VidFXObject>& effect) {
    Ref<UIBuilderView> view;
    ui::Application::sharedApplication()->runUntil(
        [&] {
            auto fxView = effect ? std::dynamic_pointer_cast<VidFXObjectView>(effect->objectView()) : nullptr;
            view = fxView ? fxView->parameterView() : nullptr;
            return view && !view->keys().empty();
        },
        20);
    return view;
}

inline Ref<VidFXObject> effectAt(const Ref<Layer>& layer, long index) {
    return std::dynamic_pointer_cast<VidFXObject>(
        layer->fxController()->chain()->itemArray()->lockObjectAtIndex(index));
}

// Every input of the builder has its view, stacked top down at the view's width less the
// builder's side pads.
inline void expectEveryInputStacked(const UIBuilderView& view) {
    const Ref<UIBuilder> builder = view.panel();
    ASSERT_TRUE(builder);
    EXPECT_EQ(view.keys(), builder->keys());
    double above = view.bounds().height() + 1;
    for (const std::string& key : view.keys()) {
        const Ref<ui::View> element = view.controlForKey(key);
        ASSERT_TRUE(element) << key;
        EXPECT_EQ(element->frame().width(), view.bounds().width() - builder->lPad() - builder->rPad()) << key;
        EXPECT_EQ(element->frame().x(), builder->lPad()) << key;
        EXPECT_LT(element->frame().maxY(), above) << key << " below the one before";
        above = element->frame().minY();
    }
}
}  // namespace builderxvfb
