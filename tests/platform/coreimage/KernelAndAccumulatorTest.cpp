// Kernel sources that do not translate or compile, arguments that do not fit, and image
// accumulators.

#include <gtest/gtest.h>

#include "platform/coreimage/CIImageAccumulator.h"
#include "platform/foundation/Log.h"
#include "tests/platform/coreimage/CoreImageTestSupport.h"

using namespace citest;

namespace {

class KernelTest : public CITest {};

// Each source must give an empty list as well as a log line, so a failure without an explanation
// does not pass. The last two cases expect a message that names k: their kernel headers are well
// formed and the error lies in the body.
TEST_F(KernelTest, BadSourcesGiveNoKernelAndSayWhy) {
    struct Case {
        const char* label;
        const char* source;
        const char* logged;
    };
    // The unbalanced source opens two braces and closes one, so the if block ends but the kernel's
    // body does not.
    const Case cases[] = {
        {"empty", "", "no kernel function"},
        {"plain GLSL", "vec4 f(vec4 c) { return c; }", "no kernel function"},
        {"wrong return type", "kernel float k(sampler s) { return 1.0; }", "must return vec4"},
        {"unknown parameter type", "kernel vec4 k(sampler s, mat4 m) { return vec4(0.0); }",
         "\"mat4\" is not supported"},
        {"unbalanced", "kernel vec4 k(sampler s) { if (true) { return vec4(0.0); }", "unbalanced braces"},
        {"GLSL error", "kernel vec4 k(sampler s) { return sample(s, destCoord()) * undefinedName; }",
         "kernel k failed to compile"},
        {"sampler used as a value", "kernel vec4 k(sampler s) { return vec4(s); }", "kernel k failed to compile"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps a message logged for one source from satisfying the
        // check of the next.
        logging::Capture log;
        EXPECT_TRUE(CIKernel::kernelsWithString(c.source).empty()) << c.label;
        EXPECT_TRUE(log.contains(c.logged)) << c.label;
    }
}

TEST_F(KernelTest, SourcesWithHelpersAndSeveralKernelsTranslate) {
    // The keyword also stands in a line comment and in front of a whole kernel inside a block
    // comment. Neither may count, so exactly two kernels are expected, in source order, and the
    // helper ahead of them must stay callable from the first.
    const char* source = R"(
// A comment with the word kernel in it.
float half_(float v) { return v * 0.5; }
/* kernel vec4 notAKernel(sampler s) { } */
kernel vec4 first(sampler src, float gain, __color tint) {
    vec4 c = sample(src, samplerCoord(src));
    return vec4(c.rgb * half_(gain) * tint.rgb, c.a);
}
kernel vec4 second(sampler a, sampler b) { return sample(a, destCoord()) + sample(b, destCoord()); }
)";
    auto kernels = CIKernel::kernelsWithString(source);
    ASSERT_EQ(kernels.size(), 2u);
    EXPECT_EQ(kernels[0]->name(), "first");
    EXPECT_EQ(kernels[1]->samplerCount(), 2u);
    // With several kernels in one source, the single-kernel call answers the first.
    EXPECT_EQ(CIKernel::kernelWithString(source)->name(), "first");

    const Pixels in = fixture(8, 6, true);
    auto sampler = CISampler::samplerWithImage(image(in));
    // Arguments follow the order of the kernel's parameters: src, gain, tint. The gain of 2.0
    // becomes 1.0 in half_, so only the tint (1, 0.5, 0) changes the pixels: red stays, green
    // halves and blue drops to 0.
    auto out = kernels[0]->applyWithExtent(sampler->definition(), {sampler, 2.0, CIColor::colorWithRed(1, 0.5, 0, 1)});
    ASSERT_TRUE(out);
    // The kernel passes c.a through while the expected alpha is a plain 1, so this comparison
    // relies on the fixture being opaque.
    const Pixels expected = generate(8, 6, [&](int x, int y) {
        RGBA c = in.at(x, y);
        return RGBA{c[0], c[1] * 0.5, 0, 1};
    });
    // The tolerance is one and a half steps of an 8-bit channel, which leaves room for rounding
    // but not for a wrong factor.
    EXPECT_LT(difference(read(out, out->extent()), expected), 1.5 / 255);
    // A rectangle texture takes its own variant of the program.
    auto rect = CISampler::samplerWithImage(image(in, GL_TEXTURE_RECTANGLE));
    // One argument samples the rectangle texture and the other the earlier sampler over the same
    // pixels, so a single draw mixes both kinds and must still line them up.
    auto sum = kernels[1]->applyWithExtent(rect->definition(), {rect, sampler});
    // Both samplers show the same pixels, so each colour channel doubles and is clamped: 0.7 + 0.7
    // = 1.4 is expected as 1. Alpha would be 1 + 1 and is written as 1 directly.
    const Pixels doubled = generate(8, 6, [&](int x, int y) {
        return clamp01({in.at(x, y)[0] * 2, in.at(x, y)[1] * 2, in.at(x, y)[2] * 2, 1});
    });
    EXPECT_LT(difference(read(sum, sum->extent()), doubled), 1.5 / 255);
}

// Which samplers a kernel reads only where it draws: a pass of those at texel centres inside
// their textures reads them the same however their edges are treated.
TEST_F(KernelTest, ReadsAtTheDestinationAreToldFromMovedOnes) {
    struct Case {
        const char* label;
        const char* source;
        // One flag per sampler, in parameter order. The size doubles as the first index past the
        // samplers, which the loop below asks about too.
        std::vector<bool> reads;
    };
    // False is the cautious answer. In the case of a helper's name, the local p hides the global
    // one and the read really is at the destination, yet false is still expected. A wrong true
    // would be the harmful mistake, since it claims that edge treatment cannot matter for that
    // sampler.
    const Case cases[] = {
        {"at destCoord", "kernel vec4 k(sampler s) { return sample(s, destCoord()); }", {true}},
        {"at samplerCoord", "kernel vec4 k(sampler s) { return sample(s, samplerCoord( s )) * 0.5; }", {true}},
        {"through a variable", "kernel vec4 k(sampler s) { vec2 p = destCoord(); return sample(s, p) * p.x; }", {true}},
        {"one of two moved",
         "kernel vec4 k(sampler a, sampler b) { return sample(a, destCoord()) + sample(b, destCoord() + 1.0); }",
         {true, false}},
        {"at another sampler's coordinate",
         "kernel vec4 k(sampler a, sampler b) { return sample(a, samplerCoord(b)) + sample(b, samplerCoord(b)); }",
         {false, true}},
        {"a variable changed",
         "kernel vec4 k(sampler s) { vec2 p = destCoord(); p.x += 1.0; return sample(s, p); }",
         {false}},
        {"a variable stepped", "kernel vec4 k(sampler s) { vec2 p = destCoord(); ++p; return sample(s, p); }", {false}},
        {"a variable declared again",
         "kernel vec4 k(sampler s) { vec2 p = destCoord(); { vec2 p = destCoord() * 0.5; return sample(s, p); } }",
         {false}},
        {"a variable of a helper's name",
         "vec2 p = vec2(1.0);\nkernel vec4 k(sampler s) { vec2 q = p; vec2 p = destCoord(); return sample(s, p); }",
         {false}},
        {"the destination handed to an inout parameter",
         "void nudge(inout vec2 p) { p.x += 1.0; }\n"
         "kernel vec4 k(sampler s) { nudge(destCoord()); return sample(s, destCoord()); }",
         {false}},
        {"a macro moving the variable",
         "kernel vec4 k(sampler s) {\n    vec2 p = destCoord();\n#define at (p + vec2(1.0, 0.0))\n"
         "    return sample(s, at);\n}",
         {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto kernel = CIKernel::kernelWithString(c.source);
        ASSERT_TRUE(kernel);
        for (size_t i = 0; i < c.reads.size(); ++i) EXPECT_EQ(kernel->readsOnlyAtDestination(i), c.reads[i]) << i;
        // An index past the last sampler must answer false instead of reaching beyond the stored
        // flags.
        EXPECT_FALSE(kernel->readsOnlyAtDestination(c.reads.size()));
    }
}

// Long runs of blanks or of an element's index are read without a stack that grows with them.
TEST_F(KernelTest, LongRunsInASourceAreReadInOnePass) {
    // The first case uses this run twice, so its source is more than 800,000 characters long.
    const std::string blanks(400000, ' ');
    const struct {
        const char* label;
        std::string source;
        bool reads;
    } cases[] = {
        {"blanks in a read",
         "kernel vec4 k(sampler s) { vec2 p = destCoord(); return sample(s," + blanks + "p" + blanks + "); }", true},
        {"blanks in a changed element",
         "kernel vec4 k(sampler s) { vec2 p = destCoord(); p[0" + blanks + "] = 1.0; return sample(s, p); }", false},
        {"blanks before a step",
         "kernel vec4 k(sampler s) { vec2 p = destCoord(); --" + blanks + "p; return sample(s, p); }", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto kernel = CIKernel::kernelWithString(c.source);
        ASSERT_TRUE(kernel);
        // Getting through the source is not enough, the answer must be right as well: blanks
        // around p leave a plain read, while an assignment to p[0] or a -- far from its variable
        // still counts as a change.
        EXPECT_EQ(kernel->readsOnlyAtDestination(0), c.reads);
    }
}

// The kernel and the domain stay the same throughout, so the arguments alone decide whether there
// is an image.
TEST_F(KernelTest, ArgumentsThatDoNotFitGiveNoImage) {
    auto kernel =
        CIKernel::kernelWithString("kernel vec4 k(sampler s, float f) { return sample(s, destCoord()) * f; }");
    ASSERT_TRUE(kernel);
    auto sampler = CISampler::samplerWithImage(image(fixture()));
    const CIFilterShape domain = sampler->definition();
    struct Case {
        const char* label;
        std::vector<CIKernelArgument> args;
    };
    // The two swapped cases have the right count of two, so only a check of each argument's kind
    // can refuse them. The last one has the right kind too, but its sampler reference is null.
    const Case cases[] = {
        {"too few", {sampler}},
        {"too many", {sampler, 1.0, 2.0}},
        {"value for the sampler", {1.0, 1.0}},
        {"sampler for the value", {sampler, sampler}},
        {"no sampler", {Ref<CISampler>(), 1.0}},
    };
    for (const Case& c : cases) {
        logging::Capture log;
        EXPECT_EQ(kernel->applyWithExtent(domain, c.args), nullptr) << c.label;
        EXPECT_TRUE(log.contains("CIKernel::apply")) << c.label;
    }
    // The counterpart to the refusals: with fitting arguments the same kernel and domain do give
    // an image.
    EXPECT_TRUE(kernel->applyWithExtent(domain, {sampler, 0.5}));
}

class AccumulatorTest : public CITest {};

TEST_F(AccumulatorTest, HoldsWhatWasSetAndEarlierImagesKeepTheirContent) {
    // An extent without width and one without bounds are both refused with null.
    EXPECT_EQ(CIImageAccumulator::imageAccumulatorWithExtent({0, 0, 0, 5}, kCIFormatARGB8), nullptr);
    EXPECT_EQ(CIImageAccumulator::imageAccumulatorWithExtent(CGRectInfinite(), kCIFormatARGB8), nullptr);
    // The origin is away from zero, so mixing up image coordinates with positions in the
    // accumulator's own pixels would show.
    auto acc = CIImageAccumulator::imageAccumulatorWithExtent({2, 1, 8, 6}, kCIFormatARGB8);
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->image()->extent(), gfx::Rect(2, 1, 8, 6));
    // A new accumulator already reads as RGBA{} everywhere, before any image is set; clear() must
    // bring it back to this state.
    EXPECT_LT(difference(read(acc->image(), {2, 1, 8, 6}), generate(8, 6, [](int, int) { return RGBA{}; })), 0.5 / 255);

    const Pixels a = fixture(8, 6, true), b = fixture(8, 6, false);
    // Shifts a fixture by (2, 1), so that its 8 by 6 pixels cover the accumulator's extent
    // exactly. Unshifted, it would miss two columns and one row.
    auto moved = [](const Ref<CIImage>& i) {
        return i->imageByApplyingTransform(gfx::AffineTransform::translation(2, 1));
    };
    ASSERT_TRUE(acc->setImage(moved(image(a))));
    auto first = acc->image();
    // Feeding the accumulator its own image (feedback) and replacing it keep earlier images.
    ASSERT_TRUE(acc->setImage(first));
    ASSERT_TRUE(acc->setImage(moved(image(b))));
    // Read only now, after two more calls of setImage: had either drawn over the pixels that first
    // refers to, this would show b or a mixture instead of a.
    EXPECT_LT(difference(read(first, {2, 1, 8, 6}), a), 0.5 / 255);
    EXPECT_LT(difference(read(acc->image(), {2, 1, 8, 6}), b), 0.5 / 255);
    // Only the extent is kept.
    EXPECT_EQ(acc->image()->extent(), gfx::Rect(2, 1, 8, 6));
    acc->clear();
    EXPECT_LT(difference(read(acc->image(), {2, 1, 8, 6}), generate(8, 6, [](int, int) { return RGBA{}; })), 0.5 / 255);
    // A null image is reported as a failure by the return value.
    EXPECT_FALSE(acc->setImage(nullptr));
}

TEST_F(AccumulatorTest, RendersFromAThreadWithoutAContext) {
    auto acc = CIImageAccumulator::imageAccumulatorWithExtent({0, 0, 4, 4}, kCIFormatRGBAh);
    auto red = CIImage::imageWithColor(CIColor::colorWithRed(1, 0, 0, 1));
    gltest::Worker worker;
    // The drawing happens on the worker, while the pixels are read back below on the test's own
    // thread, so the result has to be usable from both.
    EXPECT_TRUE(worker.run([&] { return acc->setImage(red); }));
    EXPECT_LT(difference(read(acc->image(), {0, 0, 4, 4}), generate(4, 4,
                                                                    [](int, int) {
                                                                        return RGBA{1, 0, 0, 1};
                                                                    })),
              0.5 / 255);
}

}  // namespace
