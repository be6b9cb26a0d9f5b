/*
 * Computes window frames that stay in a screen's visible area and, where possible, off a list of
 * rectangles. Free space is found by trying the rectangles spanned by the edges of the area and
 * its obstacles; freeArea picks the best of them, and clampedFrame the one that moves a window
 * least. moveClear applies clampedFrame to a real window. y grows upwards, so room for a title bar
 * is added to the top of a frame before placing and taken off afterwards.
 */
#include "platform/ui/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui::placement {
namespace {
// Every rectangle of `visible` between the edges of `visible` and of the rectangles to keep
// clear that overlaps none of them (a handful of windows: a few thousand candidates).
void forEachFreeRect(const gfx::Rect& visible, const std::vector<gfx::Rect>& keepClear,
                     const std::function<void(const gfx::Rect&)>& fn) {
    // With visible (0, 0, 100, 100) and a block (0, 0, 40, 100), xs becomes 0, 40, 100 and ys 0,
    // 100. The spans 0 to 40 and 0 to 100 hit the block, so fn gets only (40, 0, 60, 100).
    std::vector<gfx::Rect> blocks;
    std::vector<double> xs{visible.minX(), visible.maxX()}, ys{visible.minY(), visible.maxY()};
    for (const gfx::Rect& r : keepClear) {
        // Clipped so that no edge lies outside visible, which keeps each candidate inside it.
        const gfx::Rect on = r.intersection(visible);
        if (on.isEmpty()) continue;
        blocks.push_back(on);
        xs.insert(xs.end(), {on.minX(), on.maxX()});
        ys.insert(ys.end(), {on.minY(), on.maxY()});
    }
    for (auto* edges : {&xs, &ys}) {
        std::sort(edges->begin(), edges->end());
        // Duplicate edges would produce candidates of zero width or height.
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    for (size_t x0 = 0; x0 < xs.size(); ++x0)
        for (size_t x1 = x0 + 1; x1 < xs.size(); ++x1)
            for (size_t y0 = 0; y0 < ys.size(); ++y0)
                for (size_t y1 = y0 + 1; y1 < ys.size(); ++y1) {
                    const gfx::Rect r(xs[x0], ys[y0], xs[x1] - xs[x0], ys[y1] - ys[y0]);
                    if (std::none_of(blocks.begin(), blocks.end(), [&](const gfx::Rect& b) { return b.intersects(r); }))
                        fn(r);
                }
}

bool holds(const gfx::Rect& r, gfx::Size s) { return r.width() >= s.width && r.height() >= s.height; }

// `outer` moved into `area` (its size already at most the area's).
gfx::Rect movedInto(const gfx::Rect& outer, const gfx::Rect& area) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; an oversized rectangle ends at the area's minimum edge.
    return gfx::Rect(std::clamp(outer.x(), area.minX(), std::max(area.minX(), area.maxX() - outer.width())),
                     std::clamp(outer.y(), area.minY(), std::max(area.minY(), area.maxY() - outer.height())),
                     outer.width(), outer.height());
}
}  // namespace

gfx::Rect visibleFrameAround(const gfx::Rect& frame) {
    if (!Application::exists()) return gfx::Rect();
    gfx::Rect visible;
    // The first screen with a visible frame serves as the fallback; a screen that contains the
    // frame's centre replaces it.
    for (const Ref<Screen>& s : Screen::screens())
        if (visible.isEmpty() || s->frame().containsPoint({frame.midX(), frame.midY()})) visible = s->visibleFrame();
    return visible;
}

gfx::Rect withTitleBar(const gfx::Rect& frame) {
    return gfx::Rect(frame.x(), frame.y(), frame.width(), frame.height() + kTitleBarRoom);
}

gfx::Rect freeArea(const gfx::Rect& visible, const std::vector<gfx::Rect>& keepClear, gfx::Size wanted) {
    gfx::Rect best;
    bool bestHolds = false;
    forEachFreeRect(visible, keepClear, [&](const gfx::Rect& r) {
        const bool h = holds(r, wanted);
        // A rectangle that holds the wanted size beats one that doesn't, and area decides between
        // equals. For 50 by 50, a 60 by 60 space wins over 200 by 40 despite its smaller area.
        // Ties keep the earlier one, and with no free space the result stays empty.
        if (h != bestHolds ? h : r.width() * r.height() > best.width() * best.height()) {
            best = r;
            bestHolds = h;
        }
    });
    return best;
}

gfx::Rect clampedFrame(const gfx::Rect& frame, const gfx::Rect& visible, const std::vector<gfx::Rect>& keepClear) {
    if (visible.isEmpty()) return frame;
    const gfx::Rect outer = withTitleBar(frame);
    const gfx::Size size{std::min(outer.width(), visible.width()), std::min(outer.height(), visible.height())};
    const gfx::Rect sized(outer.origin, size);
    // Used when no free rectangle is large enough: the window is then only kept on screen and may
    // overlap keepClear.
    gfx::Rect best = movedInto(sized, visible);
    double nearest = std::numeric_limits<double>::infinity();
    forEachFreeRect(visible, keepClear, [&](const gfx::Rect& r) {
        if (!holds(r, size)) return;
        const gfx::Rect moved = movedInto(sized, r);
        const double d = std::hypot(moved.x() - sized.x(), moved.y() - sized.y());
        if (d < nearest) {
            nearest = d;
            best = moved;
        }
    });
    return gfx::Rect(best.x(), best.y(), best.width(), best.height() - kTitleBarRoom);
}

// Holds the top edge and grows downwards. With visible.minY() 0, ceiling 800, wanted height 500
// and minHeight 200, a top at 300 gives height 300 down to 0; a top at 100 is raised to 200 to
// leave the minimum. The width is not reduced: if too wide, the frame starts at the left edge.
gfx::Rect grownFrame(const gfx::Rect& frame, gfx::Size wanted, const gfx::Rect& visible, double minHeight) {
    const double ceiling = visible.maxY() - kTitleBarRoom;
    const double height = std::clamp(wanted.height, 0.0, std::max(0.0, ceiling - visible.minY()));
    const double least = std::min(height, minHeight);
    const double top = std::max(std::min(frame.maxY(), ceiling), visible.minY() + least);
    const double h = std::min(height, top - visible.minY());
    const double x = std::clamp(frame.x(), visible.minX(), std::max(visible.minX(), visible.maxX() - wanted.width));
    return gfx::Rect(x, top - h, wanted.width, h);
}
void moveClear(Window& window, const std::vector<gfx::Rect>& keepClear) {
    const gfx::Rect f = window.frame(), visible = visibleFrameAround(f);
    if (visible.isEmpty()) return;
    // The frame is set only if it changed, sparing a window already clear a needless layout and
    // redraw.
    if (const gfx::Rect placed = clampedFrame(f, visible, keepClear); placed != f) window.setFrame(placed, true);
}

}  // namespace ui::placement
