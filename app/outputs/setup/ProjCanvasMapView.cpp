/*
 * Draws a small-scale picture of the display layout into the view's bounds. A pass paints the
 * background white, then asks the two weakly held controllers in turn; one that is gone is
 * skipped, and with both alive the advanced map lands on top of the full-screen one. Each map
 * copies its lists, unites their frames and gets a single fitting transform from KXSizingTool, so
 * its boxes share one scale and offset.
 */
#include "app/outputs/setup/ProjCanvasMapView.h"

#include <cmath>
#include <cstdio>

#include "app/foundation/additions/PlatformAdditions.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/gfx/Context.h"

namespace {
// Without a transform the result is an empty rectangle, so callers need no test of their own.
// Truncation drops the fraction of position and size separately: x 10.7 with width 5.6 becomes 10
// and 5, which moves the right edge from 16.3 to 15.
gfx::Rect mapped(const std::optional<gfx::AffineTransform>& v, const gfx::Rect& r, bool truncate) {
    if (!v) return gfx::Rect();
    const gfx::Rect m = transforms::transformRect(*v, r);
    if (!truncate) return m;
    return gfx::Rect(std::trunc(m.x()), std::trunc(m.y()), std::trunc(m.width()), std::trunc(m.height()));
}
}  // namespace

Ref<ProjCanvasMapView> ProjCanvasMapView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<ProjCanvasMapView>(frame);
}

void ProjCanvasMapView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    ctx.setFillColor(ui::Color(1, 1, 1, 1));
    // An empty dirty rectangle stands for the whole view.
    ctx.fillRect(dirty.isEmpty() ? bounds() : dirty);
    if (auto tab = fullscreenController_.lock()) drawFullscreenMap(*tab, ctx);
    if (auto tab = advancedController_.lock()) drawAdvancedMap(*tab, ctx);
}

void ProjCanvasMapView::drawFullscreenMap(const ProjCanvasFullscreenController& tab, gfx::Context& ctx) {
    // One copy serves the union and both drawing loops, so they agree on the displays even if the
    // list changes meanwhile.
    const auto displays = tab.displayArray()->lockCreateArrayCopy();
    gfx::Rect all;
    for (const auto& d : displays) all = all.unionWith(d->displayFrame());
    const gfx::Rect fit = tab.fittedCanvasRect();
    // The fitted canvas joins the union because it may reach beyond the displays; its outline
    // would otherwise fall outside the view.
    const auto v = KXSizingTool::transformThatFitsRect(fit.unionWith(all), bounds(), KXSizingMode_Fit);
    ctx.setFont(ui::Font::systemFont(12));
    ctx.setLineWidth(1);
    for (const auto& d : displays) {
        const gfx::Rect r = mapped(v, d->displayFrame(), true);
        ctx.setFillColor(ui::Color(1, 1, 1, 1));
        ctx.fillRect(r);
        ctx.setStrokeColor(ui::Color(0, 0, 0, 1));
        ctx.strokeRect(r);
        ctx.setFillColor(ui::Color(0, 0, 0, 1));
        ctx.drawText(std::to_string(d->screenNumber()), {r.x() + 0.5 * r.width(), r.y() + 0.5 * r.height()});
        // The strip is the last 8 units of the box's height: a box at y 20 with height 60 gets it
        // from 72 to 80.
        if (d->screenNumber() == 0) ctx.strokeRect(gfx::Rect(r.x(), r.y() + r.height() - 8, r.width(), 8));
    }
    // Windows come after the last display, since a later display's white fill would cover them. At
    // half opacity the numbers stay readable.
    ctx.setFillColor(ui::Color(1, 0, 0, 0.5));
    for (const auto& d : displays)
        d->windowArray()->lockForEach(
            [&](const Ref<CanvasWindowPtr>& w) { ctx.fillRect(mapped(v, w->displayFrame(), true)); });
    ctx.setStrokeColor(ui::Color(0, 0, 1, 1));
    ctx.strokeRect(mapped(v, fit, true));
}

void ProjCanvasMapView::drawAdvancedMap(const ProjCanvasAdvancedController& tab, gfx::Context& ctx) {
    const auto displays = tab.displayArray()->lockCreateArrayCopy();
    const auto windows = tab.windArray()->lockCreateArrayCopy();
    gfx::Rect total;
    for (const auto& d : displays) total = total.unionWith(d->displayFrame());
    for (const auto& w : windows) total = total.unionWith(w->displayFrame());
    const auto v = KXSizingTool::transformThatFitsRect(total, bounds(), KXSizingMode_Fit);
    ctx.setFont(ui::Font::systemFont(9));
    ctx.setLineWidth(1);
    // Converting a NaN or an out-of-range double to int is undefined, so such values print as 0:
    // 3e9 gives 0, while 1919.6 gives 1919.
    auto i = [](double x) { return std::isfinite(x) && std::abs(x) < 2e9 ? int(x) : 0; };
    for (const auto& d : displays) {
        const gfx::Rect df = d->displayFrame();
        const gfx::Rect r = mapped(v, df, false);
        ctx.setStrokeColor(ui::Color(0, 0, 0, 1));
        ctx.strokeRect(r);
        ctx.setFillColor(ui::Color(0, 0, 0, 1));
        char text[64];
        std::snprintf(text, sizeof text, "(%d,%d)", i(df.x()), i(df.y()));
        ctx.drawText(text, {r.x() + 3, r.y() + 3});
        std::snprintf(text, sizeof text, "%d x %d", i(df.width()), i(df.height()));
        const gfx::Size s = ctx.measureText(text);
        // Half the measured text size centres the label, then 3 units shift it: a box at x 0, 100
        // wide, with 40 wide text starts it at 33.
        ctx.drawText(text, {r.x() + r.width() / 2 - s.width / 2 + 3, r.y() + r.height() / 2 - s.height / 2 + 3});
    }
    ctx.setStrokeColor(ui::Color(1, 0, 0, 1));
    for (const auto& w : windows) ctx.strokeRect(mapped(v, w->displayFrame(), false));
}
