#pragma once
// Drawing shared by the corner-pin editors: overlay colours from the quad colour set, the
// resize brackets and the rubber band.

#include <optional>

#include "app/foundation/ground/FormatSupplier.h"
#include "app/outputs/editors/QuadEditGeometry.h"
#include "platform/ui/Color.h"

namespace gfx {
class Context;
}
class KXSpriteView;

namespace quadedit {
// The colour stored under key in the quad colour set, or nullopt.
std::optional<ui::Color> quadColor(const char* key);
ui::Color quadColorOr(const char* key, const ui::Color& fallback);
// The two half bars of a bracket; the empty quarter faces the box.
std::array<gfx::Rect, 2> bracketBars(const gfx::Rect& r, Bracket bracket);
void fillBracket(gfx::Context& ctx, const gfx::Rect& r, Bracket bracket, const ui::Color& color);
// White at alpha 0.25, source-atop.
void fillRubberBand(gfx::Context& ctx, const gfx::Rect& r);

// The colours an editor view takes from its nearest format supplier (main thread).
struct EditorTheme {
    bool supplied = false;                       // there was a supplier
    std::optional<ui::Color> clear;              // the supplier's background
    ui::Color border = ui::Color::blackColor();  // its table frame
    std::optional<ui::Color> canvasFill;         // its table fill
    std::optional<TextAttribs> label;            // its label text
};
// Without a supplier: no clear colour, a black border, the default canvas and no label.
EditorTheme editorTheme(const ui::View& view);
// With a supplier: the view's clear colour (when it gives one) and border colour; a redraw.
void applyTheme(KXSpriteView& view, const EditorTheme& theme);
// The canvas area: the theme's fill, else light grey.
void fillEditorCanvas(gfx::Context& ctx, const gfx::Rect& r, const std::optional<ui::Color>& fill);
}  // namespace quadedit

namespace ui {
class View;
class ScrollView;
}  // namespace ui

namespace quadedit {
// The scroll view a zoomable editor is the document of (its superview or the one above).
ui::ScrollView* enclosingScrollView(const ui::View& view);
// The visible part of the view in its scroll view; the zero rect without one.
gfx::Rect visibleRectOf(const ui::View& view);
// Resizes the view for the zoom (capped) and scrolls so the visible centre stays.
void pushZoomToScrollView(ui::View& view, float zoom);
}  // namespace quadedit
