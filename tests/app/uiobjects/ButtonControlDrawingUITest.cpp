// The drawing of a button control: the body colours of the three looks, the segment
// separators, preset buttons and the overlays, rendered offscreen and read back.

#include <gtest/gtest.h>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonControlDrawing.h"
#include "app/uiobjects/button/ButtonUIObject.h"

namespace {
using namespace buttondrawing;

// Draws single parts of a button into small offscreen images and checks a few pixels of each. Most
// tests walk a table of cases: each case gets a new Canvas, draws in a lambda that receives the
// context, and reads pixels back with at(). Where a theme is needed, it is the
// "unselected"/"unsync" set of the generated defaults, so the expected fills come from the same
// set the drawing was given.
uint32_t opaque(const ui::Color& c) { return c.withAlpha(1).rgba8(); }

struct Canvas {
    // A new image has to start transparent: the corner checks tell unpainted pixels by their zero
    // alpha.
    Canvas(int w, int h) : image(ui::Image::make(w, h)) {}
    template <class Fn>
    void draw(Fn&& fn) {
        auto ctx = gfx::Context::forImage(image);
        fn(*ctx);
        // Flushed before the context goes away, so that at() reads finished pixels.
        ctx->flush();
    }
    // The pixel at (x, y) counted from the bottom left, as the drawing is.
    uint32_t at(int x, int y) const { return image->rgbaAt(x, image->height() - 1 - y); }
    Ref<ui::Image> image;
};

TEST(ButtonControlDrawingUITest, TheBodyShowsTheFillOfItsLook) {
    const Value colors = ButtonUIObject::_generateDefaultColorDict()["unselected"]["unsync"];
    struct Case {
        Look look;
        const char* fillKey;
    } cases[] = {{Look::Off, "offFillColor"}, {Look::On, "onFillColor"}, {Look::Transition, "transitionFillColor"}};
    for (const auto& c : cases) {
        Canvas canvas(60, 20);
        const gfx::Rect r(0, 0, 60, 20);
        canvas.draw([&](gfx::Context& ctx) {
            drawBody(ctx, r, outlinePath(r, colors, 0), colors, Body{c.look, "", {}, 0});
        });
        // The title is empty, so this point inside the outline shows nothing but the fill.
        EXPECT_EQ(canvas.at(5, 10), opaque(*keyedarchive::colorFromValue(colors[c.fillKey]))) << c.fillKey;
        // Red sits in the top byte of the packed colour and alpha in the lowest, so the mask
        // leaves the alpha alone.
        EXPECT_EQ(canvas.at(0, 0) & 0xff, 0u) << "the rounded corner stays clear";
    }
}

TEST(ButtonControlDrawingUITest, SegmentsShowSeparatorsWhereTheOutlineIsOpen) {
    const Value colors = ButtonUIObject::_generateDefaultColorDict()["unselected"]["unsync"];
    // By the red channel over the grey fill (114): the outline (38), the fill darkened by the
    // dark separator (about 91) or lightened by the light one (about 142).
    auto kind = [](uint32_t rgba) {
        const int red = int(rgba >> 24);
        // The limits lie between the expected reds: 38 gives S, 91 gives D, 142 gives L, and the
        // plain 114 falls through to F.
        return red < 60 ? 'S' : red < 105 ? 'D' : red > 125 ? 'L' : 'F';
    };
    struct Case {
        int64_t type;
        // An open left side shows the light separator and an open right side the dark one. Type 1
        // is open on the right, type 2 on both sides, type 3 on the left.
        char left, middle, right;
    } cases[] = {{0, 'S', 'F', 'S'}, {1, 'S', 'F', 'D'}, {2, 'L', 'F', 'D'}, {3, 'L', 'F', 'S'}};
    for (const auto& c : cases) {
        Canvas canvas(40, 20);
        const gfx::Rect r(0, 0, 40, 20);
        canvas.draw([&](gfx::Context& ctx) {
            drawBody(ctx, r, outlinePath(r, colors, c.type), colors, Body{});
            // Drawn after the body, because the separators darken or lighten the fill that is
            // already there.
            drawSeparators(ctx, r, c.type);
        });
        EXPECT_EQ(kind(canvas.at(0, 10)), c.left) << c.type;
        EXPECT_EQ(kind(canvas.at(20, 10)), c.middle) << c.type;
        EXPECT_EQ(kind(canvas.at(39, 10)), c.right) << c.type;
    }
}

TEST(ButtonControlDrawingUITest, OverlaysTintLearnAndDropsAndDimDisabledButtons) {
    struct Case {
        Overlays o;
        // The third case switches on what the first two use and the second and fifth flags as
        // well, yet must leave the pixel as painted.
        bool changed;
    } cases[] = {
        {Overlays{true, false, ui::Color::blueColor(), false, false, std::nullopt}, true},
        {Overlays{true, false, std::nullopt, true, false, std::nullopt}, true},
        {Overlays{true, true, ui::Color::blueColor(), true, true, std::nullopt}, false},
        {Overlays{false, false, ui::Color::blueColor(), true, false, ui::Color::whiteColor()}, true},
        {Overlays{}, false},
    };
    for (const auto& c : cases) {
        Canvas canvas(10, 10);
        canvas.draw([&](gfx::Context& ctx) {
            ctx.setFillColor(ui::Color::white(0.2));
            ctx.fillRect(gfx::Rect(0, 0, 10, 10));
            drawOverlays(ctx, gfx::Rect(0, 0, 10, 10), c.o);
        });
        EXPECT_EQ(canvas.at(5, 5) != opaque(ui::Color::white(0.2)), c.changed) << (&c - cases);
    }
}

TEST(ButtonControlDrawingUITest, ImageTilesShowTheTileOfTheLook) {
    // Off red, transition green, on blue, 20 points each.
    Ref<ui::Image> strip = ui::Image::make(60, 10);
    // The order in the strip is Off, Transition, On, so On takes the last tile and not the second.
    const ui::Color tiles[3] = {ui::Color::redColor(), ui::Color::greenColor(), ui::Color::blueColor()};
    // Integer division picks the tile: x 19 gives 0, x 20 gives 1, x 59 gives 2.
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 10; ++y) strip->setColorAt(x, y, tiles[x / 20]);
    struct Case {
        Look look;
        int tile;
    } cases[] = {{Look::Off, 0}, {Look::Transition, 1}, {Look::On, 2}};
    const Value colors = ButtonUIObject::_generateDefaultColorDict()["unselected"]["unsync"];
    for (const auto& c : cases) {
        Canvas canvas(20, 10);
        const gfx::Rect r(0, 0, 20, 10);
        canvas.draw([&](gfx::Context& ctx) {
            // Source-atop keeps the alpha of what lies below, so on an unpainted canvas the tile
            // would not show.
            ctx.setFillColor(ui::Color::white(0.5));
            ctx.fillRect(r);  // the tile is laid over what is drawn (source-atop)
            drawBody(ctx, r, std::nullopt, colors, Body{c.look, "", {strip, {20, 10}}, 0});
        });
        EXPECT_EQ(canvas.at(10, 5), opaque(tiles[c.tile])) << c.tile;
    }
}

