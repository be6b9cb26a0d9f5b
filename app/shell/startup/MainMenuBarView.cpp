/*
 * Lays out and draws the menu bar and opens the submenu under a click. Drawing, hit testing and
 * clicks all take their rectangles from titles(), which computes them anew on each call, so they
 * agree on where a title lies. The menu is held weakly; once it is gone there are no titles and
 * only the background is drawn.
 */
#include "app/shell/startup/MainMenuBarView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gfx/Context.h"

namespace {
constexpr double kTitlePadding = 10;
constexpr double kCharWidth = 7.5;  // layout estimate; drawing measures nothing
}  // namespace

Ref<MainMenuBarView> MainMenuBarView::initWithMenu(const gfx::Rect& frame, const Ref<ui::Menu>& menu) {
    return makeObject<MainMenuBarView>(frame, menu);
}

std::vector<MainMenuBarView::Title> MainMenuBarView::titles() const {
    std::vector<Title> out;
    Ref<ui::Menu> menu = menu_.lock();
    if (!menu) return out;
    double x = 4;
    const double h = bounds().size.height;
    for (const Ref<ui::MenuItem>& item : menu->items()) {
        // Skipped items don't advance x, so they leave no gap.
        if (!item->hasSubmenu() || item->isHidden()) continue;
        // A four-letter title is 4 * 7.5 + 20 = 50 wide; as the first it spans 4 to 54.
        const double w = double(item->title().size()) * kCharWidth + 2 * kTitlePadding;
        out.push_back({item->title(), gfx::Rect(x, 0, w, h), item->submenu()});
        x += w;
    }
    return out;
}

Ref<ui::Menu> MainMenuBarView::submenuAtPoint(gfx::Point p) const {
    for (const Title& t : titles())
        if (p.x >= t.rect.origin.x && p.x < t.rect.origin.x + t.rect.size.width && p.y >= 0 &&
            p.y <= t.rect.size.height)
            return t.submenu;
    return nullptr;
}

void MainMenuBarView::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    ctx.setFillColor(ui::Color::white(0.86));
    ctx.fillRect(bounds());
    ctx.setFillColor(ui::Color::white(0.1));
    for (const Title& t : titles()) ctx.drawText(t.title, gfx::Point{t.rect.origin.x + kTitlePadding, 6});
}

void MainMenuBarView::mouseDown(const ui::Event& e) {
    const gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    for (const Title& t : titles()) {
        // The right edge is excluded, so x = 54 belongs to the next title.
        if (p.x < t.rect.origin.x || p.x >= t.rect.origin.x + t.rect.size.width) continue;
        if (t.submenu) t.submenu->popUpMenuPositioningItem(nullptr, gfx::Point{t.rect.origin.x, 0}, this);
        return;
    }
}
