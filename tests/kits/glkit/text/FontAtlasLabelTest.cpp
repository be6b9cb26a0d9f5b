// Atlas labels: drawn glyphs against FreeType's own rendering, geometry of backgrounds and
// outlines, colour conversion and clamping, and rebuild triggers.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <thread>

#include "kits/glkit/text/FontAtlas.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "kits/glkit/text/GlyphRasterizer.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "tests/kits/glkit/text/TextTestSupport.h"

namespace {

using gltexttest::TextTest;

// The coverage FreeType itself gives for a line of text at a pixel size: the pen starts at
// (padX, padY) above the bottom, each glyph clipped to its advance x line-height cell.
std::vector<int> referenceCoverage(const std::string& file, int pixelSize, const std::string& text, int padX, int padY,
                                   int w, int h) {
    // Rows run from the bottom up, so index y * w + x matches px(drawn, x, y) without a flip.
    // Pixels that no glyph reaches stay 0, which makes stray ink anywhere in the target count as a
    // difference.
    std::vector<int> out(size_t(w) * size_t(h), 0);
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    // The size is in 1/64 points, and at 72 dpi a point is a pixel: 16 becomes 1024 units, or 16
    // pixels. A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, pixelSize * 64, 72, 72);
    // FreeType gives the descender as a negative distance below the baseline; negated, it is the
    // height of the baseline above the cell's bottom. A value of -256 gives 4 pixels.
    const int descender = int(std::lround(-face->size->metrics.descender / 64.0));
    const int lineH = int(std::ceil((face->size->metrics.ascender - face->size->metrics.descender) / 64.0));
    int pen = padX;
    for (char ch : text) {
        FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER);
        const FT_GlyphSlot g = face->glyph;
        // The advance is rounded for each glyph, so the pen stays on whole pixels: 650 / 64 =
        // 10.16 moves it by 10. Rounding only the final sum would shift later glyphs against the
        // label's.
        const int advance = int(std::lround(g->advance.x / 64.0));
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = pen + g->bitmap_left + int(col);
                // bitmap_top counts up from the baseline to the upper edge of the glyph, while
                // bitmap rows count down. With padY 1, descender 4 and bitmap_top 12, row 0 lands
                // on y = 16 and row 11 on y = 5, the first row above the baseline.
                const int y = padY + descender + g->bitmap_top - 1 - int(row);
                // No test against 0 is needed as long as the padding is not negative, because x is
                // at least pen and y at least padY. Clipping to the cell also keeps neighbours
                // apart, so the plain assignment below never overwrites another glyph's pixel.
                if (x < pen || x >= pen + advance || y < padY || y >= padY + lineH || x >= w || y >= h) continue;
                out[size_t(y) * size_t(w) + size_t(x)] = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
            }
        pen += advance;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

// Fixture for labels that draw through the shared atlas. A draw can itself add glyphs and so
// change the atlas layout, which is why pixel tests go through drawSettled instead of a single
// draw.
class FontAtlasLabelTest : public TextTest {
protected:
    // Draws, and again once a layout notice of the atlas has been delivered.
    void drawSettled(const Ref<FontAtlasLabel>& label) {
        label->drawInContext(ctx);
        // The condition never holds, so the queue runs until the time limit. The notice marks the
        // label stale, and the second draw then rebuilds its vertices for the final layout.
        dispatch::runMainQueueUntil([] { return false; }, 0.01);  // delivers a pending layout notice
        // The first draw may have used the old layout; without this clear its pixels would still
        // be in the target when it is read.
        glClear(GL_COLOR_BUFFER_BIT);
        label->drawInContext(ctx);
    }
};

TEST_F(FontAtlasLabelTest, DrawnTextMatchesFreeTypeGlyphForGlyph) {
    // Every character of the default set, a few per label, so that glyphs stored turned a
    // quarter turn are among them.
    const gfx::FontDescription font{"DejaVu Sans", 16};
    // The 94 default characters in steps of 8 give 12 labels, the last one with 6 characters.
    std::vector<std::string> texts;
    std::string all;
    // The narrowing to char keeps the value only for units below 128. A default set that went
    // beyond ASCII would need a real conversion to UTF-8 here and in referenceCoverage, which
    // walks the text byte by byte.
    for (char16_t unit : FontAtlas::defaultGlyphString()) all.push_back(char(unit));
    for (size_t i = 0; i < all.size(); i += 8) texts.push_back(all.substr(i, 8));
    size_t turned = 0;
    // Looking up the whole set first fills the atlas before a label draws, and the sum counts the
    // glyphs stored turned. With none of them the comparison would pass without ever testing how
    // turned glyphs are drawn.
    for (auto& info : FontAtlas::fontAtlasForFont(font)->glyphInfoForString(all, 1.0, true)) turned += info->rot();
    EXPECT_GT(turned, 0u) << "no turned glyph to check";
    for (size_t n = 0; n < texts.size(); ++n) {
        // Even labels draw from a vertex buffer object and odd ones without it, so both drawing
        // paths are compared with the same reference.
        struct {
            const char* text;
            bool cacheAsVBO;
        } c{texts[n].c_str(), n % 2 == 0};
        SCOPED_TRACE(c.text);
        Ref<FontAtlasLabel> label = FontAtlasLabel::initWithString(c.text, font);
        label->setCacheAsVBO(c.cacheAsVBO);
        target(160, 32);
        drawSettled(label);
        const glkittest::Pixels drawn = readTarget();
        // The padding of 1 is the label's own, one pixel on each side; it is also what makes an
        // empty label 2 x 2.
        const std::vector<int> expected =
            referenceCoverage(glyphs::fontFileForFont(font), 16, c.text, 1, 1, width, height);
        // worst is the largest gap over the whole target, margins included. ink counts the
        // reference's strong pixels, so an empty reference compared with an empty drawing fails
        // instead of passing.
        int worst = 0, ink = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int want = expected[size_t(y) * size_t(width) + size_t(x)];
                const glkittest::RGBA got = px(drawn, x, y);
                worst = std::max(worst, std::abs(int(got.r) - want));
                ink += want > 128;
            }
        EXPECT_GT(ink, 20);
        EXPECT_LE(worst, 2) << "pixels differ from FreeType's rendering";
    }
}

