#include <gtest/gtest.h>

#include <cmath>

#include "app/foundation/additions/ColorAdditions.h"
#include "app/foundation/additions/MediaAdditions.h"
#include "app/foundation/additions/PlatformAdditions.h"

using media::CMTime;
using media::CMTimeRange;

TEST(MediaAdditions, TimesRoundTripThroughDictionaries) {
    const CMTime ntsc{1001, 30000, CMTime::kValid, 0};
    const Value dict = values::CMTimeAsDict(ntsc);
    EXPECT_EQ(dict, Value::dictionary({{"timeValue", 1001}, {"timeScale", 30000}, {"flags", 1}, {"epoch", 0}}));
    EXPECT_EQ(values::CMTimeValueFromDict(dict), ntsc);

    const CMTime odd{INT64_MIN, INT32_MIN, 0xFFFFFFFFu, INT64_MAX};
    EXPECT_EQ(values::CMTimeValueFromDict(values::CMTimeAsDict(odd)), odd);

    const CMTimeRange range{CMTime::make(600, 600), CMTime::make(1200, 600)};
    const Value rangeDict = values::CMTimeRangeAsDict(range);
    EXPECT_EQ(rangeDict.keys(), (std::vector<std::string>{"durationDict", "timeDict"}));
    EXPECT_EQ(values::CMTimeRangeValueFromDict(rangeDict), range);

    // Missing keys read as zero: an invalid time.
    EXPECT_EQ(values::CMTimeValueFromDict(Value::dictionary()), CMTime{});
    EXPECT_EQ(values::CMTimeValueFromDict(Value("not a dictionary")), CMTime{});
    EXPECT_FALSE(values::CMTimeValueFromDict(Value()).isValid());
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
    EXPECT_FALSE(processinfo::runningInRosetta());
}

TEST(ColorAdditions, HSVAndRGBConversions) {
    struct Case { double in[3]; double out[3]; bool toRGB; };
    const Case cases[] = {
        {{1.0, 1, 1}, {1, 0, 0}, true},
        {{0.0, 1, 1}, {1, 0, 0}, true},
        {{0.37, 0, 0.4}, {0.4, 0.4, 0.4}, true},
        {{1.0 / 3, 1, 1}, {0, 1, 0}, true},
        {{0.5, 1, 0.5}, {0, 0.5, 0.5}, true},
        {{5.5 / 6, 1, 1}, {1, 0, 0.5}, true},
        {{-0.25, 1, 1}, {1, 0, 1.5}, true},   // any other sixth gives (v, p, q)
        {{0.5, 0.5, 0.5}, {0, 0, 0.5}, false},
        {{0, 0, 0}, {0, 0, 0}, false},
        {{0, 0, 1}, {2.0 / 3, 1, 1}, false},
        {{1, 0, 0.5}, {11.0 / 12, 1, 1}, false},
        {{0.2, 0.4, 0.1}, {100.0 / 360, 0.75, 0.4}, false},
    };
    for (const Case& c : cases) {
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
    double nanHue[3] = {NAN, 1, 1};
    colors::convertHSVtoRGBDouble(nanHue);
    colors::convertHSVtoRGBDouble(nullptr);
}
