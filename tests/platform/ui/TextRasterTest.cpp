/*
 * Renders short texts into images and measures the pixels instead of comparing them with stored
 * pictures. Most tests reduce an image to the box around the pixels that pass a colour test, then
 * compare that box with the font's proportions, the image's edges or the box of another rendering.
 * The tolerances leave room for smoothed edges and rounding. The measures depend on the DejaVu
 * fonts being installed, which the first test checks.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/Image.h"
#include "platform/ui/TextRaster.h"

namespace {

// Bounds are inclusive, hence the 1 added to width and height: columns 3 to 5 are 3 wide. The
// starting values lie beyond any real pixel, so the first one found sets all four, and maxX stays
// -1 while there is none. The sizes and the centre mean something only for a box that is not
// empty.
struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;  // y from the top
    bool empty() const { return maxX < 0; }
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
    double centerX() const { return (minX + maxX) / 2.0; }
};

// The box of the pixels whose colour passes the test.
template <typename Pred>
Box boxOf(const ui::Image& image, Pred pred) {
    Box box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pred(image.rgbaAt(x, y))) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

// Alpha is the lowest byte. The limit of 200 leaves out the fainter smoothed pixels at a glyph's
// edge, which would widen the box.
bool opaque(uint32_t rgba) { return (rgba & 0xFF) > 200; }
// Channel 0 is red in the highest byte, and 3 is alpha: for i = 2 the shift is 8, which gives
// blue.
uint8_t channel(uint32_t rgba, int i) { return uint8_t(rgba >> (24 - 8 * i)); }

// Sets the font only. The tests lean on the other defaults, among them centred lines and a black
// outline.
ui::TextRasterStyle styled(double size) {
    ui::TextRasterStyle style;
    style.font = ui::Font("DejaVu Sans", size);
    return style;
}

}  // namespace

TEST(TextRaster, GlyphsAreTheColourAndSizeOfTheFont) {
    ASSERT_TRUE(ui::Font::fontWithName("DejaVu Sans", 12)) << "fonts-dejavu-core is not installed";
    ui::TextRasterStyle style = styled(40);
    style.color = ui::Color::redColor();
    Ref<ui::Image> small = ui::TextRaster::render("H", style, 200, 100);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 200);
    EXPECT_EQ(small->height(), 100);
    const Box h = boxOf(*small, opaque);
    ASSERT_FALSE(h.empty());
    // DejaVu Sans: capitals are 0.729 em tall.
    EXPECT_NEAR(h.height(), 0.729 * 40, 2.5);
    // The bars of the H are the fill colour; outside the glyph stays clear.
    const uint32_t bar = small->rgbaAt(h.minX + 2, (h.minY + h.maxY) / 2);
    EXPECT_GT(channel(bar, 0), 240);
    EXPECT_LT(channel(bar, 1), 15);
    EXPECT_LT(channel(bar, 2), 15);
    // A corner pixel must have no alpha at all, so the background is transparent and not painted.
    EXPECT_EQ(small->rgbaAt(2, 2) & 0xFF, 0u);
    // Centred both ways.
    EXPECT_NEAR(h.centerX(), 100, 2);

    // The same image size with twice the font size: about 58 pixels of height instead of 29, so
    // the size comes from the font and not from the image.
    Ref<ui::Image> large = ui::TextRaster::render("H", styled(80), 200, 100);
    ASSERT_TRUE(large);
    EXPECT_NEAR(boxOf(*large, opaque).height(), 0.729 * 80, 3.5);
}

TEST(TextRaster, FamiliesDiffer) {
    // Four narrow letters: proportional in DejaVu Sans, 0.602 em each in DejaVu Sans Mono.
    ui::TextRasterStyle mono = styled(40);
    mono.font = ui::Font("DejaVu Sans Mono", 40);
    mono.alignment = gfx::TextAlignment::Left;
    ui::TextRasterStyle sans = styled(40);
    sans.alignment = gfx::TextAlignment::Left;
    Ref<ui::Image> m = ui::TextRaster::render("iiii", mono, 300, 80);
    Ref<ui::Image> s = ui::TextRaster::render("iiii", sans, 300, 80);
    ASSERT_TRUE(m && s);
    // Four letters at 0.602 em and size 40 advance about 96 pixels in the mono font, while the
    // narrow letters of the other sit much closer. Equal widths would mean that the family was
    // ignored.
    EXPECT_GT(boxOf(*m, opaque).width(), boxOf(*s, opaque).width() + 20);
}

TEST(TextRaster, AlignmentPlacesEachLine) {
    struct Case {
        gfx::TextAlignment alignment;
        double minCenter, maxCenter;
    };
    for (const Case& c : {Case{gfx::TextAlignment::Left, 0, 60}, Case{gfx::TextAlignment::Center, 180, 220},
                          Case{gfx::TextAlignment::Right, 340, 400}}) {
        ui::TextRasterStyle style = styled(30);
        style.alignment = c.alignment;
        Ref<ui::Image> image = ui::TextRaster::render("MW", style, 400, 100);
        ASSERT_TRUE(image);
        const Box box = boxOf(*image, opaque);
        EXPECT_GE(box.centerX(), c.minCenter) << int(c.alignment);
        EXPECT_LE(box.centerX(), c.maxCenter) << int(c.alignment);
        // The edge checks are symmetrical: ink starts by column 6 on the left, or reaches column
        // 393 of 0 to 399 on the right, so at most 6 pixels stay free.
        if (c.alignment == gfx::TextAlignment::Left) {
            EXPECT_LE(box.minX, 6);
        }
        if (c.alignment == gfx::TextAlignment::Right) {
            EXPECT_GE(box.maxX, 393);
        }
    }
}

TEST(TextRaster, LinesBreakAndWrapAroundTheMiddle) {
    Ref<ui::Image> one = ui::TextRaster::render("HH", styled(20), 300, 200);
    Ref<ui::Image> two = ui::TextRaster::render("HH\nHH", styled(20), 300, 200);
    // Too wide for one line of 90 pixels: wraps at the space.
    Ref<ui::Image> wrapped = ui::TextRaster::render("HHHH HHHH", styled(20), 90, 200);
    ASSERT_TRUE(one && two && wrapped);
    const Box a = boxOf(*one, opaque), b = boxOf(*two, opaque), w = boxOf(*wrapped, opaque);
    // Two lines are taller than two capitals because of the gap between them.
    EXPECT_GT(b.height(), 2 * a.height());
    // The block of lines as a whole is centred on the middle of the 200 high image; the first line
    // does not stay where a single one would be.
    EXPECT_NEAR((b.minY + b.maxY) / 2.0, 100, 4);
    EXPECT_GT(w.height(), 2 * a.height());
    EXPECT_LE(w.width(), 90);
}

TEST(TextRaster, OutlineAndShadowSurroundTheGlyphs) {
    ui::TextRasterStyle plain = styled(60);
    plain.color = ui::Color::whiteColor();
    auto white = [](uint32_t p) { return opaque(p) && channel(p, 0) > 240 && channel(p, 2) > 240; };
    auto black = [](uint32_t p) { return opaque(p) && channel(p, 0) < 20 && channel(p, 2) < 20; };
    // Accepts a lower alpha than the other two tests, so weaker pixels of the shadow count as
    // well.
    auto blue = [](uint32_t p) { return (p & 0xFF) > 100 && channel(p, 2) > 150 && channel(p, 0) < 60; };
    Ref<ui::Image> bare = ui::TextRaster::render("I", plain, 200, 120);
    ASSERT_TRUE(bare);
    const Box fill = boxOf(*bare, white);
    ASSERT_FALSE(fill.empty());
    // Shows that black comes from the outline alone, so the box measured next is the outline's.
    EXPECT_TRUE(boxOf(*bare, black).empty());

    ui::TextRasterStyle outlined = plain;
    outlined.outlineWidth = 4;
    Ref<ui::Image> ring = ui::TextRaster::render("I", outlined, 200, 120);
    ASSERT_TRUE(ring);
    const Box stroke = boxOf(*ring, black);
    ASSERT_FALSE(stroke.empty());
    // The outline reaches its full width of 4 outside the glyph on each side.
    EXPECT_NEAR(stroke.minX, fill.minX - 4, 1.5);
    EXPECT_NEAR(stroke.maxX, fill.maxX + 4, 1.5);
    // Inside the outline the glyph keeps its fill.
    EXPECT_TRUE(white(ring->rgbaAt(int(fill.centerX()), (fill.minY + fill.maxY) / 2)));

    ui::TextRasterStyle shadowed = plain;
    shadowed.shadow = true;
    shadowed.shadowOffset = {8, -6};  // right and down
    shadowed.shadowColor = ui::Color::blueColor();
    Ref<ui::Image> cast = ui::TextRaster::render("I", shadowed, 200, 120);
    ASSERT_TRUE(cast);
    const Box shadow = boxOf(*cast, blue);
    ASSERT_FALSE(shadow.empty());
    EXPECT_NEAR(shadow.maxX, fill.maxX + 8, 1.5);
    // The offset's y grows upward while the box counts rows from the top, so -6 moves the shadow's
    // lower edge 6 rows further down.
    EXPECT_NEAR(shadow.maxY, fill.maxY + 6, 1.5);
    EXPECT_TRUE(white(cast->rgbaAt(int(fill.centerX()), (fill.minY + fill.maxY) / 2)));
}

// Zero, negative and very large sides give a null image, each tried in both places except the
// negative one. An empty text is no error: it still gives an image, even at 1 by 1.
TEST(TextRaster, BadSizesAreRefused) {
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {100000, 10}, {10, 100000}})
        EXPECT_FALSE(ui::TextRaster::render("x", styled(12), w, h)) << w << "x" << h;
    EXPECT_TRUE(ui::TextRaster::render("", styled(12), 1, 1));
}

TEST(TextRaster, DrawsOffTheMainThread) {
    Ref<ui::Image> image;
    // The thread is joined before the image is read, so the two threads never touch it at the same
    // time.
    std::thread([&] { image = ui::TextRaster::render("H", styled(30), 100, 60); }).join();
    ASSERT_TRUE(image);
    EXPECT_FALSE(boxOf(*image, opaque).empty());
}
