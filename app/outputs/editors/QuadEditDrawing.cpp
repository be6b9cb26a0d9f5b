#include "app/outputs/editors/QuadEditDrawing.h"

#include "app/render/quads/CompositeeQuad.h"
#include "platform/ui/gfx/Context.h"

namespace quadedit {
std::optional<ui::Color> quadColor(const char* key) {
    const auto dict = CompositeeQuad::compQuadColorDict();
    if (!dict) return std::nullopt;
    const Value& c = (*dict)[key]["$rgba"];
    if (!c.isArray() || c.size() != 4) return std::nullopt;
    return ui::Color::deviceRGB(c.at(0).toDouble(), c.at(1).toDouble(), c.at(2).toDouble(), c.at(3).toDouble());
}

ui::Color quadColorOr(const char* key, const ui::Color& fallback) { return quadColor(key).value_or(fallback); }

std::array<gfx::Rect, 2> bracketBars(const gfx::Rect& r, Bracket bracket) {
    const double x = r.origin.x, y = r.origin.y, s = r.size.width, t = r.size.height;
    const bool left = bracket == kTopLeft || bracket == kBottomLeft;
    const bool top = bracket == kTopLeft || bracket == kTopRight;
    return {left ? gfx::Rect(x, y, s / 2, t) : gfx::Rect(x + s / 2, y, s / 2, t),
            top ? gfx::Rect(x, y + t / 2, s, t / 2) : gfx::Rect(x, y, s, t / 2)};
}

void fillBracket(gfx::Context& ctx, const gfx::Rect& r, Bracket bracket, const ui::Color& color) {
    ctx.setFillColor(color);
    for (const gfx::Rect& bar : bracketBars(r, bracket)) ctx.fillRect(bar);
}

void fillRubberBand(gfx::Context& ctx, const gfx::Rect& r) {
    ctx.saveGState();
    ctx.setBlendMode(gfx::BlendMode::SourceAtop);
    ctx.setFillColor(ui::Color::deviceRGB(1, 1, 1, 0.25));
    ctx.fillRect(r);
    ctx.restoreGState();
}
}  // namespace quadedit
