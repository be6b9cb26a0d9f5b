/*
 * Draws a button in separate layers from a colour dictionary whose keys start with the look: "on",
 * "off" or "transition". outlinePath() works out the shape from the sprite rectangle and the draw
 * type, and drawBody() uses it both to clip the gradient and to stroke the edge. Separators and
 * the disabled veil blend with SourceAtop, which shows only over pixels already painted, so the
 * body has to be drawn before them.
 */
#include "app/uiobjects/button/ButtonControlDrawing.h"

#include <cmath>
#include <map>
#include <utility>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/KXCell.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/bufferpool/KXSizingTool.h"

namespace buttondrawing {
namespace {

double number(const Value& colors, const char* key, double fallback) {
    const Value& v = colors[key];
    const double d = v.isNumber() ? v.toDouble(fallback) : fallback;
    // A stored infinity or NaN also falls back, which keeps it out of the path geometry.
    return std::isfinite(d) ? d : fallback;
}

ui::Color colorOf(const Value& colors, const std::string& key, const ui::Color& fallback) {
    return keyedarchive::colorFromValue(colors[key]).value_or(fallback);
}

const char* prefix(Look look) { return look == Look::On ? "on" : look == Look::Transition ? "transition" : "off"; }

// The font of text attributes; looked up once per thread for each name and size, as the render
// loop draws the same few fonts on every tick.
ui::Font fontOf(const Value& attribs) {
    const Value& f = attribs["NSFont"];
    if (!keyedarchive::isFontValue(f)) return ui::Font::systemFont(10);
    // Being per thread, the cache needs no lock. A failed lookup is stored as an empty optional,
    // so it is not repeated on each draw and the system font stands in. Entries are not evicted,
    // so the map grows with each new name and size.
    thread_local std::map<std::pair<std::string, double>, std::optional<ui::Font>> cache;
    const auto key = std::make_pair(f["$fontName"].toString(), f["$fontSize"].toDouble(10));
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, keyedarchive::fontFromValue(f)).first;
    return it->second.value_or(ui::Font::systemFont(10));
}

void drawCentredText(gfx::Context& ctx, const std::string& text, const Value& attribs, const gfx::Rect& rect) {
    if (text.empty()) return;
    const ui::Font font = fontOf(attribs);
    const ui::Color color = keyedarchive::colorFromValue(attribs["NSColor"]).value_or(ui::Color::blackColor());
    KXCell::drawText(text, font, color, rect, ctx, gfx::TextAlignment::Center);  // centred both ways
}

}  // namespace

ui::Font titleFont(const Value& colors, Look look) { return fontOf(colors[std::string(prefix(look)) + "FontAttribs"]); }

std::optional<gfx::Path> outlinePath(const gfx::Rect& spriteRect, const Value& colors, int64_t drawType) {
    if (!colors.isDictionary()) return std::nullopt;
    const double sw = number(colors, "strokeWidth", 1), r = number(colors, "radius", 2);
    // A stroke is centred on its path, so insetting by half its width keeps it inside the sprite.
    // With a width of 2, a 100 by 40 sprite at the origin gives a path of 98 by 38 at (1, 1).
    gfx::Rect rect = spriteRect.insetBy(sw / 2, sw / 2);
    // This is how far the path is pushed past an edge where the button joins a neighbour, so that
    // the rounded corners and the stroke there fall outside the sprite. Type 1 extends right, type
    // 3 left and type 2 both ways. With radius 2 a type 1 path 98 wide becomes 114; with radius 6
    // a type 2 path moves 6 left and grows by 12.
    const double e = r <= 2 ? 16 : r;
    double radius = r;
    switch (drawType) {
        case 0: break;
        case 1: rect.size.width += e; break;
        case 2:
            rect.size.width += r <= 2 ? 32 : 2 * r;
            rect.origin.x -= e;
            radius = 0;
            break;
        case 3:
            rect.size.width += e;
            rect.origin.x -= e;
            break;
        // With any other type there is no outline, and drawBody() then draws just the tile or
        // title.
        default: return std::nullopt;
    }
    gfx::Path path = bezierpaths::roundRectPathInRect(rect, radius);
    path.closePath();
    return path;
}

