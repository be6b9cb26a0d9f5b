// Static labels: the drawn glyphs against FreeType's own rendering, bitmap sizes, orientation
// and colours of the drawn texture, squeezing, and when the texture is dropped; the colour and
// point helpers.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "kits/glkit/text/GLKitColorAdditions.h"
#include "kits/glkit/text/GLKitValueAdditions.h"
#include "kits/glkit/text/GlyphRasterizer.h"
#include "kits/glkit/text/KXGLStaticTextLabel.h"
#include "platform/bufferpool/KXBuffer.h"
#include "tests/kits/glkit/text/TextTestSupport.h"

namespace {

using gltexttest::TextTest;

// Fixture that draws a static label at the origin and measures what reached the target. Label
// pixels then start at target pixel (0, 0), so positions in the label and in the target agree.
class StaticTextLabelTest : public TextTest {
protected:
    void draw(const Ref<KXGLStaticTextLabel>& label, int maxWidth = -1, double multiplier = 1.0) {
        // The draw runs with vertex arrays, texture coordinates and rectangle texturing switched
        // on. They are switched off again afterwards so that the state does not carry over into
        // the next target or read.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_RECTANGLE);
        label->drawAtPoint({0, 0}, ctx, maxWidth, multiplier);
        glDisable(GL_TEXTURE_RECTANGLE);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    // The rightmost column (+1) and top row (+1) that are not black.
    std::pair<int, int> drawnExtent(const glkittest::Pixels& p) {
        // An all-black target gives 0 x 0. Alpha is ignored, because untouched pixels are opaque
        // black; a label that should be measured needs a colour that is not black out to its
        // edges.
        int w = 0, h = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const glkittest::RGBA c = px(p, x, y);
                if (c.r || c.g || c.b) {
                    w = std::max(w, x + 1);
                    h = std::max(h, y + 1);
                }
            }
        return {w, h};
    }
};

TEST_F(StaticTextLabelTest, DrawnTextIsFreeTypeCoverageWhereTheGlyphsAreAndNothingElsewhere) {
    const gfx::FontDescription font{"DejaVu Sans", 16};
    const std::string text = "Hg, 42";
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // These are assertions rather than expectations because the loop below uses the face without
    // checking it.
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Face(lib, glyphs::fontFileForFont(font).c_str(), 0, &face), 0);
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString(text);
        label->setFont(font);
        label->setTextColor(1, 1, 1, 1);
        label->setLocalToBackingBoundsMultiplier(m);
        target(256, 96);
        draw(label);
        const glkittest::Pixels drawn = readTarget();
        // The size is read after the draw, when it is that of the texture in pixels. Before the
        // draw it is in points, and at multiplier 2 the arrays below would be too small.
        const int w = int(label->labelSize().width), h = int(label->labelSize().height);

        // FreeType's coverage, rows from the top: the pen starts one padding point in, on the
        // baseline one padding point plus the ascender down.
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(16 * m * 64)), 72, 72);
        std::vector<int> expected(size_t(w) * size_t(h), 0);
        // Counted down from the top edge: with m = 2 and an ascender of 30 pixels the baseline is
        // at row 32.
        const int baseline = int(std::lround(m + face->size->metrics.ascender / 64.0));
        // The pen keeps its fraction and is rounded only where a glyph is placed, so rounding
        // errors do not add up: three advances of 10.4 end at 31, not 30.
        double pen = m;
        for (char ch : text) {
            ASSERT_EQ(FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER), 0);
            const FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    const int x = int(std::lround(pen)) + g->bitmap_left + int(col);
                    // The image has its first row at the top, so a higher glyph has a smaller y:
                    // with the baseline at 16, a bitmap_top of 12 starts at row 4.
                    const int y = baseline - g->bitmap_top + int(row);
                    if (x < 0 || x >= w || y < 0 || y >= h) continue;
                    expected[size_t(y) * size_t(w) + size_t(x)] =
                        g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
                }
            pen += g->advance.x / 64.0;
        }

        // The texture's alpha is the coverage inside the label; outside, the target is untouched.
        int worst = 0, ink = 0, outside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const glkittest::RGBA got = px(drawn, x, y);
                if (x >= w || y >= h) {
                    // Compared exactly, without the tolerance used for coverage, since a draw must
                    // not touch anything beyond the label's size.
                    outside += !(got == glkittest::RGBA{0, 0, 0, 255});
                    continue;
                }
                // The target counts rows from the bottom and the expected coverage from the top.
                // With h = 20, target row 0 is compared with row 19.
                const int want = expected[size_t(h - 1 - y) * size_t(w) + size_t(x)];
                worst = std::max(worst, std::abs(int(got.a) - want));
                ink += want > 128;
            }
        // The threshold grows with the area of the glyphs: 40 pixels at multiplier 1 and 160 at 2.
        EXPECT_GT(ink, int(40 * m * m));
        EXPECT_LE(worst, 2) << "coverage differs from FreeType's rendering";
        EXPECT_EQ(outside, 0);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