TEST_F(FontAtlasLabelTest, BackgroundAndOutlineGeometryFollowsTheCornerMask) {
    // Each bit of the mask rounds one corner, so 5 (binary 101) rounds two. With a background,
    // each rounded corner adds a fan and the strip grows from 4 to 20 vertices, however many
    // corners are round. An outline has 4 vertices plus 4 for each round corner: 4 + 2 * 4 = 12
    // for mask 5. Mask and radius must both be non-zero to round anything.
    struct Case {
        const char* name;
        uint64_t mask;
        double radius;
        bool background, outline;
        uint64_t fans, bgVerts, strokeVerts;
    } cases[] = {
        {"defaults: glyphs only", 0, 0, false, false, 0, 0, 0}, {"plain rectangle", 0, 0, true, true, 0, 4, 4},
        {"mask with no radius", 15, 0, true, true, 0, 4, 4},    {"corners 1 and 4", 5, 6, true, true, 2, 20, 12},
        {"all corners", 15, 3, true, true, 4, 20, 20},          {"outline only, rounded", 2, 4, false, true, 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<FontAtlasLabel> label = FontAtlasLabel::initWithString("Ab");
        label->setRoundFlag(c.mask);
        label->setRoundAmount(c.radius);
        if (c.background) label->setBGColor(0.2, 0.3, 0.4, 1);
        if (c.outline) label->setStrokeColor(1, 0, 0, 1);
        // The counts describe the last build, so the label is built after all its settings are
        // made and before they are read.
        label->updateVBOMem();
        const FontAtlasLabel::Counts n = label->counts();
        EXPECT_EQ(n.bgTriFanCount, c.fans);
        EXPECT_EQ(n.bgTriStripVertCount, c.bgVerts);
        EXPECT_EQ(n.strokeVertCount, c.strokeVerts);
        EXPECT_EQ(n.charVertCount, 8u);
        // The buffer holds the four parts with no gaps. For "all corners" that is 4 * 96 + 20 * 16
        // + 8 * 24 + 20 * 16 = 1216 bytes.
        EXPECT_EQ(n.vboMemSize,
                  n.bgTriFanCount * 96 + n.bgTriStripVertCount * 16 + n.charVertCount * 24 + n.strokeVertCount * 16);
    }
}

TEST_F(FontAtlasLabelTest, RoundedCornersLeaveTheCornerPixelsEmptyAndSquareOnesFilled) {
    Ref<FontAtlasLabel> label = FontAtlasLabel::initWithString("MMMM", gfx::FontDescription{"DejaVu Sans", 20});
    label->setBGColor(0, 0, 1, 1);
    label->setRoundFlag(FontAtlasLabel::kCornerTopLeft | FontAtlasLabel::kCornerBottomLeft);
    label->setRoundAmount(8);
    target(128, 48);
    drawSettled(label);
    const glkittest::Pixels drawn = readTarget();
    const gfx::Size size = label->labelSize();
    const int right = int(size.width) - 1, top = int(size.height) - 1;
    // With radius 8 the centre of the corner pixel is about 10.6 pixels from the centre of the
    // arc, well outside it, so not even a smoothed edge reaches the pixel.
    EXPECT_EQ(px(drawn, 0, 0).b, 0) << "rounded bottom left";
    EXPECT_EQ(px(drawn, 0, top).b, 0) << "rounded top left";
    EXPECT_EQ(px(drawn, right, 0).b, 255) << "square bottom right";
    EXPECT_EQ(px(drawn, right, top).b, 255) << "square top right";
    // Blue is 255 in the background and in white text alike, so this holds whether or not a glyph
    // covers the pixel.
    EXPECT_EQ(px(drawn, right / 2, 1).b, 255);
}

TEST_F(FontAtlasLabelTest, ColoursAreConvertedToDeviceRGBAndClamped) {
    using S = KXColorSpace;
    // Components are clamped to 0..1 and then truncated, not rounded, to bytes: 0.5 * 255 = 127.5
    // gives 127 and 0.25 * 255 = 63.75 gives 63. A colour whose component count does not suit its
    // space is ignored, and the label keeps its white.
    struct Case {
        const char* name;
        std::optional<KXSpacedColor> colour;
        uint8_t expect[4];
    } cases[] = {
        {"rgb", KXSpacedColor(S::DeviceRGB, {1, 0.5, 0, 1}), {255, 127, 0, 255}},
        {"grey with alpha", KXSpacedColor(S::DeviceGray, {0.5, 0.25}), {127, 127, 127, 63}},
        {"grey alone", KXSpacedColor(S::DeviceGray, {1}), {255, 255, 255, 255}},
        {"cmyk", KXSpacedColor(S::DeviceCMYK, {0, 1, 1, 0, 1}), {255, 0, 0, 255}},
        {"out of range", KXSpacedColor(S::DeviceRGB, {1.01, -0.5, 2, 1.5}), {255, 0, 255, 255}},
        {"none: white", std::nullopt, {255, 255, 255, 255}},
        {"wrong count: unchanged", KXSpacedColor(S::DeviceCMYK, {1, 1}), {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<FontAtlasLabel> label = FontAtlasLabel::initWithString("x");
        label->setFGColor(c.colour);
        // Red sits in the top byte and alpha in the lowest, so {255, 127, 0, 255} packs to
        // 0xFF7F00FF.
        EXPECT_EQ(label->fgColor().rgba8(), (uint32_t(c.expect[0]) << 24) | (uint32_t(c.expect[1]) << 16) |
                                                (uint32_t(c.expect[2]) << 8) | c.expect[3]);
        label->updateVBOMem();
        const std::vector<uint8_t> data = label->copyVertexData();
        // One glyph without background or outline leaves just its four corner vertices in the
        // data, so the first bytes are a text vertex. With a background the offset below would be
        // wrong.
        ASSERT_EQ(data.size(), 4 * sizeof(VTCVertex));
        VTCVertex v;
        std::memcpy(&v, data.data(), sizeof v);
        EXPECT_EQ((std::vector<int>{v.r, v.g, v.b, v.a}),
                  (std::vector<int>{c.expect[0], c.expect[1], c.expect[2], c.expect[3]}));
    }
    Ref<FontAtlasLabel> label = FontAtlasLabel::initWithString("x");
    // 0.999 * 255 = 254.7 truncates to 254, or FE; -3 and NaN both end as 0.
    label->setTextColor(1.01, 0.999, -3, std::nan(""));
    EXPECT_EQ(label->fgColor().rgba8(), 0xFFFE0000u);
}

TEST_F(FontAtlasLabelTest, SizesAndRebuildTriggers) {
    Ref<FontAtlasLabel> empty = FontAtlasLabel::initWithString("");
    EXPECT_EQ(empty->labelSize(), (gfx::Size{2, 2}));
    empty->setString(std::nullopt);
    EXPECT_EQ(empty->string(), "");

    Ref<FontAtlasLabel> label = FontAtlasLabel::initWithString("Text", 2.0);
    // Asking for the size builds whatever is stale, so the label needs no new data afterwards,
    // even before its first draw.
    const gfx::Size size = label->labelSize();
    EXPECT_EQ(size.width, std::round(size.width));
    EXPECT_FALSE(label->needsNewVBO());
    target(64, 64);
    label->drawAtPoint({3, 4}, ctx);
    EXPECT_FALSE(label->needsNewVBO());
    const std::vector<uint8_t> first = label->copyVertexData();
    label->drawAtPoint({3, 4}, ctx);
    EXPECT_EQ(label->copyVertexData(), first) << "same point, same data";
    // The point is part of the vertex positions rather than a transform set at draw time, so
    // moving a label costs a rebuild.
    label->drawAtPoint({5, 4}, ctx);
    EXPECT_NE(label->copyVertexData(), first) << "a new point rebuilds";

    // The switch takes effect at the next draw: drawing uncached gives the buffer object up, and
    // drawing cached creates it again.
    label->setCacheAsVBO(false);
    label->drawInContext(ctx);
    EXPECT_FALSE(label->vbo());
    label->setCacheAsVBO(true);
    label->drawInContext(ctx);
    EXPECT_TRUE(label->vbo());

    label->setBackingMultiplier(-1);
    EXPECT_EQ(label->backingMultiplier(), 1.0);
    label->setFont(std::nullopt);
    EXPECT_EQ(label->font(), FontAtlasLabel::defaultFont());

    // A new layout of the atlas marks the label stale.
    label->labelSize();
    // The label listens to the registered atlas for its font, so the notice must carry that same
    // object. The check follows at once, with no run of the main queue, because post reaches its
    // observers before it returns.
    Ref<FontAtlas> atlas = FontAtlas::fontAtlasForFont(label->font());
    FontAtlas::notificationCenter().post(FontAtlas::kFontAtlasBufferRefreshNotification, atlas);
    EXPECT_TRUE(label->needsNewVBO());

    logging::Capture capture;
    label->drawInContext(nullptr, -1);
    EXPECT_TRUE(capture.contains("err: bailing, context nil"));
}

TEST_F(FontAtlasLabelTest, LabelsDrawnOnOtherThreadsWhileConfiguredHereStayConsistent) {
    std::vector<Ref<FontAtlasLabel>> labels;
    // Three font sizes give each label an atlas of its own. The contention tested is between each
    // label's drawing thread and the main thread that changes its string.
    for (int i = 0; i < 3; ++i)
        labels.push_back(FontAtlasLabel::initWithString("start", gfx::FontDescription{"DejaVu Sans", 40.0 + i}));
    std::atomic<bool> stop{false};
    std::vector<std::thread> drawers;
    for (auto& label : labels) {
        // The label is captured by value so that the thread holds its own reference; stop is
        // captured by reference and must outlive the join below.
        drawers.emplace_back([&stop, label] {
            // A GL context can be current on one thread at a time, so each drawer creates its own
            // and holds the lock until its objects are deleted.
            Ref<gl::Context> own = gl::Context::create();
            gl::ContextLock lock(own);
            GLuint tex = 0, fbo = 0;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            // The point changes with every pass, so each draw has to rebuild the vertices instead
            // of reusing them, which is where it meets the main thread's changes.
            for (int n = 0; n < 200 && !stop; ++n) label->drawAtPoint({double(n % 3), 0}, own);
            glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &tex);
        });
    }
    for (int n = 0; n < 60; ++n)
        for (auto& label : labels) {
            label->setString("value " + std::to_string(n));
            label->setString("\xC3\x80\xC3\x81 " + std::to_string(n));
            dispatch::runMainQueueUntil([] { return false; }, 0.001);
        }
    stop = true;
    for (auto& t : drawers) t.join();
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    for (auto& label : labels) {
        // Brings the label up to date with its last string before the counts are read. That string
        // is two accented letters, a space and "59": 5 glyphs of 4 vertices each, the space
        // included.
        label->labelSize();
        EXPECT_EQ(label->counts().charVertCount, 4u * 5);
    }
}

}  // namespace
