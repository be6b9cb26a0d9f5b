#pragma once
// The main menu as a bar along the top of the main window: one title per submenu of the main
// menu, left to right; a click on a title pops its submenu up under it. The bar reads the main
// menu each time it draws, so items added later (the lock-screen item) show at once.

#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {
class Menu;
}

class MainMenuBarView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static constexpr double kHeight = 22;
    static Ref<MainMenuBarView> initWithMenu(const gfx::Rect& frame, const Ref<ui::Menu>& menu);

    struct Title {
        std::string title;
        gfx::Rect rect;  // in the bar's coordinates
        Ref<ui::Menu> submenu;
    };
    std::vector<Title> titles() const;
    // The submenu whose title covers the point, nullptr between titles.
    Ref<ui::Menu> submenuAtPoint(gfx::Point p) const;

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void mouseDown(const ui::Event& e) override;

protected:
    MainMenuBarView(const gfx::Rect& frame, const Ref<ui::Menu>& menu) : ui::View(frame), menu_(menu) {}

private:
    WeakRef<ui::Menu> menu_;
};
