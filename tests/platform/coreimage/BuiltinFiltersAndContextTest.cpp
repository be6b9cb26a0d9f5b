// The built-in filters against CPU references, and the context's ways of drawing: into a
// caller's framebuffer (scaled, flipped), per GL context, and with passes folded.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gl/Framebuffer.h"
#include "tests/platform/coreimage/CoreImageTestSupport.h"

using namespace citest;

namespace {

class BuiltinTest : public CITest {};

// The product of sinc(x) and sinc(x / 3), folded into one fraction. At 0 that would be 0/0, so its
// limit of 1 is returned. Between 1 and 2 it is negative: at 1.5 it gives 3 * -1 * 1 / 22.2, about
// -0.135.
double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-5) return 1;
    if (x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// One axis of the resampling, the reference the kernel follows.
Pixels lanczosAxis(const Pixels& in, double scale, bool horizontal) {
    const int w = horizontal ? int(std::round(in.width * scale)) : in.width;
    const int h = horizontal ? in.height : int(std::round(in.height * scale));
    // Shrinking stretches the filter so that it averages all the source pixels that fall together:
    // at scale 0.5 it reaches 6 source pixels each way. Enlarging keeps the reach at 3.
    const double f = std::min(scale, 1.0), support = 3 / f;
    return generate(w, h, [&](int x, int y) {
        // Maps the centre of the output pixel back to the source. At scale 0.5, output pixel 0
        // lands on 1.0, midway between the centres of source pixels 0 and 1.
        const double along = ((horizontal ? x : y) + 0.5) / scale;
        const int n = horizontal ? in.width : in.height;
        RGBA sum{};
        double weights = 0;
        for (int k = 0; k < n; ++k) {
            const double c = k + 0.5;
            // Just saves work: whatever lies beyond the support has weight 0 in lanczos3 anyway,
            // so the looser lower limit does not change the sum.
            if (c < along - support - 0.5 || c > along + support) continue;
            const double wgt = lanczos3((c - along) * f);
            const RGBA p = horizontal ? in.at(k, y) : in.at(x, k);
            for (int ch = 0; ch < 4; ++ch) sum[size_t(ch)] += wgt * p[size_t(ch)];
            weights += wgt;
        }
        // Dividing by the weights actually used keeps a flat colour flat near the edges, where
        // part of the filter has no pixels. The negative lobes can overshoot at sharp steps, hence
        // the clamp.
        for (double& v : sum) v = std::clamp(v / weights, 0.0, 1.0);
        return sum;
    });
}

// Runs a table of filters, each compared with a picture computed on the CPU. The inputs are
// opaque, so their premultiplied and straight colours are the same and the references can use the
// channels directly.
TEST_F(BuiltinTest, EachBuiltinMatchesItsReference) {
    const Pixels in = fixture(8, 6, true);
    // Quantised with q8 so that the reference works from the same values the 8-bit texture holds.
    const Pixels ramp = generate(12, 8, [](int x, int y) {
        return RGBA{q8(double(x) / 11), q8(double(y) / 7), q8(0.5 + 0.4 * std::sin(x * 0.7)), 1};
    });
    // `bounds` serves twice, as the extent the filter must report and as the area read back.
    // `input` points at a local of the test, which has to outlive the table.
    struct Case {
        const char* filter;
        std::map<std::string, CIValue> params;
        const Pixels* input;
        gfx::Rect bounds;
        std::function<Pixels()> expected;
        double tolerance;
    };
    // The affine case maps y to 6 - y, so row 0 trades places with row 5. In the last Lanczos case
    // the width is scaled by 2.0 * 0.5 = 1, so just the rows are resampled, from 8 to 16.
    const Case cases[] = {
        {"CIAffineTransform",
         {{"inputTransform", gfx::AffineTransform{1, 0, 0, -1, 0, 6}}},
         &in,
         {0, 0, 8, 6},
         [&] { return generate(8, 6, [&](int x, int y) { return in.at(x, 5 - y); }); },
         1.0 / 255},
        {"CIColorMatrix",
         {{"inputRVector", CIVector::vectorWithXYZW(0.5, 0.5, 0, 0)},
          {"inputAVector", CIVector::vectorWithXYZW(0, 0, 0, 0.5)}},
         &in,
         {0, 0, 8, 6},
         [&] {
             // Green and blue have no vector set and pass through unchanged. Alpha becomes half of
             // the input's 1, and since read-back is premultiplied the reference has to be
             // multiplied by it too.
             return generate(8, 6, [&](int x, int y) {
                 const RGBA c = in.at(x, y);
                 return premultiply({0.5 * c[0] + 0.5 * c[1], c[1], c[2], 0.5});
             });
         },
         2.0 / 255},
        {"CIMaskToAlpha",
         {},
         &in,
         {0, 0, 8, 6},
         [&] {
             return generate(8, 6, [&](int x, int y) {
                 const double l = luma(in.at(x, y)[0], in.at(x, y)[1], in.at(x, y)[2]);
                 return RGBA{l, l, l, l};
             });
         },
         1.5 / 255},
        {"CILanczosScaleTransform", {}, &ramp, {0, 0, 12, 8}, [&] { return ramp; }, 1.5 / 255},
        {"CILanczosScaleTransform",
         {{"inputScale", 0.5}},
         &ramp,
         {0, 0, 6, 4},
         [&] { return lanczosAxis(lanczosAxis(ramp, 0.5, true), 0.5, false); },
         3.0 / 255},
        {"CILanczosScaleTransform",
         {{"inputScale", 2.0}, {"inputAspectRatio", 0.5}},
         &ramp,
         {0, 0, 12, 16},
         [&] { return lanczosAxis(ramp, 2.0, false); },
         3.0 / 255},
        {"CIPerspectiveTransform",
         {{"inputTopLeft", CIVector::vectorWithXY(0, 6)},
          {"inputTopRight", CIVector::vectorWithXY(8, 6)},
          {"inputBottomRight", CIVector::vectorWithXY(8, 0)},
          {"inputBottomLeft", CIVector::vectorWithXY(0, 0)}},
         &in,
         {0, 0, 8, 6},
         [&] { return in; },
         1.0 / 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        auto filter = CIFilter::filterWithName(c.filter);
        ASSERT_TRUE(filter);
        filter->setValue(image(*c.input), kCIInputImageKey);
        // A key that the filter does not accept ends the test here, instead of letting it compare
        // a picture made with default values.
        for (const auto& [key, value] : c.params) ASSERT_TRUE(filter->setValue(value, key)) << key;
        auto out = filter->outputImage();
        ASSERT_TRUE(out);
        EXPECT_EQ(out->extent(), c.bounds);
        EXPECT_LE(difference(read(out, c.bounds), c.expected()), c.tolerance);
    }
}

TEST_F(BuiltinTest, PerspectiveMapsTheCornersAndAdditionAddsOverTheUnion) {
    // A trapezoid: the top edge squeezed to the middle half.
    auto quad = CIFilter::filterWithName("CIPerspectiveTransform");
    // Solid white, so that alpha alone tells whether a pixel lies inside the mapped quad.
    const Pixels solid = generate(8, 8, [](int, int) { return RGBA{1, 1, 1, 1}; });
    quad->setValue(image(solid), kCIInputImageKey);
    quad->setValue(CIVector::vectorWithXY(2, 8), "inputTopLeft");
    quad->setValue(CIVector::vectorWithXY(6, 8), "inputTopRight");
    quad->setValue(CIVector::vectorWithXY(8, 0), "inputBottomRight");
    quad->setValue(CIVector::vectorWithXY(0, 0), "inputBottomLeft");
    auto out = quad->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), gfx::Rect(0, 0, 8, 8));
    const Pixels got = read(out, {0, 0, 8, 8});
    // The left edge runs from (0, 0) to (2, 8). At the centre of row 1 it is at x = 0.375, left of
    // pixel 1; at the centre of row 7 it is at 1.875, right of pixel 0. The right edge mirrors
    // this.
    EXPECT_GT(got.at(1, 1)[3], 0.9);  // near the bottom corners: inside
    EXPECT_GT(got.at(6, 1)[3], 0.9);
    EXPECT_LT(got.at(0, 7)[3], 0.1);  // the top corners: outside
    EXPECT_LT(got.at(7, 7)[3], 0.1);
    EXPECT_GT(got.at(4, 6)[3], 0.9);  // the top middle: inside
    // Points on one line make no map.
    quad->setValue(CIVector::vectorWithXY(0, 0), "inputTopLeft");
    // Three of the four corners now coincide, so the quad has no area and the filter must give no
    // image.
    quad->setValue(CIVector::vectorWithXY(0, 0), "inputTopRight");
    EXPECT_EQ(quad->outputImage(), nullptr);

    auto add = CIFilter::filterWithName("CIAdditionCompositing");
    const Pixels a = generate(4, 4, [](int, int) { return RGBA{q8(0.25), 0, q8(0.75), 1}; });
    add->setValue(image(a), kCIInputImageKey);
    // The copy moved by 2 makes three zones in the union: columns 0 and 1 hold the image alone, 2
    // and 3 both, 4 and 5 the background alone.
    add->setValue(image(a)->imageByApplyingTransform(gfx::AffineTransform::translation(2, 0)),
                  kCIInputBackgroundImageKey);
    auto sum = add->outputImage();
    EXPECT_EQ(sum->extent(), gfx::Rect(0, 0, 6, 4));
    const Pixels s = read(sum, {0, 0, 6, 4});
    EXPECT_NEAR(s.at(0, 0)[0], q8(0.25), 1.0 / 255);
    EXPECT_NEAR(s.at(3, 0)[0], 2 * q8(0.25), 1.0 / 255);
    // Blue would add up to about 1.5 and is held at 1, whereas red stays below the limit and shows
    // the plain sum.
    EXPECT_NEAR(s.at(3, 0)[2], 1.0, 1.0 / 255);
    EXPECT_NEAR(s.at(5, 0)[3], 1.0, 1.0 / 255);
}

