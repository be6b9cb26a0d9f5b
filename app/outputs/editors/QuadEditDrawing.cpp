/*
 * Supplies the corner-pin editors with colours, bracket and band drawing, and the scroll view side
 * of zooming. Theme data goes from the nearest format supplier through editorTheme into applyTheme
 * and fillEditorCanvas, with fallbacks where the supplier gives nothing. Zooming resizes the
 * editor view inside its scroll view and then scrolls it to keep the centre. The functions hold no
 * state between calls.
 */
#include "app/outputs/editors/QuadEditDrawing.h"

#include "app/render/quads/CompositeeQuad.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteView.h"

namespace quadedit {
std::optional<ui::Color> quadColor(const char* key) {
    const auto dict = CompositeeQuad::compQuadColorDict();
    if (!dict) return std::nullopt;
    // A colour counts only as an array of exactly four components in red, green, blue, alpha
    // order. Anything else reads as absent, so quadColorOr uses its fallback.
    const Value& c = (*dict)[key]["$rgba"];
    if (!c.isArray() || c.size() != 4) return std::nullopt;
    return ui::Color::deviceRGB(c.at(0).toDouble(), c.at(1).toDouble(), c.at(2).toDouble(), c.at(3).toDouble());
}

ui::Color quadColorOr(const char* key, const ui::Color& fallback) { return quadColor(key).value_or(fallback); }

std::array<gfx::Rect, 2> bracketBars(const gfx::Rect& r, Bracket bracket) {
    const double x = r.origin.x, y = r.origin.y, s = r.size.width, t = r.size.height;
    const bool left = bracket == kTopLeft || bracket == kBottomLeft;
    const bool top = bracket == kTopLeft || bracket == kTopRight;
    // The y axis points up, so the top bar is the half with the larger y. For a top-left bracket
    // in (0, 0, 8, 8) the bars are (0, 0, 4, 8) and (0, 4, 8, 4), which leaves the bottom-right
    // quarter empty.
    return {left ? gfx::Rect(x, y, s / 2, t) : gfx::Rect(x + s / 2, y, s / 2, t),
            top ? gfx::Rect(x, y + t / 2, s, t / 2) : gfx::Rect(x, y, s, t / 2)};
}

void fillBracket(gfx::Context& ctx, const gfx::Rect& r, Bracket bracket, const ui::Color& color) {
    ctx.setFillColor(color);
    for (const gfx::Rect& bar : bracketBars(r, bracket)) ctx.fillRect(bar);
}

void fillRubberBand(gfx::Context& ctx, const gfx::Rect& r) {
    ctx.saveGState();
    // Source-atop tints only where something is already drawn. The saved state keeps this blend
    // mode from leaking into later drawing.
    ctx.setBlendMode(gfx::BlendMode::SourceAtop);
    ctx.setFillColor(ui::Color::deviceRGB(1, 1, 1, 0.25));
    ctx.fillRect(r);
    ctx.restoreGState();
}

EditorTheme editorTheme(const ui::View& view) {
    EditorTheme theme;
    FormatSupplier* supplier = views::nearestFormatSupplier(&view);
    if (!supplier) return theme;
    theme.supplied = true;
    theme.clear = supplier->bgColor();
    if (const auto table = supplier->tableAttribs()) {
        if (table->frame) theme.border = *table->frame;
        theme.canvasFill = table->fill;
    }
    theme.label = supplier->textLabelAttribs();
    return theme;
}

void applyTheme(KXSpriteView& view, const EditorTheme& theme) {
    // Without a supplier the view keeps its present colours; the theme's default black border is
    // not applied.
    if (!theme.supplied) return;
    if (theme.clear) view.setClearColor(*theme.clear);
    view.setBorderColor(theme.border);
    view.setNeedsDisplay(true);
}

void fillEditorCanvas(gfx::Context& ctx, const gfx::Rect& r, const std::optional<ui::Color>& fill) {
    ctx.setFillColor(fill.value_or(ui::Color::white(0.667)));
    ctx.fillRect(r);
}
}  // namespace quadedit

namespace quadedit {
ui::ScrollView* enclosingScrollView(const ui::View& view) {
    ui::View* up = view.superview();
    // Looks at two ancestors at most, so a scroll view further out is not resized for or scrolled
    // by mistake.
    for (int i = 0; up && i < 2; ++i, up = up->superview())
        if (auto* sv = dynamic_cast<ui::ScrollView*>(up)) return sv;
    return nullptr;
}

gfx::Rect visibleRectOf(const ui::View& view) {
    const ui::ScrollView* sv = enclosingScrollView(view);
    return sv ? sv->documentVisibleRect() : gfx::Rect();
}

void pushZoomToScrollView(ui::View& view, float zoom) {
    ui::ScrollView* sv = enclosingScrollView(view);
    if (!sv) return;
    const gfx::Rect visible = sv->documentVisibleRect();
    const gfx::Size old = view.bounds().size;
    const gfx::Size clip = sv->contentSize();
    // The visible centre is kept as a fraction of the old size, and must be read before setFrame
    // changes the bounds. An empty view uses its middle.
    const double fx = old.width > 0 ? (visible.origin.x + visible.size.width / 2) / old.width : 0.5;
    const double fy = old.height > 0 ? (visible.origin.y + visible.size.height / 2) / old.height : 0.5;
    const gfx::Size size = zoomedFrameSize(old, clip, zoom);
    view.setFrame(gfx::Rect(0, 0, size.width, size.height));
    // Puts the same fraction back in the centre. With an old width of 800, 200 to 600 visible and
    // a new width of 1200, the fraction is 0.5 and x becomes 600 - 200 = 400. The outer min wins
    // over the lower bound of 1, so a frame just as wide as the visible part scrolls to 0.
    const double x = std::min(size.width - visible.size.width, std::max(fx * size.width - visible.size.width / 2, 1.0));
    const double y =
        std::min(size.height - visible.size.height, std::max(fy * size.height - visible.size.height / 2, 1.0));
    sv->scrollToPoint({x, y});
    sv->reflectScrolledClipView();
    view.setNeedsDisplay(true);
}
}  // namespace quadedit
