// Tinting a black-and-white strip of three tiles: each tile takes its colour, brightness and
// alpha decide how much of it shows.
#include <gtest/gtest.h>

#include "platform/ui/Image.h"

using namespace ui;

namespace {
Color rgba(uint32_t v) { return Color::fromRGBA8(uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)); }
}  // namespace

TEST(ImageTintTest, EachTileTakesItsColourWithBrightnessAsAlpha) {
    struct Case {
        uint32_t source;    // 0xRRGGBBAA
        uint32_t expected;  // in a strip of one pixel a tile
    };
    // Tiles of two pixels: off red, transition half-transparent green, on blue.
    const Case cases[6] = {
        {0xFFFFFFFF, 0xFF0000FF},  // off, white: the colour
        {0x000000FF, 0xFF000000},  // off, black: transparent
        {0xFFFFFF80, 0x00FF0040},  // transition, half-transparent white: both alphas multiply
        {0x808080FF, 0x00FF0040},  // transition, mid grey: half of the colour's half
        {0xFFFFFFFF, 0x0000FFFF},  // on, white
        {0xFFFFFF00, 0x0000FF00},  // on, transparent white stays transparent
    };
    Ref<Image> strip = Image::make(6, 1);
    for (int x = 0; x < 6; ++x) strip->setColorAt(x, 0, rgba(cases[x].source));
    Ref<Image> tinted =
        strip->tintBWImageTileWithColors(Color::redColor(), Color::deviceRGB(0, 1, 0, 0.5), Color::blueColor());
    ASSERT_TRUE(tinted);
    ASSERT_EQ(tinted->width(), 6);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(tinted->rgbaAt(x, 0), cases[x].expected) << "x " << x;
        EXPECT_EQ(strip->rgbaAt(x, 0), cases[x].source) << "the source is left alone";
    }
}

TEST(ImageTintTest, TheLastTileTakesSpareColumnsAndNarrowStripsAreRefused) {
    Ref<Image> strip = Image::make(7, 2);
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 2; ++y) strip->setColorAt(x, y, Color::whiteColor());
    Ref<Image> tinted = strip->tintBWImageTileWithColors(Color::redColor(), Color::greenColor(), Color::blueColor());
    ASSERT_TRUE(tinted);
    const uint32_t expected[7] = {0xFF0000FF, 0xFF0000FF, 0x00FF00FF, 0x00FF00FF, 0x0000FFFF, 0x0000FFFF, 0x0000FFFF};
    for (int x = 0; x < 7; ++x) EXPECT_EQ(tinted->rgbaAt(x, 1), expected[x]) << "x " << x;
    EXPECT_FALSE(Image::make(2, 4)->tintBWImageTileWithColors(Color::redColor(), Color::redColor(), Color::redColor()));
}