TEST_F(StaticTextLabelTest, BitmapAndLabelSizesFollowTheBackingMultiplier) {
    for (double m : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(m);
        Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString("Size 42");
        label->setFont(gfx::FontDescription{"DejaVu Sans", 12});
        label->setLocalToBackingBoundsMultiplier(m);
        // Taken before the draw, when the size is in points and rounded up to whole ones.
        const gfx::Size before = label->labelSize();
        EXPECT_EQ(before.width, std::ceil(before.width));
        const KXTextBitmap bitmap = label->_allocBitmapRep();
        // The text's true width lies within the last point of the rounded size, so the bitmap lies
        // between the two scaled bounds. A width of 50 points at 1.5 allows 74 or 75 pixels.
        EXPECT_LE(bitmap.width, int(std::ceil(before.width * m)));
        EXPECT_GE(bitmap.width, int(std::ceil((before.width - 1) * m)));
        target(128, 64);
        draw(label);
        // Once drawn, the label reports the size of its texture, so callers that need points must
        // ask before the draw or scale the result.
        EXPECT_EQ(label->labelSize(), (gfx::Size{double(bitmap.width), double(bitmap.height)}));
    }
    Ref<KXGLStaticTextLabel> empty = KXGLStaticTextLabel::initWithString("");
    EXPECT_EQ(empty->labelSize(), (gfx::Size{2, 2}));
    // Drawing an empty label must neither fail nor create a texture.
    target(8, 8);
    draw(empty);
    EXPECT_FALSE(empty->buffer());
}

TEST_F(StaticTextLabelTest, DrawsUprightWithBackgroundFrameAndTextColours) {
    // An underscore has ink only near the bottom of its line, so a label drawn upside down would
    // put it in the upper half.
    Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString("__");
    label->setFont(gfx::FontDescription{"DejaVu Sans", 20});
    label->setTextColor(1, 0, 0, 1);
    label->setBGColor(0, 0, 1, 1);
    label->setStrokeColor(0, 1, 0, 1);
    // The padding leaves clear background between the frame and the text, which the pixel checks
    // below rely on.
    label->setPadding({3, 3});
    target(96, 64);
    draw(label);
    const glkittest::Pixels p = readTarget();
    const gfx::Size size = label->labelSize();
    // The frame runs along the outermost pixels, so the drawn extent is the label's full size.
    EXPECT_EQ(drawnExtent(p), (std::pair<int, int>{int(size.width), int(size.height)}));
    EXPECT_EQ(px(p, 0, 0), (glkittest::RGBA{0, 255, 0, 255})) << "frame";
    // Row height - 1 is the frame; the row below it falls in the padding above the text, so only
    // background can be there.
    EXPECT_EQ(px(p, int(size.width) / 2, int(size.height) - 2), (glkittest::RGBA{0, 0, 255, 255})) << "background";
    int inkLow = 0, inkHigh = 0;
    // The loops leave out the one-pixel frame. Background and frame have no red, so a red value
    // above 200 can only be text.
    for (int y = 1; y < int(size.height) - 1; ++y)
        for (int x = 1; x < int(size.width) - 1; ++x)
            if (px(p, x, y).r > 200) (y < size.height / 2 ? inkLow : inkHigh)++;
    EXPECT_GT(inkLow, 4) << "an underscore sits low in an upright label";
    EXPECT_EQ(inkHigh, 0);
}

TEST_F(StaticTextLabelTest, WidthLimitSqueezesTheWholeTextureAndNegativeMeansNone) {
    // The limit is in units that the multiplier scales: 10 at 2.0 gives 20 pixels. It only ever
    // shrinks a label, so 1000 leaves the texture's own width.
    struct Case {
        int maxWidth;
        double multiplier;
        int expectWidth;  // 0: the texture's
    } cases[] = {{-1, 1.0, 0}, {20, 1.0, 20}, {10, 2.0, 20}, {1000, 1.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxWidth);
        Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString("Squeeze me");
        label->setFont(gfx::FontDescription{"DejaVu Sans", 12});
        // An opaque white background makes the whole texture visible, so the extent measures the
        // texture rather than the ink.
        label->setBGColor(1, 1, 1, 1);
        target(200, 64);
        draw(label, c.maxWidth, c.multiplier);
        const gfx::Size size = label->labelSize();
        const auto [w, h] = drawnExtent(readTarget());
        EXPECT_EQ(w, c.expectWidth ? c.expectWidth : int(size.width * c.multiplier));
        // The height follows the multiplier alone; squeezing changes only the width.
        EXPECT_EQ(h, int(size.height * c.multiplier));
    }
}

