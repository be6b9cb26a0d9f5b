/*
 * Checks the helpers for media times, tracks, colours, transforms, image filters and the cursor
 * against fixed expected values. Times are turned into dictionaries and read back, and colours are
 * converted in place in both directions, so a change to one side of a pair shows up as a failed
 * round trip. Odd input such as missing keys, NaN, null and empty lists has a defined result here.
 * The cursor test is the one that changes state outside its own variables, and its calls depend on
 * their order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/foundation/additions/ColorAdditions.h"
#include "app/foundation/additions/MediaAdditions.h"
#include "app/foundation/additions/PlatformAdditions.h"

using media::CMTime;
using media::CMTimeRange;

// Numbers are stored wide and narrowed on reading: 0x100000258 is 2^32 + 600, so a time scale of
// 600 is left at the end of this test.
TEST(MediaAdditions, TimesRoundTripThroughDictionaries) {
    const CMTime ntsc{1001, 30000, CMTime::kValid, 0};
    const Value dict = values::CMTimeAsDict(ntsc);
    EXPECT_EQ(dict, Value::dictionary({{"timeValue", 1001}, {"timeScale", 30000}, {"flags", 1}, {"epoch", 0}}));
    EXPECT_EQ(values::CMTimeValueFromDict(dict), ntsc);

    // The extreme value of each field, to show that none loses its sign or its upper bits on the
    // way. The flags are unsigned, so 0xFFFFFFFF must not come back as -1 in a wider type.
    const CMTime odd{INT64_MIN, INT32_MIN, 0xFFFFFFFFu, INT64_MAX};
    EXPECT_EQ(values::CMTimeValueFromDict(values::CMTimeAsDict(odd)), odd);

    const CMTimeRange range{CMTime::make(600, 600), CMTime::make(1200, 600)};
    const Value rangeDict = values::CMTimeRangeAsDict(range);
    EXPECT_EQ(rangeDict.keys(), (std::vector<std::string>{"durationDict", "timeDict"}));
    EXPECT_EQ(values::CMTimeRangeValueFromDict(rangeDict), range);

    // Missing keys read as zero: an invalid time.
    EXPECT_EQ(values::CMTimeValueFromDict(Value::dictionary()), CMTime{});
    // A value that is not a dictionary reads like an empty one, without an error.
    EXPECT_EQ(values::CMTimeValueFromDict(Value("not a dictionary")), CMTime{});
    EXPECT_FALSE(values::CMTimeValueFromDict(Value()).isValid());
    // A missing duration leaves the start time intact; the two halves of a range are read
    // separately.
    Value noDuration = rangeDict;
    noDuration.remove("durationDict");
    EXPECT_EQ(values::CMTimeRangeValueFromDict(noDuration), (CMTimeRange{range.start, CMTime{}}));
    // Stored numbers wider than the fields keep their low 32 bits.
    EXPECT_EQ(values::CMTimeValueFromDict(Value::dictionary({{"timeScale", int64_t(0x100000258)}})).timescale, 600);
}

TEST(MediaAdditions, TrackQuestions) {
    const std::vector<media::AssetTrack> movie = {{"vide", 25.0f, {"avc1"}}, {"soun", 0.0f, {"aac "}}};
    const std::vector<media::AssetTrack> prores = {{"vide", 29.97f, {"apcn"}}, {"soun", 0.0f, {"avc1"}}};
    EXPECT_DOUBLE_EQ(assets::nominalFrameRate(movie), 25.0);
    // 29.97f is not exactly 29.97, so the expected value is the float widened to double. Comparing
    // with the double literal would fail.
    EXPECT_DOUBLE_EQ(assets::nominalFrameRate(prores), double(29.97f));
    EXPECT_DOUBLE_EQ(assets::nominalFrameRate({}), 0.0);
    EXPECT_TRUE(assets::containsH264VideoTrack(movie));
    EXPECT_FALSE(assets::containsH264VideoTrack(prores));  // "avc1" only counts on a video track
    EXPECT_FALSE(assets::containsH264VideoTrack({}));
}

TEST(PlatformAdditions, ProcessorQuestions) {
    EXPECT_FALSE(processinfo::hardwareIsAppleSiliconForMachine("x86_64"));
    EXPECT_TRUE(processinfo::hardwareIsAppleSiliconForMachine("arm64"));
    EXPECT_TRUE(processinfo::hardwareIsAppleSiliconForMachine("aarch64"));
    EXPECT_FALSE(processinfo::hardwareIsAppleSiliconForMachine(std::nullopt));
    // This question takes no argument, so the answer depends on the process that runs the test: it
    // has to run natively.
    EXPECT_FALSE(processinfo::runningInRosetta());
}

TEST(ColorAdditions, HSVAndRGBConversions) {
    struct Case {
        double in[3];
        double out[3];
        bool toRGB;
    };
    // Hue, saturation and value run from 0 to 1, a full turn of hue being 1, so hue 1.0 and 0.0
    // are both red. For {0.2, 0.4, 0.1} the spread is 0.3 with green highest: hue is (2 + (0.1 -
    // 0.2) / 0.3) / 6 = 100/360, saturation 0.3 / 0.4 = 0.75, value 0.4. For {1, 0, 0.5} the hue
    // would be -0.5 sixths, and a whole turn brings it to 5.5 / 6 = 11/12. Grey has no hue and
    // reads as 0.
    const Case cases[] = {
        {{1.0, 1, 1}, {1, 0, 0}, true},
        {{0.0, 1, 1}, {1, 0, 0}, true},
        {{0.37, 0, 0.4}, {0.4, 0.4, 0.4}, true},
        {{1.0 / 3, 1, 1}, {0, 1, 0}, true},
        {{0.5, 1, 0.5}, {0, 0.5, 0.5}, true},
        {{5.5 / 6, 1, 1}, {1, 0, 0.5}, true},
        {{-0.25, 1, 1}, {1, 0, 1.5}, true},  // any other sixth gives (v, p, q)
        {{0.5, 0.5, 0.5}, {0, 0, 0.5}, false},
        {{0, 0, 0}, {0, 0, 0}, false},
        {{0, 0, 1}, {2.0 / 3, 1, 1}, false},
        {{1, 0, 0.5}, {11.0 / 12, 1, 1}, false},
        {{0.2, 0.4, 0.1}, {100.0 / 360, 0.75, 0.4}, false},
    };
    for (const Case& c : cases) {
        // The converters overwrite their three numbers, so each precision works on its own copy
        // and the case stays as it was for the messages.
        double d[3] = {c.in[0], c.in[1], c.in[2]};
        float f[3] = {float(c.in[0]), float(c.in[1]), float(c.in[2])};
        if (c.toRGB) {
            colors::convertHSVtoRGBDouble(d);
            colors::convertHSVtoRGBFloat(f);
        } else {
            colors::convertRGBtoHSVDouble(d);
            colors::convertRGBtoHSVFloat(f);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(d[i], c.out[i], 1e-12) << c.in[0] << "," << c.in[1] << "," << c.in[2] << " [" << i << "]";
            EXPECT_NEAR(f[i], c.out[i], 1e-6) << c.in[0] << "," << c.in[1] << "," << c.in[2] << " [" << i << "]";
        }
    }
    // Round trips and odd input.
    for (double h = 0; h < 1; h += 0.05) {
        double c[3] = {h, 0.8, 0.6};
        colors::convertHSVtoRGBDouble(c);
        colors::convertRGBtoHSVDouble(c);
        EXPECT_NEAR(c[0], h, 1e-9);
        EXPECT_NEAR(c[1], 0.8, 1e-9);
        EXPECT_NEAR(c[2], 0.6, 1e-9);
    }
    // These two calls have no expected values: they have to return without crashing.
    double nanHue[3] = {NAN, 1, 1};
    colors::convertHSVtoRGBDouble(nanHue);
    colors::convertHSVtoRGBDouble(nullptr);
}

TEST(ColorAdditions, MixingAndDeviceColours) {
    using ui::Color;
    const Color a{0.2, 0.4, 0.6, 1.0}, b{1.0, 0.0, 0.2, 0.0};
    struct Case {
        double mix;
        Color expected;
    };
    // The mix is held between 0 and 1, so -1 gives a and 2 gives b, and NaN counts as 0. Halfway,
    // red is (0.2 + 1.0) / 2 = 0.6; alpha is mixed in the same way.
    const Case cases[] = {
        {-1, a}, {0, a}, {2, b}, {1, b}, {NAN, a}, {0.5, Color{0.6, 0.2, 0.4, 0.5}},
    };
    for (const Case& c : cases) {
        auto mixed = colors::interpolatedColorFrom(a, b, c.mix);
        // Stops the test before the optional is dereferenced.
        ASSERT_TRUE(mixed) << c.mix;
        EXPECT_NEAR(mixed->red, c.expected.red, 1e-6) << c.mix;
        EXPECT_NEAR(mixed->green, c.expected.green, 1e-6) << c.mix;
        EXPECT_NEAR(mixed->blue, c.expected.blue, 1e-6) << c.mix;
        EXPECT_NEAR(mixed->alpha, c.expected.alpha, 1e-6) << c.mix;
    }
    EXPECT_FALSE(colors::interpolatedColorFrom(std::nullopt, b, 0.5));
    EXPECT_FALSE(colors::interpolatedColorFrom(a, std::nullopt, 0.5));
    // Results are single-precision numbers.
    EXPECT_EQ(colors::interpolatedColorFrom(a, b, 0.3)->red, double(float(float(0.2) * 0.7f + 1.0f * 0.3f)));

    EXPECT_EQ(colors::createDeviceColor(a), a);
    EXPECT_EQ(colors::createDeviceColor(std::nullopt), std::nullopt);
    EXPECT_EQ(colors::CGColorRef(a), a);
    // With no colour this returns transparent black, unlike createDeviceColor, which passes the
    // missing value on.
    EXPECT_EQ(colors::CGColorRef(std::nullopt), (Color{0, 0, 0, 0}));
}

TEST(PlatformAdditions, TransformsFiltersAndCursor) {
    const gfx::Rect r(10, 20, 30, 40);
    EXPECT_EQ(transforms::transformRect(gfx::AffineTransform::translation(5, -5), r), gfx::Rect(15, 15, 30, 40));
    // The size is scaled with its sign: a height of 40 becomes -40 and is not turned into a
    // positive one with a moved origin.
    EXPECT_EQ(transforms::transformRect(gfx::AffineTransform::scaling(2, -1), r), gfx::Rect(20, -20, 60, -40));
    // A quarter turn takes the origin (1, 0) to (0, 1) and the size (2, 0) to (0, 2). M_PI / 2 is
    // rounded, so the zeros are compared with a tolerance.
    const gfx::Rect turned = transforms::transformRect(gfx::AffineTransform::rotation(M_PI / 2), gfx::Rect(1, 0, 2, 0));
    EXPECT_NEAR(turned.x(), 0, 1e-12);  // no bounding box: origin and size turn on their own
    EXPECT_NEAR(turned.y(), 1, 1e-12);
    EXPECT_NEAR(turned.width(), 0, 1e-12);
    EXPECT_NEAR(turned.height(), 2, 1e-12);

    const Value image = Value::dictionary({{"CIAttributeClass", "CIImage"}});
    const Value number = Value::dictionary({{"CIAttributeClass", "NSNumber"}});
    struct Case {
        Value attributes;
        bool expected;
    };
    // An entry counts when its key names an input and its value is a dictionary with the class
    // CIImage. An image under "outputImage" or a bare string "CIImage" is not enough.
    const Case cases[] = {
        {Value::dictionary({{"inputImage", image}, {"inputRadius", number}}), true},
        {Value::dictionary({{"outputImage", image}, {"inputRadius", number}}), false},
        {Value::dictionary({{"CIAttributeFilterName", "CIBlur"}, {"inputMask", image}}), true},
        {Value::dictionary({{"inputImage", "CIImage"}}), false},  // not a dictionary entry
        {Value::dictionary(), false},
        {Value(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cifilters::containsImageInput(c.attributes), c.expected) << c.attributes.debugString();

    // The hidden state belongs to the process, not to this test, so the cursor must be shown on
    // entry, and the test leaves it shown.
    EXPECT_FALSE(cursors::isSafelyHidden());
    cursors::safeUnhide();  // never shows what it did not hide
    EXPECT_FALSE(cursors::isSafelyHidden());
    cursors::safeHide();
    cursors::safeHide();
    EXPECT_TRUE(cursors::isSafelyHidden());
    cursors::safeUnhide();  // one unhide undoes any number of hides
    EXPECT_FALSE(cursors::isSafelyHidden());
}
