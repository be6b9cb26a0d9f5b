/*
 * Finds the view that supplies formats to another view by walking up its superviews, sends word of
 * a changed supplier down the view tree, and converts view points to window and display
 * coordinates. The two change functions call each other down the tree; the walk stops at a
 * consumer, which has to call passFormatSupplierChange itself if its subviews are to hear.
 */
#include "app/foundation/windows/FormatSupplier.h"

#include "platform/ui/Window.h"

namespace views {
namespace {
FormatSupplier* asSupplier(const ui::View* view) {
    return dynamic_cast<FormatSupplier*>(const_cast<ui::View*>(view));
}
}  // namespace

FormatSupplier* nearestFormatSupplier(const ui::View* view) {
    FormatSupplier* fallback = nullptr;
    for (const ui::View* v = view; v; v = v->superview()) {
        FormatSupplier* supplier = asSupplier(v);
        if (!supplier) continue;
        if (!supplier->isWindowFormatSupplier()) return supplier;
        // The nearest window-level supplier is kept as a fallback and loses to an ordinary one
        // found further up.
        if (!fallback) fallback = supplier;
    }
    return fallback;
}

void formatSupplierMayHaveChanged(ui::View* view) {
    if (!view) return;
    if (auto* consumer = dynamic_cast<FormatSupplierConsumer*>(view)) consumer->formatSupplierMayHaveChanged();
    else passFormatSupplierChange(view);
}

void passFormatSupplierChange(ui::View* view) {
    if (!view) return;
    // A copy: a consumer may rearrange its subviews while it hears the news.
    const std::vector<Ref<ui::View>> subviews = view->subviews();
    for (const Ref<ui::View>& subview : subviews) formatSupplierMayHaveChanged(subview.get());
}

bool hasVisibleView(const ui::View* view) {
    if (!view || !view->window()) return false;
    const gfx::Rect visible = view->visibleRect();
    return visible.width() > 0 && visible.height() > 0;
}

gfx::Point winCoordsOfLocalPoint(const ui::View* view, gfx::Point point) {
    double x = point.x, y = point.y;
    gfx::Rect frame = view ? view->frame() : gfx::Rect();
    const ui::View* super = view ? view->superview() : nullptr;
    while (true) {
        const gfx::Rect bounds = super ? super->bounds() : gfx::Rect();
        const double ox = frame.x() - bounds.x();
        double oy = frame.y() - bounds.y();
        // For a frame (10, 20, 50, 30) in a flipped superview 200 high with bounds at zero, oy is
        // 200 - (20 + 30) = 150, so point (5, 5) lands at (15, 155).
        if (super && super->isFlipped()) oy = super->frame().height() - (oy + frame.height());
        x += ox;
        y += oy;
        if (!super) break;
        frame = super->frame();
        super = super->superview();
        if (!super) break;
    }
    return {x, y};
}

gfx::Point displayCoordsOfLocalPoint(const ui::View* view, gfx::Point point) {
    gfx::Point p = winCoordsOfLocalPoint(view, point);
    if (view && view->window()) {
        const gfx::Rect frame = view->window()->frame();
        p.x += frame.x();
        p.y += frame.y();
    }
    return p;
}
}  // namespace views
