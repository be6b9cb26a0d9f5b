#pragma once
// How a button control draws, apart from any view: the rounded outline of a standalone button
// or of a segment of a joined row, the body in the off, on or transition look (three-band
// shading, outline, title or image tile), the segment separators, the preset buttons and the
// overlays (learn tint, drop tints, dimming). Pure drawing from the values handed in: safe on
// the render loop's thread.

#include <optional>
#include <string>

#include "app/uiobjects/button/ButtonImageTiles.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Font.h"
#include "platform/ui/gfx/Context.h"
#include "platform/ui/gfx/Path.h"

namespace buttondrawing {

enum class Look { Off, On, Transition };

// The outline for a draw type (0 standalone, 1 first, 2 middle, 3 last segment) in the sprite
// rectangle, inset by half the stroke width; nullopt for other draw types.
std::optional<gfx::Path> outlinePath(const gfx::Rect& spriteRect, const Value& colors, int64_t drawType);

struct Body {
    Look look = Look::Off;
    std::string title;  // the off or on title, as the look needs
    ButtonImageTiles::Shown tile;
    int64_t tileSizingMode = 0;
};
// The font the body's title is drawn in for the look.
ui::Font titleFont(const Value& colors, Look look);
// The body of a button with its colour set; nothing without colours.
void drawBody(gfx::Context& ctx, const gfx::Rect& spriteRect, const std::optional<gfx::Path>& outline,
              const Value& colors, const Body& body);

// The 1-point separators of a segment: dark at the right edge (types 1 and 2), light at the
// left edge (types 2 and 3).
void drawSeparators(gfx::Context& ctx, const gfx::Rect& bounds, int64_t drawType);

// A preset button at index of count: the first rounded on the left, the last on the right.
void drawPresetButton(gfx::Context& ctx, const gfx::Rect& rect, const std::string& label, const Value& textAttribs,
                      const Value& colors, long index, long count);

struct Overlays {
    bool enabled = true;
    bool preventClickInspect = false;
    std::optional<ui::Color> learnColor;  // in hardware-learn mode
    bool dataSourceDropTarget = false, oscSendDropTarget = false;
    std::optional<ui::Color> clearColor;
};
void drawOverlays(gfx::Context& ctx, const gfx::Rect& bounds, const Overlays& overlays);

}  // namespace buttondrawing
