// Filters whose output depends on more than their inputs: the strobe's toggle, the feedback
// filters' accumulated trail (kept across frames, restarted by a new extent or when asked),
// their weak hold on the host, and the opacity value set from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/bundles/filters/TintworksTestSupport.h"
#include "tests/platform/coreimage/CoreImageTestSupport.h"

using namespace citest;

namespace {

constexpr int W = 8, H = 6;

Pixels mix(const Pixels& a, const Pixels& b, const RGBA& weights) {
    return generate(a.width, a.height, [&](int x, int y) {
        RGBA out;
        for (int c = 0; c < 4; ++c)
            out[size_t(c)] =
                a.at(x, y)[size_t(c)] * (1 - weights[size_t(c)]) + b.at(x, y)[size_t(c)] * weights[size_t(c)];
        return out;
    });
}

Pixels solid(const RGBA& c, int w = W, int h = H) {
    return generate(w, h, [&](int, int) { return c; });
}

class StatefulFilterTest : public CITest {
protected:
    void SetUp() override {
        CITest::SetUp();
        ASSERT_TRUE(twtest::loadModule());
    }
};

TEST_F(StatefulFilterTest, StrobeAlternatesStartingInverted) {
    auto strobe = CIFilter::filterWithName("Strobe");
    ASSERT_TRUE(strobe);
    const Pixels a = fixture();
    auto input = image(a);
    strobe->setValue(input, kCIInputImageKey);
    const Pixels inverted = generate(W, H, [&](int x, int y) {
        RGBA u = unpremultiply(a.at(x, y));
        return premultiply({1 - u[0], 1 - u[1], 1 - u[2], u[3]});
    });
    for (int i = 1; i <= 5; ++i) {
        auto out = strobe->outputImage();
        if (i % 2 == 1) {
            EXPECT_LT(difference(read(out, {0, 0, W, H}), inverted), 4.0 / 255) << i;
        } else {
            EXPECT_EQ(out, input) << i;
        }
    }
    // The toggle flips without an input too.
    auto empty = CIFilter::filterWithName("Strobe");
    EXPECT_EQ(empty->outputImage(), nullptr);
    empty->setValue(input, kCIInputImageKey);
    EXPECT_EQ(empty->outputImage(), input);
}

TEST_F(StatefulFilterTest, FeedbackKeepsItsTrailAcrossFramesAndRestarts) {
    const Pixels f1 = fixture(W, H, true), f2 = solid({0.2, 0.6, 1.0, 1.0}), f3 = solid({1, 0, 0, 1});
    struct Case {
        const char* filter;
        std::map<std::string, double> params;
        RGBA weights;
    };
    const Case cases[] = {
        {"MotionBlur", {}, {0.5, 0.5, 0.5, 0.5}},  // 0.5 from creation
        {"MotionBlur", {{"amount", 1.0}}, {1, 1, 1, 1}},
        {"RGB_Trails",
         {{"rWeight", 0.75}, {"gWeight", 0.25}, {"bWeight", 0.0}, {"aWeight", 0.5}},
         {0.75, 0.25, 0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        auto filter = CIFilter::filterWithName(c.filter);
        ASSERT_TRUE(filter);
        for (const auto& [key, v] : c.params) filter->setValue(v, key);
        // A first frame of another extent than the initial 320 x 240 seeds the trail with itself.
        filter->setValue(image(f1), kCIInputImageKey);
        Pixels expected = f1;
        EXPECT_LT(difference(read(filter->outputImage(), {0, 0, W, H}), expected), 2.0 / 255);
        // Later frames blend into the trail, frame after frame; nothing keeps the last frame.
        for (const Pixels* frame : {&f2, &f2, &f3}) {
            filter->setValue(image(*frame), kCIInputImageKey);
            expected = mix(*frame, expected, c.weights);
            EXPECT_LT(difference(read(filter->outputImage(), {0, 0, W, H}), expected), 3.0 / 255);
        }
        filter->setValue(CIValue(), kCIInputImageKey);
        expected = mix(f3, expected, c.weights);
        EXPECT_LT(difference(read(filter->outputImage(), {0, 0, W, H}), expected), 3.0 / 255);
        // Asked to reset, the trail starts again from the current frame.
        filter->resetState();
        EXPECT_LT(difference(read(filter->outputImage(), {0, 0, W, H}), f3), 2.0 / 255);
        // A new size restarts it too.
        const Pixels big = fixture(10, 4, true);
        filter->setValue(image(big), kCIInputImageKey);
        EXPECT_LT(difference(read(filter->outputImage(), {0, 0, 10, 4}), big), 2.0 / 255);
    }
}

TEST_F(StatefulFilterTest, FirstFrameOfTheInitialExtentBlendsWithTheEmptyTrail) {
    auto blur = CIFilter::filterWithName("MotionBlur");
    const Pixels frame = solid({0.8, 0.4, 0.2, 1.0}, 320, 240);
    blur->setValue(image(frame), kCIInputImageKey);
    const Pixels got = read(blur->outputImage(), {0, 0, 320, 240});
    EXPECT_LT(difference(got, solid({0.4, 0.2, 0.1, 0.5}, 320, 240)), 2.0 / 255);
}

TEST_F(StatefulFilterTest, FeedbackFiltersHoldTheirHostWeakly) {
    class Host : public Object {
        friend struct ::ObjectFactory;

    public:
        Ref<CIFilter> filter;
    };
    std::vector<WeakRef<Object>> hosts;
    std::vector<WeakRef<CIFilter>> filters;
    for (int i = 0; i < 100; ++i) {
        auto host = makeObject<Host>();
        host->filter = CIFilter::filterWithName(i % 2 ? "MotionBlur" : "RGB_Trails");
        ASSERT_TRUE(host->filter);
        host->filter->setCIFilterHolder(host);
        host->filter->setValue(image(fixture()), kCIInputImageKey);
        host->filter->outputImage();
        hosts.push_back(host);
        filters.push_back(host->filter);
    }
    for (size_t i = 0; i < hosts.size(); ++i) {
        EXPECT_TRUE(hosts[i].expired()) << i;
        EXPECT_TRUE(filters[i].expired()) << i;
    }
}

TEST_F(StatefulFilterTest, OpacityTakesNothingAsZeroAndChangesWhileRendering) {
    auto alpha = CIFilter::filterWithName("KXFilterAlpha");
    const Pixels a = fixture(W, H, true);
    alpha->setValue(image(a), kCIInputImageKey);
    EXPECT_TRUE(alpha->setValue(CIValue(), "alphaNumber"));
    EXPECT_LT(difference(read(alpha->outputImage(), {0, 0, W, H}), solid({0, 0, 0, 0})), 0.5 / 255);
    // A writer on another thread while this one renders: every frame is one of the values.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) alpha->setValue(i % 2 ? 1.0 : 0.0, "alphaNumber");
    });
    for (int frame = 0; frame < 20; ++frame) {
        const Pixels got = read(alpha->outputImage(), {0, 0, W, H});
        const double toFull = difference(got, a), toNone = difference(got, solid({0, 0, 0, 0}));
        EXPECT_LT(std::min(toFull, toNone), 0.5 / 255) << frame;
    }
    stop = true;
    writer.join();
}

}  // namespace
