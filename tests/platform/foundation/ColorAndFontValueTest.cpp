// The plain colour and font values: clamping, 8-bit channels and font names.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/ColorValue.h"
#include "platform/foundation/FontDescription.h"

using gfx::ColorValue;
using gfx::FontDescription;

// Red sits in the top byte and alpha in the lowest. A channel of 0.5 gives 127.5, which rounds up
// to 128, or 0x80. NaN becomes 0, for alpha as well as for colour, while a default colour is
// opaque black.
TEST(ColorValueTest, ChannelsClampAndRoundToBytes) {
    struct Case {
        ColorValue colour;
        ColorValue expect;
        uint32_t rgba8;
    } cases[] = {
        {ColorValue::deviceRGB(2, -1, 0.5, 9), {1, 0, 0.5, 1}, 0xFF0080FFu},
        {ColorValue::deviceRGB(std::nan(""), 0.2, 1, std::nan("")), {0, 0.2, 1, 0}, 0x0033FF00u},
        {ColorValue::fromRGBA8(255, 128, 0, 64), {1, 128 / 255.0, 0, 64 / 255.0}, 0xFF800040u},
        {ColorValue{}, {0, 0, 0, 1}, 0x000000FFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.colour, c.expect);
        EXPECT_EQ(c.colour.rgba8(), c.rgba8);
    }
    // Filled in directly, without deviceRGB, so the conversion itself has to bring 1.4 down to
    // 0xFF and turn -0.2 and NaN into 0.
    EXPECT_EQ((ColorValue{1.4, -0.2, std::nan(""), 0.5}).rgba8(), 0xFF000080u) << "unclamped values clamp on the way";
}

TEST(FontDescriptionTest, NamesCarryTheTraitsAndSizesKeepThem) {
    struct Case {
        FontDescription font;
        const char* name;
    } cases[] = {
        {{"DejaVu Sans", 12}, "DejaVu Sans"},
        {{"DejaVu Sans", 12, true}, "DejaVu Sans-Bold"},
        {{"DejaVu Serif", 12, false, true}, "DejaVu Serif-Italic"},
        {{"DejaVu Serif", 12, true, true}, "DejaVu Serif-BoldItalic"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.fontName(), c.name);
        // The name leaves the size out, so the resized font must give the same name, which also
        // proves that both traits were carried over.
        const FontDescription larger = c.font.withSize(30);
        EXPECT_EQ(larger.pointSize, 30);
        EXPECT_EQ(larger.fontName(), c.name);
    }
    // The system font has neither trait set.
    EXPECT_EQ(FontDescription::systemFont(12), (FontDescription{FontDescription::kSystemFamily, 12}));
    EXPECT_EQ(FontDescription().family, FontDescription::kSystemFamily);
}