void drawBody(gfx::Context& ctx, const gfx::Rect& spriteRect, const std::optional<gfx::Path>& outline,
              const Value& colors, const Body& body) {
    if (!colors.isDictionary()) return;
    const std::string p = prefix(body.look);
    const ui::Color fill = colorOf(colors, p + "FillColor", ui::Color::grayColor());
    const ui::Color stroke = colorOf(colors, p + "StrokeColor", ui::Color::darkGrayColor());
    if (outline) {
        // The clip must end before the stroke is drawn; otherwise the outer half of the line would
        // be cut off.
        ctx.saveGState();
        ctx.beginPath();
        ctx.addPath(*outline);
        ctx.clip();
        bezierpaths::drawThreePieceGradientInRect(ctx, spriteRect, {fill.red, fill.green, fill.blue, fill.alpha});
        ctx.restoreGState();
        const double sw = number(colors, "strokeWidth", 1);
        if (sw > 0) {
            ctx.setStrokeColor(stroke);
            ctx.setLineWidth(sw);
            ctx.stroke(*outline);
        }
    }
    if (body.tile) {
        const gfx::Size t = body.tile.tileSize;
        const gfx::Rect dest =
            KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, t.width, t.height), spriteRect, body.tileSizingMode);
        // The strip holds the frames side by side in the order off, transition, on. For a tile 32
        // wide they start at 0, 32 and 64.
        const double s = body.look == Look::Transition ? t.width : body.look == Look::On ? 2 * t.width : 0;
        ctx.saveGState();
        ctx.setBlendMode(gfx::BlendMode::SourceAtop);
        ctx.drawImage(*body.tile.strip, dest, gfx::Rect(s, 0, t.width, t.height), 1.0);
        ctx.restoreGState();
        // A tile takes the place of the title, so no text is drawn over it.
        return;
    }
    drawCentredText(ctx, body.title, colors[p + "FontAttribs"], spriteRect);
}

void drawSeparators(gfx::Context& ctx, const gfx::Rect& bounds, int64_t drawType) {
    if (drawType < 1 || drawType > 3) return;
    const double h = bounds.size.height;
    double y = bounds.origin.y + 0.025 * h, height = 0.95 * h;
    // The line covers 95 percent of the height, but its two margins together are at least 4. A
    // height of 100 gives y 2.5 and length 95; a height of 40 would leave margins of 1 each, so it
    // becomes y 2 and length 36.
    if (h - height < 4) {
        y = bounds.origin.y + 2;
        height = h - 4;
    }
    ctx.saveGState();
    ctx.setBlendMode(gfx::BlendMode::SourceAtop);
    // The dark line sits on the right edge and the light one on the left, on the same sides that
    // outlinePath() extends for these types.
    if (drawType == 1 || drawType == 2) {
        ctx.setFillColor(ui::Color::blackColor().withAlpha(0.2));
        ctx.fillRect(gfx::Rect(bounds.origin.x + bounds.size.width - 1, y, 1, height));
    }
    if (drawType == 2 || drawType == 3) {
        ctx.setFillColor(ui::Color::whiteColor().withAlpha(0.2));
        ctx.fillRect(gfx::Rect(bounds.origin.x, y, 1, height));
    }
    ctx.restoreGState();
}

void drawPresetButton(gfx::Context& ctx, const gfx::Rect& rect, const std::string& label, const Value& textAttribs,
                      const Value& colors, long index, long count) {
    ctx.setFillColor(colorOf(colors, "presetFill", ui::Color::darkGrayColor()));
    // Only the outer ends of the row are rounded. With four presets, index 0 rounds its left
    // corners, index 3 its right ones, and 1 and 2 are plain rectangles, so together they read as
    // one bar.
    if (index == 0)
        ctx.fill(
            bezierpaths::roundRectPathInRect(rect, 5, bezierpaths::kCornerMinXMaxY | bezierpaths::kCornerMinXMinY));
    else if (index == count - 1)
        ctx.fill(
            bezierpaths::roundRectPathInRect(rect, 5, bezierpaths::kCornerMaxXMaxY | bezierpaths::kCornerMaxXMinY));
    else
        ctx.fillRect(rect);
    drawCentredText(ctx, label, textAttribs, rect);
}

void drawOverlays(gfx::Context& ctx, const gfx::Rect& bounds, const Overlays& o) {
    ctx.saveGState();
    // An enabled button with preventClickInspect set gets no overlay at all. Plus adds the colours
    // to what is there, so a learn tint and a drop tint can both show.
    if (o.enabled && !o.preventClickInspect) {
        ctx.setBlendMode(gfx::BlendMode::Plus);
        if (o.learnColor) {
            ctx.setFillColor(*o.learnColor);
            ctx.fillRect(bounds);
        }
        if (o.dataSourceDropTarget || o.oscSendDropTarget) {
            // When both drop flags are set, the data source's red wins.
            ctx.setFillColor(o.dataSourceDropTarget ? ui::Color::redColor() : ui::Color::greenColor());
            ctx.fillRect(bounds);
        }
    } else if (!o.enabled && o.clearColor) {
        ctx.setBlendMode(gfx::BlendMode::SourceAtop);
        // At 0.65 alpha the clear colour fades a disabled button and leaves about a third of its
        // own colour visible.
        ctx.setFillColor(o.clearColor->withAlpha(0.65));
        ctx.fillRect(bounds);
    }
    ctx.restoreGState();
}

}  // namespace buttondrawing
