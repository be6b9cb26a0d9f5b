#pragma once
// The selection rules both corner-pin editors share: a click on a quad's outline, a press on a
// corner handle, a rubber-band step over a handle, and scaling the press-time selection from
// one box to another. The selection is the vertex inspector's set of inspected vertices.

#include <cstdint>

#include "app/render/quads/CompositeeQuad.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
class View;
}

namespace quadedit {
using VertexArray = MutLockArray<CompositeeQuadVertex>;

// Without Shift the four corners become the selection; with it all four leave it when all four
// were selected, else the rest join.
void clickQuadOutline(const Ref<CompositeeQuad>& quad, bool shift);
// A press on a corner: Shift toggles it, otherwise an unselected corner becomes the only one
// and a selected one keeps the selection. True when the press deselected it (the gesture ends).
bool pressCorner(const Ref<CompositeeQuadVertex>& v, bool shift);
bool holds(const Ref<VertexArray>& array, const Ref<CompositeeQuadVertex>& v);
// One rubber-band step for one corner: inside the band it is selected (Shift toggles its
// press-time state), outside it gets its press-time state back. True when it changed.
bool bandStep(const Ref<CompositeeQuadVertex>& v, bool inBand, bool shift, const Ref<VertexArray>& pressTime);
// Maps every vertex from one box onto the other without notices, then tells each quad once.
void scaleVertices(const Ref<VertexArray>& vertices, const gfx::Rect& from, const gfx::Rect& to);
// The nudge of an arrow key (123 left, 124 right, 125 down, 126 up); nullptr for other keys.
using Nudge = void (CompositeeQuadVertex::*)();
Nudge nudgeForKey(uint16_t keyCode);
// Redisplays the view whenever the quad colours change.
NotificationToken observeQuadColours(const WeakRef<ui::View>& view);
}  // namespace quadedit
