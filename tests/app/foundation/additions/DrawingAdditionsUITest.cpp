/*
 * Draws into small images and an offscreen GL framebuffer, then reads pixels back to check paths,
 * shadings, image conversion, file output and scaling. Expected colours are compared as 8-bit
 * channels with a small tolerance, because blending and rounding may differ by a step or two.
 * Image rows count from the top while drawing coordinates count from the bottom, so many checks
 * turn on which row a rectangle lands in. The GL test needs a display and is skipped when no
 * context can be created.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/additions/PlatformAdditions.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "tests/support/TestEnvironment.h"

using gfx::Rect;
using ui::Color;

namespace {
// Sets the pixels directly instead of drawing, so the source images do not depend on the drawing
// code under test.
Ref<ui::Image> filled(int w, int h, const Color& c) {
    auto image = ui::Image::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->setColorAt(x, y, c);
    return image;
}

// 8-bit channels of a pixel (x from the left, y from the top).
std::array<int, 4> rgba(const ui::Image& image, int x, int y) {
    // The packed value holds red in the highest byte and alpha in the lowest.
    uint32_t v = image.rgbaAt(x, y);
    return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

// Clamps and rounds to the nearest step, so 0.5 becomes 128 (127.5 rounded up) and values outside
// 0 to 1 cannot leave the byte range.
std::array<int, 4> bytes(const Color& c) {
    auto b = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return {b(c.red), b(c.green), b(c.blue), b(c.alpha)};
}

void expectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}
}  // namespace

TEST(DrawingAdditions, RoundedRectanglePaths) {
    const Rect r(10, 20, 40, 20);
    // A corner mask of 0 rounds nothing, whatever the radius. The path starts in the middle of the
    // minY edge, at x = 10 + 40 / 2 = 30, and then runs through the four corners to end at (10,
    // 20).
    const gfx::Path plain = bezierpaths::roundRectPathInRect(r, 5, 0);
    ASSERT_EQ(plain.elements().size(), 5u);  // move, four corners, left open
    EXPECT_EQ(plain.elements()[0].points[0], (gfx::Point{30, 20}));
    EXPECT_EQ(plain.elements()[4].points[0], (gfx::Point{10, 20}));
    EXPECT_EQ(plain.boundingBox(), r);

    // Flattens a path to its points, so that two paths can be compared by shape.
    auto points = [](const gfx::Path& p) {
        std::vector<gfx::Point> out;
        for (const auto& e : p.elements())
            for (const auto& pt : e.points) out.push_back(pt);
        return out;
    };
    // The sign of the radius is ignored.
    EXPECT_EQ(points(bezierpaths::roundRectPathInRect(r, -4)), points(bezierpaths::roundRectPathInRect(r, 4)));

    // The radius is limited to half the shorter side, 20 / 2 = 10. The left cap is then centred on
    // (20, 30): (12, 30) is 8 away and inside, while (11, 21) is about 12.7 away and outside.
    const gfx::Path capsule = bezierpaths::roundRectPathInRect(r, 90);  // radius becomes 10: round ends
    for (const auto& e : capsule.elements()) ASSERT_NE(e.type, gfx::Path::ElementType::Close);
    EXPECT_TRUE(capsule.containsPoint({30, 30}));
    EXPECT_TRUE(capsule.containsPoint({12, 30}));   // on the end cap's middle
    EXPECT_FALSE(capsule.containsPoint({11, 21}));  // cut off at the corner
    EXPECT_FALSE(capsule.containsPoint({49, 39}));

    // Only the maxX, maxY corner is rounded here, so a point just inside that corner falls outside
    // the path while the same spot at other corners stays in.
    const gfx::Path one = bezierpaths::roundRectPathInRect(r, 8, bezierpaths::kCornerMaxXMaxY);
    EXPECT_FALSE(one.containsPoint({49.5, 39.5}));
    EXPECT_TRUE(one.containsPoint({10.5, 39.5}));
    EXPECT_TRUE(one.containsPoint({49.5, 20.5}));
    // A radius that is not a number must not spread into the coordinates; the bounds stay those of
    // the rectangle.
    EXPECT_EQ(bezierpaths::roundRectPathInRect(Rect(0, 0, 10, 10), NAN).boundingBox(), Rect(0, 0, 10, 10));
}

TEST(DrawingAdditions, ThreeBandShadings) {
    struct Case {
        double height;
        double band;
    };
    // These values fit a fifth of the height, rounded down: 7 / 5 = 1.4 gives 1 and 4 / 5 gives 0.
    // A negative height counts by its size.
    const Case cases[] = {{7, 1}, {4, 0}, {10, 2}, {-10, 2}, {0.5, 0}};
    for (const Case& c : cases) EXPECT_EQ(bezierpaths::threePieceBandHeight(Rect(0, 0, 5, c.height)), c.band);

    // The outer bands scale the colour by 1.08 and 0.92, so red 0.5 becomes 0.54 at maxY and 0.46
    // at minY. The bands are opaque, while the middle keeps the alpha of 0.5 that was passed in.
    const bezierpaths::Components grey{0.5, 0.25, 0.75, 0.5};
    auto image = ui::Image::make(4, 10);
    {
        auto context = gfx::Context::forImage(image);
        bezierpaths::drawThreePieceGradientInRect(*context, Rect(0, 0, 4, 10), grey);
    }
    // Image rows run from the top: rows 0-1 are the maxY band, 8-9 the minY band.
    expectNear(rgba(*image, 1, 0), bytes(Color{0.54, 0.27, 0.81, 1}), 2, "maxY band");
    expectNear(rgba(*image, 1, 5), bytes(Color{0.5, 0.25, 0.75, 0.5}), 2, "middle");
    expectNear(rgba(*image, 1, 9), bytes(Color{0.46, 0.23, 0.69, 1}), 2, "minY band");

    auto small = ui::Image::make(4, 4);
    {
        auto context = gfx::Context::forImage(small);
        // With a height of 4 the band height is 0, so the middle colour fills the whole rectangle.
        bezierpaths::drawThreePieceGradientInRect(*context, Rect(0, 0, 4, 4), bezierpaths::Components{1, 0, 0, 1});
    }
    for (int y = 0; y < 4; ++y) expectNear(rgba(*small, 2, y), {255, 0, 0, 255}, 1, "no bands when 4 high");

    // The plain shading works on the rectangle given, not the whole view.
    auto shaded = filled(10, 20, Color{0.5, 0.5, 0.5, 1});
    {
        auto context = gfx::Context::forImage(shaded);
        bezierpaths::drawThreePieceGradientInRect(*context, Rect(0, 4, 10, 8));  // rows 8..15 from the top
    }
    // Row 14 is near the lower edge of the rectangle and row 8 is its top row. Row 11 lies in the
    // middle, where the shading leaves the grey alone, and row 18 lies outside it.
    EXPECT_LT(rgba(*shaded, 5, 14)[0], 127);  // bottom quarter of the rectangle: darker
    EXPECT_GT(rgba(*shaded, 5, 8)[0], 128);   // top quarter: lighter
    expectNear(rgba(*shaded, 5, 11), {128, 128, 128, 255}, 1, "middle of the rectangle");
    expectNear(rgba(*shaded, 5, 18), {128, 128, 128, 255}, 1, "below the rectangle");

    // The shadings paint only over what is drawn: transparent pixels stay so, whatever the mode before.
    auto partial = ui::Image::make(10, 20);
    {
        auto context = gfx::Context::forImage(partial);
        context->setFillColor(Color{0.5, 0.5, 0.5, 1});
        context->fillRect(Rect(0, 0, 5, 20));  // left half
        bezierpaths::drawThreePieceGradientInRect(*context, Rect(0, 0, 10, 20));
        bezierpaths::drawDarkGradientInRect(*context, Rect(0, 0, 10, 20));
        bezierpaths::drawLightGradientInRect(*context, Rect(0, 0, 10, 20));
        context->setFillColor(Color{0, 0, 1, 1});
        // Column 9 was transparent until now, which makes it a good probe: if the shadings left
        // behind a mode that paints only over drawn pixels, this blue would not appear.
        context->fillRect(Rect(9, 0, 1, 1));  // the mode does not leak out of the shadings
    }
    for (int y : {1, 10, 18}) {
        EXPECT_EQ(rgba(*partial, 7, y)[3], 0) << "row " << y;
        EXPECT_EQ(rgba(*partial, 2, y)[3], 255) << "row " << y;
    }
    EXPECT_LT(rgba(*partial, 2, 18)[0], 127);  // the bottom band darkens what is drawn
    expectNear(rgba(*partial, 9, 19), {0, 0, 255, 255}, 1, "normal mode after");
}

TEST(DrawingAdditions, FlattenTintFlip) {
    auto red = filled(20, 10, Color{1, 0, 0, 1});
    // Without a sizing mode the 20x10 image is stretched to fill the square, so red reaches the
    // corners and none of the black background shows.
    auto flat = images::createFlattenedBitmapRepresentationWithSize(red, {10, 10}, Color{0, 0, 0, 1});
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->width(), 10);
    expectNear(rgba(*flat, 0, 0), {255, 0, 0, 255}, 1, "stretched");
    expectNear(rgba(*flat, 9, 9), {255, 0, 0, 255}, 1, "stretched");

    // Fractional sizes are cut to whole pixels, giving 10x10. Fitting 20x10 into that keeps the
    // proportions, so the image becomes 10x5 and is centred, with background above and below.
    auto fit =
        images::createFlattenedBitmapRepresentationWithSize(red, {10.7, 10.2}, Color{0, 0, 0, 1}, KXSizingMode_Fit);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->width(), 10);
    EXPECT_EQ(fit->height(), 10);
    expectNear(rgba(*fit, 5, 0), {0, 0, 0, 255}, 1, "fit leaves the background above");
    expectNear(rgba(*fit, 5, 5), {255, 0, 0, 255}, 1, "fit middle");

    auto clear = images::createFlattenedBitmapRepresentationWithSize(red, {10, 10});
    ASSERT_TRUE(clear);
    EXPECT_EQ(rgba(*clear, 5, 5)[3], 0);  // source-atop over nothing stays transparent
    // A zero width, a size far too large for a bitmap and a null image are each refused with null.
    EXPECT_EQ(images::createFlattenedBitmapRepresentationWithSize(red, {0, 10}, Color{0, 0, 0, 1}), nullptr);
    EXPECT_EQ(images::createFlattenedBitmapRepresentationWithSize(red, {1e12, 10}, Color{0, 0, 0, 1}), nullptr);
    EXPECT_EQ(images::createFlattenedBitmapRepresentationWithSize(nullptr, {10, 10}, Color{0, 0, 0, 1}), nullptr);

    auto half = filled(4, 4, Color{1, 1, 1, 0.5});
    // With no tint there is nothing to do, so the caller gets the same object and not a copy. A
    // real tint makes a new image, which is why the source is checked again afterwards.
    EXPECT_EQ(images::tintedImageWithColor(half, std::nullopt), half);  // the very same image
    auto tinted = images::tintedImageWithColor(half, Color{0, 0, 1, 1});
    ASSERT_TRUE(tinted);
    EXPECT_NE(tinted, half);
    expectNear(rgba(*tinted, 2, 2), {0, 0, 255, 128}, 1, "tinted keeps the opacity");
    expectNear(rgba(*half, 2, 2), {255, 255, 255, 128}, 1, "original untouched");

    // One marked corner is enough to show the direction: the pixel moves from row 0 to row 2 but
    // stays in column 0, so the flip is vertical only.
    auto marked = ui::Image::make(3, 3);
    marked->setColorAt(0, 0, Color{0, 1, 0, 1});
    auto flipped = images::flippedImage(marked);
    ASSERT_TRUE(flipped);
    expectNear(rgba(*flipped, 0, 2), {0, 255, 0, 255}, 0, "top row moved to the bottom");
    EXPECT_EQ(rgba(*flipped, 0, 0)[3], 0);

    auto mask = ui::Image::make(9, 2);
    // Nine columns split into thirds of three: 0 to 2, 3 to 5 and 6 to 8. The mask's grey does not
    // affect the result; only its alpha carries over, so column 4 comes out half opaque. Row 1 is
    // left transparent.
    for (int x = 0; x < 9; ++x) mask->setColorAt(x, 0, Color{0.3, 0.3, 0.3, x == 4 ? 0.5 : 1.0});
    auto bands = images::tintBWImageTileWithColors(mask, Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1});
    ASSERT_TRUE(bands);
    expectNear(rgba(*bands, 1, 0), {255, 0, 0, 255}, 1, "first third");
    expectNear(rgba(*bands, 4, 0), {0, 255, 0, 128}, 1, "second third, half opaque");
    expectNear(rgba(*bands, 8, 0), {0, 0, 255, 255}, 1, "last third");
    EXPECT_EQ(rgba(*bands, 4, 1)[3], 0);  // transparent where the image is
    // All three colours are required; one absent colour gives no image.
    EXPECT_EQ(images::tintBWImageTileWithColors(mask, Color{}, std::nullopt, Color{}), nullptr);
}

TEST(DrawingAdditions, EncodingAndLoading) {
    logging::Capture log;
    EXPECT_EQ(images::PNGRepresentation(nullptr), std::nullopt);
    EXPECT_TRUE(log.contains("\t\tERR: rep was nil -[NSImage(NSImageAdditions) PNGRepresentation]"));
    auto png = images::PNGRepresentation(filled(3, 3, Color{1, 0, 0, 1}));
    ASSERT_TRUE(png);
    ASSERT_GE(png->size(), 8u);
    // A PNG signature has the letters "PNG" after its first byte.
    EXPECT_EQ((*png)[1], 'P');

    const std::string dir = testenv::makeTempFolder("draw");
    // The name has no extension, so the format cannot come from the path. The first two bytes,
    // 0xFF 0xD8, are the JPEG start marker.
    const std::string jpeg = dir + "/thumb";
    EXPECT_TRUE(images::saveJPEGToPath(filled(16, 8, Color{0, 0, 1, 1}), jpeg));
    std::ifstream in(jpeg, std::ios::binary);
    std::vector<unsigned char> head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(head.size(), 2u);
    EXPECT_EQ(head[0], 0xFF);
    EXPECT_EQ(head[1], 0xD8);
    std::vector<unsigned char> best;
    {
        auto noisy = filled(32, 32, Color{0, 0, 1, 1});
        // Scatters changing colours over every third pixel. A flat image would compress to nearly
        // the same size at either quality and could not show that the setting is used.
        for (int i = 0; i < 32 * 32; i += 3) noisy->setColorAt(i % 32, i / 32, Color{1, (i % 7) / 7.0, 0, 1});
        ASSERT_TRUE(images::saveJPEGToPath(noisy, dir + "/best.jpg", 1.0));
        ASSERT_TRUE(images::saveJPEGToPath(noisy, dir + "/small.jpg", 0.1));
        std::ifstream a(dir + "/best.jpg", std::ios::binary), b(dir + "/small.jpg", std::ios::binary);
        best.assign(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>());
        std::vector<unsigned char> small((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        EXPECT_GT(best.size(), small.size()) << "the quality is honoured";
        // A quality that is not a number is refused before anything is written, so no file is left
        // behind. The same holds for a null image below.
        EXPECT_FALSE(images::saveJPEGToPath(noisy, dir + "/nan.jpg", NAN));
        EXPECT_FALSE(std::ifstream(dir + "/nan.jpg").good());
    }
    EXPECT_FALSE(images::saveJPEGToPath(nullptr, dir + "/none.jpg"));
    EXPECT_FALSE(std::ifstream(dir + "/none.jpg").good());
    EXPECT_FALSE(images::saveJPEGToPath(filled(2, 2, Color{}), dir + "/missing-folder/x.jpg"));

    struct Size {
        double pw, ph;
        long max;
        std::optional<std::pair<int, int>> expected;
    };
    // The longer side is brought down to the maximum and the other follows in proportion:
    // 1000x3000 is scaled by 640 / 3000, so the width is 213.3, cut to 213. Sizes that already fit
    // are not enlarged. A side below one pixel, a maximum of 0 or a value that is not a number
    // gives no size.
    const Size sizes[] = {
        {1920, 1080, 640, std::make_pair(640, 360)},
        {300, 200, 640, std::make_pair(300, 200)},
        {1000, 3000, 640, std::make_pair(213, 640)},
        {5000, 1, 640, std::make_pair(640, 1)},  // never below 1
        {1, 5000, 640, std::make_pair(1, 640)},
        {0, 100, 640, std::nullopt},
        {100, 0.5, 640, std::nullopt},
        {100, 100, 0, std::nullopt},
        {NAN, 100, 640, std::nullopt},
    };
    for (const Size& s : sizes)
        EXPECT_EQ(bitmaps::scaledSizeForPixels(s.pw, s.ph, s.max), s.expected) << s.pw << "x" << s.ph;

    auto picture = filled(96, 48, Color{0, 0, 1, 1});
    // The red block is 2x2 because the image is halved to 48x24 below, which turns the block into
    // one pixel. A single red pixel would be averaged with its blue neighbours and could miss the
    // threshold.
    picture->setColorAt(0, 0, Color{1, 0, 0, 1});
    picture->setColorAt(1, 0, Color{1, 0, 0, 1});
    picture->setColorAt(0, 1, Color{1, 0, 0, 1});
    picture->setColorAt(1, 1, Color{1, 0, 0, 1});
    const std::string file = dir + "/picture.png";
    ASSERT_TRUE(picture->writeToFile(file));
    auto rep = bitmaps::createImageRepForPath(file, 48);
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->width(), 48);
    EXPECT_EQ(rep->height(), 24);
    EXPECT_GT(rgba(*rep, 0, 23)[0], 128);  // the picture's top-left corner is in the last row
    EXPECT_LT(rgba(*rep, 0, 0)[0], 128);
    // The limit is larger than the picture, which therefore keeps its own width.
    auto same = bitmaps::createImageRepForPath(file, 640);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width(), 96);
    EXPECT_EQ(bitmaps::createImageRepForPath(file, 0), nullptr);
    EXPECT_EQ(bitmaps::createImageRepForPath(std::nullopt, 64), nullptr);
    EXPECT_EQ(bitmaps::createImageRepForPath(dir + "/absent.png", 64), nullptr);
}

// Fixed-function GL on the headless display: the shading's quads land in the framebuffer, and
// the state dump names every capability.
TEST(DrawingAdditions, GLShadingAndStateDump) {
    Ref<gl::Context> context = gl::Context::create();
    if (!context) GTEST_SKIP() << "no GL display";
    // GL calls act on the thread's current context, so the lock has to be held for the rest of the
    // test, including the deletions at the end.
    gl::ContextLock lock(context);
    ASSERT_TRUE(lock.bound());
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A null pointer allocates the 4x10 texture without filling it, so its contents are undefined
    // until the clear below.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 10, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 4, 10);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps one unit to one pixel with the origin at the lower left. The rectangle then covers the
    // framebuffer exactly, and row 0 of the pixels read back is the minY edge.
    glOrtho(0, 4, 0, 10, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Unlike the image version, the bands keep the alpha they are given. The colours scale the
    // same way: 0.5 * 0.92 * 255 is about 117 and 0.5 * 1.08 * 255 about 138.
    bezierpaths::drawThreePieceGLGradientInRect(Rect(0, 0, 4, 10), {0.5, 0.5, 0.5, 0.5}, context);
    // A null context must draw nothing; otherwise this white would replace the greys checked
    // below.
    bezierpaths::drawThreePieceGLGradientInRect(Rect(0, 0, 4, 10), {1, 1, 1, 1}, nullptr);  // nothing
    std::vector<uint8_t> pixels(4 * 10 * 4);
    glReadPixels(0, 0, 4, 10, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // A row is 4 pixels of 4 bytes, hence the step of 16. That is already a multiple of GL's
    // default 4-byte row alignment, so the rows have no padding.
    auto at = [&](int row) {
        return std::array<int, 4>{pixels[row * 16], pixels[row * 16 + 1], pixels[row * 16 + 2], pixels[row * 16 + 3]};
    };
    expectNear(at(0), {117, 117, 117, 128}, 2, "minY band keeps alpha");
    expectNear(at(5), {128, 128, 128, 128}, 2, "middle");
    expectNear(at(9), {138, 138, 138, 128}, 2, "maxY band");

    logging::Capture log;
    glcontexts::postDetails(context);
    // The null call must log nothing, which is why the separator line is expected exactly once.
    glcontexts::postDetails(nullptr);
    const auto lines = log.lines();
    EXPECT_EQ(log.count("************************"), 1u);
    EXPECT_TRUE(log.contains("GLAdditions:postDetails:"));
    EXPECT_TRUE(log.contains("\t\t alpha test is 0"));
    EXPECT_TRUE(log.contains("\t\t map2 tex coord 4 is 0"));
    EXPECT_TRUE(log.contains("\t\t tex gen t is 0"));
    // Each reported state has its own line with this indent, so adding or removing a state in the
    // dump means changing this count.
    EXPECT_EQ(log.count("\t\t "), 42u);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
}