class ContextTest : public CITest {};

TEST_F(ContextTest, DrawsIntoTheCallersFramebufferScaledAndFlipped) {
    const Pixels in = fixture(8, 6, true);
    auto fb = gl::Framebuffer::create(16, 12);
    ASSERT_TRUE(fb);
    fb->bind();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The image's lower half, flipped, over the framebuffer's (4, 6, 4, 3): two image pixels to
    // one across (their mean), one to one up.
    // The caller's own texture state is left as it was.
    auto mine = upload(in);
    // Both units get a texture and unit 1 is left active, so a draw that changes either binding or
    // the active unit without restoring it is caught below.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, mine->name());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mine->name());
    glActiveTexture(GL_TEXTURE1);
    ASSERT_TRUE(context->drawImage(image(in), {4, 6, 4, 3}, {0, 0, 8, 3}, true));
    GLint bound = 0, active = 0, unit1 = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), fb->name());
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
    EXPECT_EQ(GLuint(unit1), mine->name());
    // The query reads the active unit, so unit 0 has to be selected before its binding can be
    // checked. The variable is reused for it.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
    EXPECT_EQ(GLuint(unit1), mine->name());
    const auto bytes = fb->readPixels();
    auto at = [&](int x, int y) {
        const size_t i = (size_t(y) * 16 + size_t(x)) * 4;
        return RGBA{bytes[i] / 255.0, bytes[i + 1] / 255.0, bytes[i + 2] / 255.0, bytes[i + 3] / 255.0};
    };
    // These pixels touch the target rectangle on its left, right and upper sides: it covers
    // columns 4 to 7 and rows 6 to 8. They must still show the blue of the clear.
    EXPECT_EQ(at(3, 6), (RGBA{0, 0, 1, 1}));  // untouched outside
    EXPECT_EQ(at(8, 6), (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(at(4, 9), (RGBA{0, 0, 1, 1}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Target column x averages source columns 2x and 2x + 1, and the flip turns row y into
            // 2 - y. The target's pixel (4, 6) is thus the mean of source pixels (0, 2) and (1,
            // 2).
            const RGBA a = in.at(2 * x, 2 - y), b = in.at(2 * x + 1, 2 - y);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(at(4 + x, 6 + y)[size_t(c)], (a[size_t(c)] + b[size_t(c)]) / 2, 1.5 / 255) << x << "," << y;
        }
    gl::Framebuffer::unbind();
}

TEST_F(ContextTest, FoldsTexturesTransformsAndCropsIntoOnePassPerKernel) {
    // The kernel copies its input, so however often it is applied the picture must stay that of
    // `img`, and just the number of passes grows.
    auto bright = CIKernel::kernelWithString("kernel vec4 k(sampler s) { return sample(s, destCoord()); }");
    const Pixels in = fixture();
    // Scaling makes the 8x6 texture 16x12, the crop keeps 10x8 of it, and the move brings that to
    // the origin, which gives the bounds read below.
    auto img = image(in, GL_TEXTURE_RECTANGLE)
                   ->imageByApplyingTransform(gfx::AffineTransform::scaling(2, 2))
                   ->imageByCroppingToRect({2, 2, 10, 8})
                   ->imageByApplyingTransform(gfx::AffineTransform::translation(-2, -2));
    Ref<CIImage> chain = img;
    for (int i = 0; i < 3; ++i) {
        auto s = CISampler::samplerWithImage(chain);
        chain = bright->applyWithExtent(s->definition(), {s});
    }
    // The counter runs on across renders, so the difference is what counts. Three kernels must
    // take three passes, with none added for the texture, the transforms or the crop.
    const uint64_t before = context->passCount();
    const Pixels got = read(chain, {0, 0, 10, 8});
    EXPECT_EQ(context->passCount() - before, 3u);
    const Pixels expected = read(img, {0, 0, 10, 8});
    EXPECT_LT(difference(got, expected), 0.5 / 255);
    // The same image used twice in one render is drawn once.
    auto twice = CIKernel::kernelWithString(
        "kernel vec4 k(sampler a, sampler b) { return 0.5 * (sample(a, destCoord()) + sample(b, destCoord())); }");
    auto s = CISampler::samplerWithImage(chain);
    auto both = twice->applyWithExtent(s->definition(), {s, s});
    // Three passes for the chain and one for the combining kernel make 4; rendering the chain once
    // per argument would make 7.
    const uint64_t start = context->passCount();
    EXPECT_LT(difference(read(both, {0, 0, 10, 8}), expected), 1.5 / 255);
    EXPECT_EQ(context->passCount() - start, 4u);
}

TEST_F(ContextTest, OneContextPerGLContextAndInfiniteImagesRenderTheirBounds) {
    auto a = CIContext::contextForCurrentThread();
    EXPECT_EQ(a, CIContext::contextForCurrentThread());
    EXPECT_EQ(a->glContext(), ctx);
    auto other = gltest::makeContext(ctx);
    gltest::Worker worker;
    auto b = worker.run([&] {
        other->makeCurrent();
        auto made = CIContext::contextForCurrentThread();
        // A GL context can be current on one thread at a time, so the worker lets go of it before
        // handing back the result.
        gl::Context::clearCurrent();
        return made;
    });
    EXPECT_NE(a, b);
    auto green = CIImage::imageWithColor(CIColor::colorWithRed(0, 1, 0, 0.5));
    EXPECT_TRUE(CGRectIsInfinite(green->extent()));
    // An infinite image has no size of its own, so the requested bounds set the picture's size,
    // here with a negative origin. Read-back is premultiplied: green 1 at alpha 0.5 comes back as
    // 0.5.
    const Pixels got = read(green, {-3, 5, 4, 2});
    EXPECT_LT(difference(got, generate(4, 2, [](int, int) { return RGBA{0, 0.5, 0, 0.5}; })), 1.0 / 255);
    // An empty image still fills the requested area: 4 x 4 pixels of 4 bytes are 64.
    EXPECT_TRUE(context->readPixels(CIImage::emptyImage(), {0, 0, 4, 4}).size() == 64);
    // A context torn down renders nothing (and does not crash).
    auto gone = CIContext::contextWithGLContext(ctx);
    gone->prepareToBeDeleted();
    // Each way of drawing reports the failure in its own form: no bytes, false or a null texture.
    EXPECT_TRUE(gone->readPixels(green, {0, 0, 4, 4}).empty());
    EXPECT_FALSE(gone->drawImage(green, {0, 0, 4, 4}, {0, 0, 4, 4}));
    EXPECT_EQ(gone->createTexture(green, {0, 0, 4, 4}), nullptr);
}

}  // namespace

namespace {

// Two render threads, each with its own context, draw the same kernel with their own values at
// the same time; each must see only its own.
TEST_F(ContextTest, ContextsOnTwoThreadsKeepTheirOwnArguments) {
    // The kernel object and the white image are shared by both threads. On white the red byte is
    // simply f * 255, about 64 for 0.25 and 191 for 0.75, so an argument from the other thread is
    // far outside the tolerance.
    auto scale = CIKernel::kernelWithString(
        "kernel vec4 k(sampler s, float f) { return vec4(sample(s, destCoord()).rgb * f, 1.0); }");
    ASSERT_TRUE(scale);
    auto white = CIImage::imageWithColor(CIColor::colorWithRed(1, 1, 1, 1))->imageByCroppingToRect({0, 0, 64, 64});
    // Atomic because both threads add to it. The break after the first bad pixel makes it a count
    // of bad renders, not of pixels.
    std::atomic<int> wrong{0};
    auto run = [&](double value) {
        auto own = gltest::makeContext(ctx);
        own->makeCurrent();
        auto ci = CIContext::contextForCurrentThread();
        auto s = CISampler::samplerWithImage(white);
        for (int i = 0; i < 30; ++i) {
            const auto bytes = ci->readPixels(scale->applyWithExtent(s->definition(), {s, value}), {0, 0, 64, 64});
            for (size_t p = 0; p < bytes.size(); p += 4)
                if (std::abs(bytes[p] - value * 255) > 1.5) {
                    ++wrong;
                    break;
                }
        }
        // Lets go of the context while `own` still holds it and before the thread ends.
        gl::Context::clearCurrent();
    };
    std::thread a([&] { run(0.25); }), b([&] { run(0.75); });
    // Both threads must be done before the count is read, and before the locals they capture by
    // reference go away.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
