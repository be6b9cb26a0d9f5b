/*
 * Turns outline clicks, corner presses, rubber-band steps and box scaling into changes of which
 * quad vertices are inspected and where they lie. No state is kept between calls: the selection is
 * read from and written to the vertices themselves. A rubber-band gesture therefore has to bring
 * the vertex array taken at its press, unchanged, to every bandStep call.
 */
#include "app/outputs/editors/QuadSelection.h"

#include <algorithm>

#include "app/outputs/editors/QuadEditGeometry.h"
#include "platform/ui/View.h"

namespace quadedit {
void clickQuadOutline(const Ref<CompositeeQuad>& quad, bool shift) {
    if (!quad) return;
    if (!shift)
        quad->inspectAllVertices();
    else if (quad->inspectedVerticesCount() == 4)
        quad->uninspectAllVertices();
    else
        quad->inspectAllVerticesToo();
}

bool pressCorner(const Ref<CompositeeQuadVertex>& v, bool shift) {
    if (!v) return false;
    if (shift && v->inspected()) {
        CompositeeQuadVertex::uninspectThisObject(v);
        return true;
    }
    if (shift)
        CompositeeQuadVertex::inspectThisObjectToo(v);
    else if (!v->inspected())
        CompositeeQuadVertex::inspectThisObject(v);
    return false;
}

bool holds(const Ref<VertexArray>& array, const Ref<CompositeeQuadVertex>& v) {
    bool found = false;
    array->readLocked([&] { found = array->containsIdenticalPtr(v); });
    return found;
}

bool bandStep(const Ref<CompositeeQuadVertex>& v, bool inBand, bool shift, const Ref<VertexArray>& pressTime) {
    if (!v) return false;
    const bool was = holds(pressTime, v);
    // Measured against the press, not the last step, so repeated steps do not flip a corner. With
    // Shift and a corner selected at the press, entering the band gives want = false; leaving it
    // gives want = was = true and the corner is selected again.
    const bool want = inBand ? !(shift && was) : was;
    if (want == v->inspected()) return false;
    if (want)
        CompositeeQuadVertex::inspectThisObjectToo(v);
    else
        CompositeeQuadVertex::uninspectThisObject(v);
    return true;
}

void scaleVertices(const Ref<VertexArray>& vertices, const gfx::Rect& from, const gfx::Rect& to) {
    std::vector<Ref<CompositeeQuad>> quads;
    for (const auto& v : vertices->lockCreateArrayCopy()) {
        if (auto q = std::dynamic_pointer_cast<CompositeeQuad>(v->compositeeQuad());
            q && std::find(quads.begin(), quads.end(), q) == quads.end())
            quads.push_back(q);
        // Maps the present point, so from must be the box the vertices fill now. From 0..100 onto
        // 0..200, x = 50 becomes 100; a second call with the same boxes would make it 200.
        v->setPoint(mapBetweenBoxes(from, to, v->point()), false);
    }
    // Runs after the loop so that a delegate finds all the given corners moved, not a half-scaled
    // quad.
    for (const auto& q : quads) q->bangDelegate();
}

Nudge nudgeForKey(uint16_t keyCode) {
    switch (keyCode) {
        case 123: return &CompositeeQuadVertex::nudgeLeft;
        case 124: return &CompositeeQuadVertex::nudgeRight;
        case 125: return &CompositeeQuadVertex::nudgeDown;
        case 126: return &CompositeeQuadVertex::nudgeUp;
        default: return nullptr;
    }
}

NotificationToken observeQuadColours(const WeakRef<ui::View>& view) {
    return NotificationCenter::defaultCenter().addObserver(KXRedrawCompQuadNotification, nullptr,
                                                           [view](const Notification&) {
                                                               if (auto v = view.lock()) v->setNeedsDisplay();
                                                           });
}
}  // namespace quadedit
