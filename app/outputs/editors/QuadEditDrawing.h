#pragma once
// Drawing shared by the corner-pin editors: overlay colours from the quad colour set, the
// resize brackets and the rubber band.

#include <optional>

#include "app/outputs/editors/QuadEditGeometry.h"
#include "platform/ui/Color.h"

namespace gfx {
class Context;
}

namespace quadedit {
// The colour stored under key in the quad colour set, or nullopt.
std::optional<ui::Color> quadColor(const char* key);
ui::Color quadColorOr(const char* key, const ui::Color& fallback);
// The two half bars of a bracket; the empty quarter faces the box.
std::array<gfx::Rect, 2> bracketBars(const gfx::Rect& r, Bracket bracket);
void fillBracket(gfx::Context& ctx, const gfx::Rect& r, Bracket bracket, const ui::Color& color);
// White at alpha 0.25, source-atop.
void fillRubberBand(gfx::Context& ctx, const gfx::Rect& r);
}  // namespace quadedit
