// The image graph end to end: textures in, transforms, crops and kernels, rendered to pixels.

#include <gtest/gtest.h>

#include <optional>

#include "platform/coreimage/CIKernel.h"
#include "platform/coreimage/CISampler.h"
#include "platform/foundation/Log.h"
#include "tests/platform/coreimage/CoreImageTestSupport.h"

using namespace citest;

namespace {

class ImageGraphTest : public CITest {};

// Rectangle textures are addressed in texels and 2D textures in 0 to 1, so both targets are run
// through the same checks. A tolerance of half an 8-bit step means that the bytes must match
// exactly.
TEST_F(ImageGraphTest, TextureRendersUnchangedInBothTargetsAndFlipped) {
    const Pixels in = fixture();
    for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE)}) {
        auto img = image(in, target);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->extent(), gfx::Rect(0, 0, 8, 6));
        EXPECT_LT(difference(read(img, img->extent()), in), 0.5 / 255) << target;
        auto tex = upload(in, target);
        // The image is given just the GL name, so `tex` holds the texture until the read is done.
        // With the flipped flag set, row 0 of the result must be the texture's row 5.
        auto flipped = CIImage::initWithTexture(tex->name(), {8, 6}, true, "sRGB", target);
        const Pixels out = read(flipped, flipped->extent());
        EXPECT_LT(difference(out, generate(8, 6, [&](int x, int y) { return in.at(x, 5 - y); })), 0.5 / 255);
    }
}

TEST_F(ImageGraphTest, RegisteredFilterRendersThroughItsKernel) {
    auto filter = CIFilter::filterWithName("CIColorMatrix");
    ASSERT_TRUE(filter);
    // Opaque, so that the matrix gives the same colours whether it works on premultiplied values
    // or not.
    const Pixels in = fixture(8, 6, true);
    filter->setValue(image(in), kCIInputImageKey);
    // Swap red and blue, add 0.25 to green.
    filter->setValue(CIVector::vectorWithXYZW(0, 0, 1, 0), "inputRVector");
    // Each vector is multiplied with the input's RGBA to give one output channel, so (1, 0, 0, 0)
    // here makes the new blue from the old red. Green has no vector set and stays as it was.
    filter->setValue(CIVector::vectorWithXYZW(1, 0, 0, 0), "inputBVector");
    filter->setValue(CIVector::vectorWithXYZW(0, 0, 0, 0.25), "inputBiasVector");
    auto out = filter->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), gfx::Rect(0, 0, 8, 6));
    const Pixels expected = generate(8, 6, [&](int x, int y) {
        RGBA c = in.at(x, y);
        return RGBA{c[2], std::min(1.0, c[1]), c[0], 1.0};
    });
    // Bias goes to alpha only here (already 1).
    EXPECT_LT(difference(read(out, out->extent()), expected), 1.5 / 255);
}

// Each case builds a small graph on the same image, reads a fixed area of it and compares that
// with a formula on the input pixels. Areas larger than the result also check that its
// surroundings are transparent.
TEST_F(ImageGraphTest, TransformsCropsAndKernelsCompose) {
    const Pixels in = fixture(8, 6, true);
    auto img = image(in);
    struct Case {
        const char* name;
        std::function<Ref<CIImage>(const Ref<CIImage>&)> make;
        gfx::Rect bounds;
        // The coordinates count from the corner of `bounds`, not from the image's origin. In the
        // mirror case the area starts at -8, so x = 0 stands for column -8, which shows input
        // column 7.
        std::function<RGBA(int x, int y)> expect;  // in bounds' pixel coordinates
    };
    const RGBA clear{0, 0, 0, 0};
    const Case cases[] = {
        {"translate",
         [](auto i) { return i->imageByApplyingTransform(gfx::AffineTransform::translation(3, 2)); },
         {0, 0, 12, 9},
         [&](int x, int y) { return x >= 3 && y >= 2 && x < 11 && y < 8 ? in.at(x - 3, y - 2) : clear; }},
        {"mirror",
         [](auto i) { return i->imageByApplyingTransform(gfx::AffineTransform::scaling(-1, 1)); },
         {-8, 0, 8, 6},
         [&](int x, int y) { return in.at(7 - x, y); }},
        {"crop",
         [](auto i) {
             // A crop leaves the remaining pixels where they were: columns 2 to 4 and rows 1 to 4
             // keep their coordinates, and the rest of the area reads as clear.
             return i->imageByCroppingToRect({2, 1, 3, 4});
         },
         {0, 0, 8, 6},
         [&](int x, int y) { return x >= 2 && x < 5 && y >= 1 && y < 5 ? in.at(x, y) : clear; }},
        {"crop then move",
         [](auto i) {
             return i->imageByCroppingToRect({2, 1, 3, 4})
                 ->imageByApplyingTransform(gfx::AffineTransform::translation(-2, -1));
         },
         {0, 0, 3, 4},
         [&](int x, int y) { return in.at(x + 2, y + 1); }},
        {"rotate 90 of a crop",
         [](auto i) {
             // The matrix sends (x, y) to (6 - y, x), so the crop of 4x6 becomes 6x4. Read
             // backwards, output pixel (x, y) comes from input column y and row 5 - x: (0, 0)
             // shows input (0, 5).
             return i->imageByCroppingToRect({0, 0, 4, 6})
                 ->imageByApplyingTransform(gfx::AffineTransform{0, 1, -1, 0, 6, 0});
         },
         {0, 0, 6, 4},
         [&](int x, int y) { return in.at(y, 5 - x); }},
    };
    for (const Case& c : cases) {
        auto out = c.make(img);
        ASSERT_TRUE(out) << c.name;
        const Pixels expected = generate(int(c.bounds.width()), int(c.bounds.height()), c.expect);
        // A read-back of the wrong size fails as well, since difference() then returns 2.
        EXPECT_LT(difference(read(out, c.bounds), expected), 1.5 / 255) << c.name;
    }
}

