/*
 * Draws a small picture of a rectangle on its canvas and decides when that picture is out of date.
 * Each view made by initWithFrame joins a process-wide list of weak references, which the render
 * pass walks on the main thread. The pass compares the element's change counter with the one noted
 * at the last draw and invalidates only the views that differ. One mutex guards the list.
 */
#include "app/elements/rectangle/RectangleUI.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Dispatch.h"

namespace {
// Allocated once and not destroyed, like the list below, so both stay usable by views that go away
// during process exit.
std::mutex& listLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::vector<WeakRef<RectangleUI>>& previews() {
    static auto* list = new std::vector<WeakRef<RectangleUI>>;
    return *list;
}
}  // namespace

Ref<RectangleUI> RectangleUI::initWithFrame(const gfx::Rect& frame, const Ref<RectangleElement>& element) {
    Ref<RectangleUI> view = makeObject<RectangleUI>(frame);
    view->element_ = element;
    std::lock_guard lock(listLock());
    previews().push_back(view);
    return view;
}

void RectangleUI::prepareToBeDeleted() {
    {
        std::lock_guard lock(listLock());
        auto& list = previews();
        // Expired entries are pruned along with this view's own, so the list does not keep
        // references to views that are already gone.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const WeakRef<RectangleUI>& w) {
                                      Ref<RectangleUI> v = w.lock();
                                      return !v || v.get() == this;
                                  }),
                   list.end());
    }
    ui::View::prepareToBeDeleted();
}

RectangleUI::Geometry RectangleUI::geometryFor(const gfx::Rect& bounds, gfx::Size canvas, const gfx::Rect& pixels) {
    Geometry g;
    // Written as !(x > 0) so that NaN is refused as well as zero and negative sizes; the scales
    // below divide by these values.
    if (!(canvas.width > 0) || !(canvas.height > 0) || !std::isfinite(canvas.width) || !std::isfinite(canvas.height))
        return g;
    const gfx::Rect fitted =
        KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, canvas.width, canvas.height), bounds, KXSizingMode_Fit);
    if (fitted.isEmpty()) return g;
    // A 200 x 100 canvas fitted to 100 x 50 gives a scale of 0.5, so a pixel rectangle at (20, 10)
    // of 60 x 40 lands 10 and 5 from the fitted origin, sized 30 x 20.
    const double sx = fitted.width() / canvas.width, sy = fitted.height() / canvas.height;
    g.canvas = fitted;
    g.rect = gfx::Rect(fitted.x() + pixels.x() * sx, fitted.y() + pixels.y() * sy, pixels.width() * sx,
                       pixels.height() * sy);
    return g;
}

bool RectangleUI::needsRender() const {
    Ref<RectangleElement> e = rectElement();
    return e && e->changeCount() != drawn_.load();
}

void RectangleUI::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    Ref<RectangleElement> e = rectElement();
    if (!e) return;
    // Noted before the size and rectangle are read: a change that arrives while drawing leaves the
    // counters unequal and brings another redraw. Noting it afterwards could lose that change.
    drawn_.store(e->changeCount());
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    const ui::Color bg = (supplier ? supplier->bgColor() : std::nullopt).value_or(ui::Color{0.2, 0.2, 0.2, 1});
    std::optional<TableAttribs> table = supplier ? supplier->tableAttribs() : std::nullopt;
    const ui::Color frame = (table ? table->frame : std::nullopt).value_or(ui::Color{0.6, 0.6, 0.6, 1});
    ctx.saveGState();
    ctx.setShouldAntialias(false);
    ctx.setFillColor(bg);
    ctx.fillRect(bounds());
    // y grows upward in the geometry; a flipped context is turned over.
    if (isFlipped()) {
        // Maps y to height - y: in a view 100 high, 10 becomes 90.
        ctx.translate(0, bounds().height());
        ctx.scale(1, -1);
    }
    const Geometry g = geometryFor(bounds(), e->size(), e->rectInPixels());
    if (!g.canvas.isEmpty()) {
        ctx.setFillColor(frame);
        ctx.fillRect(g.canvas);
        ctx.setFillColor(bg);
        ctx.fillRect(g.rect);
        ctx.setStrokeColor(frame);
        ctx.setLineWidth(1);
        // The half-unit inset puts the one-unit line on whole units: a canvas from 10 to 90 is
        // stroked along 10.5 and 89.5, covering 10 to 11 and 89 to 90.
        const gfx::Rect edge(std::round(g.canvas.x()) + 0.5, std::round(g.canvas.y()) + 0.5,
                             std::round(g.canvas.width()) - 1, std::round(g.canvas.height()) - 1);
        ctx.strokeRect(edge);
    }
    ctx.restoreGState();
}

void RectangleUI::_renderAllRectangleUIs() {
    // The previews are looked at on the main thread, so none is ever released on this one.
    static std::atomic<bool> pending{false};
    {
        std::lock_guard lock(listLock());
        if (previews().empty()) return;
    }
    // At most one pass waits in the main queue, however often the render loop calls.
    if (pending.exchange(true)) return;
    dispatch::async(dispatch::main(), [] {
        // Cleared before the counters are compared, so a call made during this pass can queue the
        // next one.
        pending.store(false);
        std::vector<Ref<RectangleUI>> live;
        {
            // Strong references are collected under the lock and used after it is released, so the
            // list is not locked while views are invalidated.
            std::lock_guard lock(listLock());
            for (const WeakRef<RectangleUI>& w : previews())
                if (Ref<RectangleUI> v = w.lock()) live.push_back(std::move(v));
        }
        for (const Ref<RectangleUI>& v : live)
            if (v->needsRender()) v->setNeedsDisplay(true);
    });
}
