/*
 * Finds the supplier that formats a view by walking up its ancestors, and spreads the news of a
 * changed supplier down through the subtree. Both exist for ordinary and light views, and the two
 * meet at the sprite view: the upward walk crosses from the light tree to its container, the
 * downward one from the host to its light views. The last functions test visibility and convert
 * points to window and display coordinates.
 */
#include "app/foundation/ground/FormatSupplier.h"

#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSpriteView.h"
#include "platform/uitoolbox/KXView.h"

namespace views {
namespace {
// A cast across to an unrelated base, so it has to be dynamic; nullptr means the view is no
// supplier. The const is removed because the supplier's queries are not const.
template <class V>
FormatSupplier* asSupplier(const V* view) {
    return dynamic_cast<FormatSupplier*>(const_cast<V*>(view));
}

// Steps up a tree: a supplier that is not window-level ends the walk; the nearest
// window-level one is remembered as the fallback.
bool takeSupplier(FormatSupplier* supplier, FormatSupplier*& result, FormatSupplier*& fallback) {
    if (!supplier) return false;
    if (!supplier->isWindowFormatSupplier()) {
        result = supplier;
        return true;
    }
    if (!fallback) fallback = supplier;
    return false;
}

void tellHostedViews(const KXSpriteHost& host) {
    for (const Ref<KXView>& hosted : host.kxSubviews()) formatSupplierMayHaveChanged(hosted.get());
}
}  // namespace

FormatSupplier* nearestFormatSupplier(const ui::View* view) {
    FormatSupplier *result = nullptr, *fallback = nullptr;
    for (const ui::View* v = view; v; v = v->superview())
        if (takeSupplier(asSupplier(v), result, fallback)) return result;
    return fallback;
}

FormatSupplier* nearestFormatSupplier(const KXView* view) {
    if (!view) return nullptr;
    FormatSupplier *result = nullptr, *fallback = nullptr;
    Ref<KXView> top;
    for (Ref<KXView> v = const_cast<KXView*>(view)->selfRef<KXView>(); v; v = v->superview()) {
        if (takeSupplier(asSupplier(v.get()), result, fallback)) return result;
        top = v;
    }
    // With a container its answer is final, even nullptr; the light tree's fallback counts only
    // when there is no container.
    if (Ref<KXSpriteView> container = top ? top->containerView() : nullptr)
        return nearestFormatSupplier(container.get());
    return fallback;
}

void formatSupplierMayHaveChanged(KXView* view) {
    if (!view) return;
    if (auto* consumer = dynamic_cast<FormatSupplierConsumer*>(view))
        consumer->formatSupplierMayHaveChanged();
    else
        passFormatSupplierChange(view);
}

void passFormatSupplierChange(KXView* view) {
    if (view) tellHostedViews(*view);
}

void formatSupplierMayHaveChanged(ui::View* view) {
    if (!view) return;
    if (auto* consumer = dynamic_cast<FormatSupplierConsumer*>(view))
        consumer->formatSupplierMayHaveChanged();
    else
        passFormatSupplierChange(view);
}

void passFormatSupplierChange(ui::View* view) {
    if (!view) return;
    // A copy: a consumer may rearrange its subviews while it hears the news.
    const std::vector<Ref<ui::View>> subviews = view->subviews();
    for (const Ref<ui::View>& subview : subviews) formatSupplierMayHaveChanged(subview.get());
    if (auto* host = dynamic_cast<const KXSpriteHost*>(view)) tellHostedViews(*host);
}

bool hasVisibleView(const ui::View* view) {
    if (!view || !view->window()) return false;
    const gfx::Rect visible = view->visibleRect();
    return visible.width() > 0 && visible.height() > 0;
}

// Adds up the offsets of the frames on the way to the top; the topmost view's own origin is added
// only when view itself has no superview. A null view leaves the point as it is.
gfx::Point winCoordsOfLocalPoint(const ui::View* view, gfx::Point point) {
    double x = point.x, y = point.y;
    gfx::Rect frame = view ? view->frame() : gfx::Rect();
    const ui::View* super = view ? view->superview() : nullptr;
    while (true) {
        const gfx::Rect bounds = super ? super->bounds() : gfx::Rect();
        const double ox = frame.x() - bounds.x();
        double oy = frame.y() - bounds.y();
        // Turns a top-down offset into a bottom-up one: a frame at y 10, height 20, in a flipped
        // superview 100 high (bounds origin 0) gives 100 - (10 + 20) = 70.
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