// A kernel reading one pixel to its right gives the same texels however its pass lies: at the
// origin, over moved bounds, over a moved image and over one moved there and back (each a
// program of its own), transparent beyond the image's edge and outside the kernel's domain.
TEST_F(ImageGraphTest, AKernelReadsTheSameTexelsWhereverItsPassLies) {
    auto kernel = CIKernel::kernelWithString(
        "kernel vec4 right(sampler src) { return sample(src, destCoord() + vec2(1.0, 0.0)); }");
    ASSERT_TRUE(kernel);
    const Pixels in = fixture();
    const RGBA clear{0, 0, 0, 0};
    // The expected result in the source's own coordinates. Column 7 asks for column 8, which does
    // not exist, and must be clear.
    auto shifted = [&](int x, int y) { return x + 1 >= 0 && x + 1 < 8 && y >= 0 && y < 6 ? in.at(x + 1, y) : clear; };
    auto right = [&](const Ref<CIImage>& source) {
        auto sampler = CISampler::samplerWithImage(source);
        // The sampler's definition is used as the domain, so the kernel draws just where its
        // source lies, even where a pixel outside could read a texel.
        return kernel->applyWithExtent(sampler->definition(), {sampler});
    };
    auto moved = [](const Ref<CIImage>& i, double dx, double dy) {
        return i->imageByApplyingTransform(gfx::AffineTransform::translation(dx, dy));
    };
    struct Case {
        const char* name;
        GLenum target;
        std::function<Ref<CIImage>(const Ref<CIImage>&)> make;
        gfx::Rect bounds;
        std::function<RGBA(int x, int y)> expect;  // in bounds' pixel coordinates
    };
    // With moved bounds, local (0, 0) is pixel (2, 1), which reads input (3, 1). In the case read
    // from the origin, pixel (2, 2) has the image's first column to its right but lies outside the
    // kernel's domain, so it is clear.
    const Case cases[] = {
        {"at the origin", GL_TEXTURE_2D, right, {0, 0, 8, 6}, shifted},
        {"at the origin, rectangle texture", GL_TEXTURE_RECTANGLE, right, {0, 0, 8, 6}, shifted},
        {"moved bounds", GL_TEXTURE_2D, right, {2, 1, 6, 5}, [&](int x, int y) { return shifted(x + 2, y + 1); }},
        {"moved image", GL_TEXTURE_2D, [&](auto i) { return right(moved(i, 3, 2)); }, {3, 2, 8, 6}, shifted},
        {"moved image, rectangle texture",
         GL_TEXTURE_RECTANGLE,
         [&](auto i) { return right(moved(i, 3, 2)); },
         {3, 2, 8, 6},
         shifted},
        {"moved image, from the origin",
         GL_TEXTURE_2D,
         [&](auto i) { return right(moved(i, 3, 2)); },
         {0, 0, 12, 9},
         [&](int x, int y) { return x >= 3 && y >= 2 && x < 11 && y < 8 ? shifted(x - 3, y - 2) : clear; }},
        {"moved there and back",
         GL_TEXTURE_2D,
         [&](auto i) { return right(moved(moved(i, 3, 2), -3, -2)); },
         {0, 0, 8, 6},
         shifted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Uploads the pixels anew for each case, as the texture target differs between them.
        auto out = c.make(image(in, c.target));
        ASSERT_TRUE(out);
        const Pixels expected = generate(int(c.bounds.width()), int(c.bounds.height()), c.expect);
        EXPECT_LT(difference(read(out, c.bounds), expected), 0.5 / 255);
    }
}

// Kernels that read where they draw, over passes that lie beyond their source or between its
// texels: beyond the source's edges they read transparent black, between its edge texels and
// the edge they blend towards it.
TEST_F(ImageGraphTest, ReadsAtTheDestinationAreTransparentBeyondTheSource) {
    // The first two kernels sample the same place, once directly and once through a variable, and
    // must give the same picture. The third changes the variable before sampling, so it reads one
    // pixel to the right.
    const char* here = "kernel vec4 here(sampler src) { return sample(src, destCoord()); }";
    const char* throughVariable = "kernel vec4 here(sampler src) { vec2 p = destCoord(); return sample(src, p); }";
    const char* moved = "kernel vec4 right(sampler src) { vec2 p = destCoord(); p.x += 1.0; return sample(src, p); }";
    const Pixels in = fixture();
    const RGBA clear{0, 0, 0, 0};
    auto texel = [&](int x, int y) { return x >= 0 && x < 8 && y >= 0 && y < 6 ? in.at(x, y) : clear; };
    // With the source moved by 0.5, a pixel's centre falls on the border of two texels and linear
    // filtering gives their mean. Pixel 0 lies between nothing and texel 0, so it gets half of
    // texel 0, alpha included.
    auto halfway = [&](int x, int y) {
        RGBA c;
        for (size_t k = 0; k < 4; ++k) c[k] = (texel(x - 1, y)[k] + texel(x, y)[k]) / 2;
        return c;
    };
    struct Case {
        const char* name;
        const char* kernel;
        GLenum target;
        gfx::AffineTransform move;        // of the source
        std::optional<gfx::Rect> domain;  // the source's extent when none
        gfx::Rect bounds;
        std::function<RGBA(int x, int y)> expect;  // in bounds' pixel coordinates
        double tolerance;
    };
    const gfx::AffineTransform still = gfx::AffineTransform::translation(0, 0);
    // The 8x6 source with a margin of two pixels on each side, so that the kernel also runs where
    // there is nothing to read.
    const gfx::Rect beyond{-2, -2, 12, 10};
    auto fromBeyond = [&](int x, int y) { return texel(x - 2, y - 2); };
    // For the source moved by half a pixel, the centre of pixel 8 lies on the right edge of the
    // domain, at 8.5, and is expected to stay undrawn. For the move by (3, -1), local x stands for
    // x - 2 and the source column is 3 less, so x - 5; the row is y - 2 + 1.
    const Case cases[] = {
        {"a domain beyond the source", here, GL_TEXTURE_2D, still, beyond, beyond, fromBeyond, 0.5 / 255},
        {"a domain beyond the source, rectangle texture", here, GL_TEXTURE_RECTANGLE, still, beyond, beyond, fromBeyond,
         0.5 / 255},
        {"through a variable, beyond the source", throughVariable, GL_TEXTURE_2D, still, beyond, beyond, fromBeyond,
         0.5 / 255},
        {"a source moved by half a pixel",
         here,
         GL_TEXTURE_RECTANGLE,
         gfx::AffineTransform::translation(0.5, 0),
         std::nullopt,
         {0, 0, 9, 6},
         [&](int x, int y) { return x < 8 ? halfway(x, y) : clear; },
         1.5 / 255},
        {"a source moved by whole pixels, read beyond", here, GL_TEXTURE_2D, gfx::AffineTransform::translation(3, -1),
         beyond, beyond, [&](int x, int y) { return texel(x - 5, y - 1); }, 0.5 / 255},
        {"a destination moved in the kernel",
         moved,
         GL_TEXTURE_RECTANGLE,
         still,
         std::nullopt,
         {0, 0, 8, 6},
         [&](int x, int y) { return texel(x + 1, y); },
         0.5 / 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kernel = CIKernel::kernelWithString(c.kernel);
        ASSERT_TRUE(kernel);
        auto sampler = CISampler::samplerWithImage(image(in, c.target)->imageByApplyingTransform(c.move));
        // A given domain replaces the source's extent, which is how the kernel gets to draw past
        // the source's edges.
        auto out = kernel->applyWithExtent(c.domain ? CIFilterShape::shapeWithRect(*c.domain) : sampler->definition(),
                                           {sampler});
        ASSERT_TRUE(out);
        const Pixels expected = generate(int(c.bounds.width()), int(c.bounds.height()), c.expect);
        // The blended case has a wider tolerance because its means can fall between two 8-bit
        // values; the others must match to the byte.
        EXPECT_LT(difference(read(out, c.bounds), expected), c.tolerance);
    }
}

}  // namespace
