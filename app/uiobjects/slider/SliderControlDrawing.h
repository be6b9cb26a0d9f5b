#pragma once
// What the slider control draws into its offscreen image, piece by piece in the order of its
// sprites (background, value head, envelope handles, marks, presets) and then over them
// (outline, texts, badges, lock icon, the disabled, hardware-learn and drop overlays). Each
// piece takes the layout and the colour set it draws with, so a render keeps one layout and
// one colour set from start to end. A colour missing from the set skips what it colours.

#include <optional>
#include <string>

#include "app/uiobjects/slider/SliderControlLayout.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/gfx/Context.h"

class SliderUIObject;
class UIObjectText;

namespace sliderdraw {

// The colours of one colour set of the theme.
struct Colors {
    std::optional<ui::Color> bg, stroke, fill, slider, env, envHandle, ips, unlockedIPs, presetFill;
    double radius = 0;  // "radius"
    static Colors fromDict(const Value& set);
    // The slider's current colour set (its getRelevantColorDict), read once per published
    // theme and set; nullopt when the theme has no such set.
    static std::optional<Colors> forSlider(const SliderUIObject& slider);
};

// The outline and the bar's band, converted for drawing; a control keeps them between renders.
struct Outline {
    std::shared_ptr<const gfx::Path> bgPath, barBand;
    std::shared_ptr<const gfx::PreparedPath> clip, band;  // nullptr without the path
    // Converts only a path that changed (the same shared path is not compared again).
    void update(const std::shared_ptr<const gfx::Path>& outline, const std::shared_ptr<const gfx::Path>& band);
};

// Saves the state and clips to the outline; false (nothing saved) without one.
bool clipToOutline(gfx::Context& ctx, const Outline& outline);
// Background: clips to the outline (answering true: drawRightEnv restores the state) and
// fills B, flat on the dial, banded on the bar. Without colours (no model) B is filled with
// the clear colour.
bool drawBackground(gfx::Context& ctx, const sliderlayout::Layout& layout, const std::optional<Colors>& colors,
                    const Outline& outline, const std::optional<ui::Color>& clearColor);
// The fill from the fill origin to the value, then the head.
void drawHead(gfx::Context& ctx, const sliderlayout::Layout& layout, const Colors& colors, double value,
              double fillValue);
// The parts outside the envelope, and the handles while the slider is inspected.
void drawLeftEnv(gfx::Context& ctx, const sliderlayout::Layout& layout, const Colors& colors, double minEnv,
                 bool inspected);
void drawRightEnv(gfx::Context& ctx, const sliderlayout::Layout& layout, const Colors& colors, double maxEnv,
                  bool inspected, bool restoreClip);
// A mark: a line (through the bounds' height on the bar, a quarter of the way to the centre
// on the dial), and its body while marks are unlocked.
void drawMark(gfx::Context& ctx, const sliderlayout::Layout& layout, const gfx::Rect& markRect, const Colors& colors,
              bool marksLocked, const gfx::Rect& bounds);
// A preset button: rounded on the left for the first (index 0), on the right for the last.
void drawPreset(gfx::Context& ctx, const gfx::Rect& rect, const Colors& colors, int index, int count,
                const std::string& label, const Value& labelAttribs);

// Draws the text with its attributes ({"NSColor", "NSFont"}) with the bottom left of its box
// at p (on whole points); answers the box's size. A text is drawn once per thread, font,
// colour and scale into an image that later draws copy (values and names recur).
gfx::Size textSize(const std::string& text, const Value& attribs);
void drawText(gfx::Context& ctx, const std::string& text, const Value& attribs, gfx::Point p);

// The boxes of the value and name texts (value right, name left; stacked when they overlap).
struct TextPlacement {
    gfx::Rect value, name;
};
TextPlacement placeTexts(const gfx::Rect& B, gfx::Size valueSize, gfx::Size nameSize);

// Everything over the sprites: the outline stroke, both texts and the state badges (only with
// both texts), the lock icon while the UI is locked.
void drawDecorations(gfx::Context& ctx, const sliderlayout::Layout& layout, const Colors& colors,
                     const Outline& outline, const SliderUIObject& slider);

// The overlays, last: the disabled veil, or the hardware-learn tint and the drop highlight.
struct Overlay {
    gfx::Rect bounds;
    bool enabled = true, preventClickInspect = false, hardwareLearn = false;
    ui::Color hlmColor;
    std::optional<ui::Color> clearColor;
    bool dataSourceDrop = false, oscSendDrop = false;
};
void drawOverlays(gfx::Context& ctx, const sliderlayout::Layout& layout, const Overlay& overlay);

}  // namespace sliderdraw