TEST(ButtonControlDrawingUITest, PresetButtonsReadAsOneStrip) {
    const Value colors = ButtonUIObject::_generateDefaultColorDict()["unselected"]["unsync"];
    struct Case {
        long index, count;
        // Only the outer ends of the strip are rounded. A lone button, index 0 of 1, counts as the
        // first: its left corner is clear and its right one filled.
        bool leftCorner, rightCorner;  // the corner pixel is filled
    } cases[] = {{0, 3, false, true}, {1, 3, true, true}, {2, 3, true, false}, {0, 1, false, true}};
    for (const auto& c : cases) {
        Canvas canvas(20, 14);
        canvas.draw([&](gfx::Context& ctx) {
            drawPresetButton(ctx, gfx::Rect(0, 0, 20, 14), "", Value(), colors, c.index, c.count);
        });
        // With a height of 14, y 13 is the top row, so these are the two top corners.
        EXPECT_EQ((canvas.at(0, 13) & 0xff) != 0, c.leftCorner) << c.index << "/" << c.count;
        EXPECT_EQ((canvas.at(19, 13) & 0xff) != 0, c.rightCorner) << c.index << "/" << c.count;
        EXPECT_EQ(canvas.at(10, 7), opaque(*keyedarchive::colorFromValue(colors["presetFill"])));
    }
}

}  // namespace