TEST_F(StaticTextLabelTest, ColoursAndChangesThatDropTheTexture) {
    Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString("Ink");
    label->setTextColor(0.2, 0.4, 0.6, 1);
    label->setTextColor(1, 1, 1, 0);
    EXPECT_FALSE(label->textColor()) << "alpha 0 removes the colour";
    // Each component is clamped on its own: 1.5 and 3 become 1, and -1 becomes 0.
    label->setTextColor(1.5, -1, 0.5, 3);
    EXPECT_EQ(label->textColor(), gfx::ColorValue::deviceRGB(1, 0, 0.5, 1));

    label->setFontAttributes(KXFontAttributes{gfx::FontDescription{"DejaVu Sans", 14},
                                              KXSpacedColor(KXColorSpace::DeviceGray, {0.5, 1}), std::nullopt});
    EXPECT_EQ(label->textColor(), gfx::ColorValue::deviceRGB(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(label->font(), (gfx::FontDescription{"DejaVu Sans", 14}));
    // CMYK given without a fifth component is opaque, so full yellow becomes (1, 1, 0, 1).
    label->setFontAttributes(
        KXFontAttributes{std::nullopt, KXSpacedColor(KXColorSpace::DeviceCMYK, {0, 0, 1, 0}), std::nullopt});
    EXPECT_EQ(label->textColor(), gfx::ColorValue::deviceRGB(1, 1, 0, 1));

    target(64, 32);
    draw(label);
    // The checks below ask whether the texture was kept or dropped, which means nothing unless
    // there is one to begin with.
    ASSERT_TRUE(label->buffer());
    label->setString("Ink");
    EXPECT_TRUE(label->buffer()) << "an equal string keeps the texture";
    label->setPadding({4, 4});
    EXPECT_TRUE(label->buffer()) << "padding shows at the next render";
    label->setString("Other");
    EXPECT_FALSE(label->buffer());
    // The changed string dropped the texture; drawing makes a new one, so that the next check
    // tests the multiplier and not the earlier change.
    draw(label);
    label->setLocalToBackingBoundsMultiplier(2);
    EXPECT_FALSE(label->buffer());
}

TEST(GLKitAdditionsTest, ColoursAndPointsFromArrays) {
    // Three or four entries are accepted, with alpha 1 when it is left out. An entry that is not a
    // number reads as 1 instead of failing the whole array; a wrong count, or a value that is no
    // array, gives nothing.
    struct ColourCase {
        Value array;
        std::optional<gfx::ColorValue> expect;
    } colours[] = {
        {Value::array({0.5, 0.25, 0}), gfx::ColorValue::deviceRGB(0.5, 0.25, 0, 1)},
        {Value::array({0.1, 0.2, 0.3, 0.4}), gfx::ColorValue::deviceRGB(0.1, 0.2, 0.3, 0.4)},
        {Value::array({"x", 0, 0, 0.5}), gfx::ColorValue::deviceRGB(1, 0, 0, 0.5)},
        {Value::array({1, 2}), std::nullopt},
        {Value::array({1, 2, 3, 4, 5}), std::nullopt},
        {Value("0 0 0"), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const ColourCase& c : colours) EXPECT_EQ(glkitcolor::devColorFromValArray(c.array), c.expect);

    // -1 is no valid component, so a write by the failing calls would show.
    double rgba[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(glkitcolor::getDevRGBComponents(KXSpacedColor(KXColorSpace::DeviceGray, {0.5, 1}), nullptr));
    EXPECT_FALSE(glkitcolor::getDevRGBComponents(KXSpacedColor(KXColorSpace::DeviceRGB, {0.5}), rgba));
    EXPECT_EQ(rgba[0], -1) << "nothing written on failure";
    // Grey is copied to red, green and blue, and its second component becomes alpha.
    EXPECT_TRUE(glkitcolor::getDevRGBComponents(KXSpacedColor(KXColorSpace::DeviceGray, {0.25, 0.5}), rgba));
    EXPECT_EQ((std::vector<double>(rgba, rgba + 4)), (std::vector<double>{0.25, 0.25, 0.25, 0.5}));

    // Points are stricter than colours: exactly two entries, and one that is not a number makes
    // the result empty rather than getting a default.
    struct PointCase {
        Value array;
        std::optional<gfx::Point> expect;
    } points[] = {
        {Value::array({1.5, -2}), gfx::Point{1.5, -2}},
        {Value::array({1, "a"}), std::nullopt},
        {Value::array({1, 2, 3}), std::nullopt},
        {Value::array({}), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const PointCase& c : points) EXPECT_EQ(glkitvalue::pointValueFromValArray(c.array), c.expect);
}

}  // namespace
