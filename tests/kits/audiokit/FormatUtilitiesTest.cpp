/*
 * Pins down how encoding settings are chosen when a wish does not fit what an encoder offers. The
 * first test feeds small lists of ranges to the choosing functions, then asks for real formats;
 * the second builds whole settings dictionaries, where missing entries are taken from the input's
 * description and rates are brought into range.
 */
#include <gtest/gtest.h>

#include "kits/audiokit/KXAudioFormatUtilities.h"
#include "platform/foundation/Log.h"

TEST(FormatUtilitiesTest, ChoicesFromTheEncodersLists) {
    using U = KXAudioFormatUtilities;
    EXPECT_EQ(U::bestSampleRate({{8000, 48000}}, 96000), 48000);
    EXPECT_EQ(U::bestSampleRate({{44100, 44100}, {48000, 48000}}, 22050), 44100);
    // The choice goes up, not to the nearest: 3 channels become 6 although 2 is closer. Above the
    // largest count, the largest is taken.
    EXPECT_EQ(U::bestChannelCount({1, 2, 6, 8}, 3), 6u);
    EXPECT_EQ(U::bestChannelCount({1, 2, 6, 8}, 10), 8u);
    EXPECT_EQ(U::bestChannelCount({1, 2, 6, 8}, 2), 2u);
    // Bit rates go up too: 96000 is only 4000 away from the wish, yet 105000 wins because it
    // reaches it. If no range reaches the wish, the highest rate is used.
    EXPECT_EQ(U::bestBitRate({{64000, 96000}, {105000, 105000}}, 100000), 105000);
    EXPECT_EQ(U::bestBitRate({{4000, 6000}, {64000, 96000}}, 100000), 96000);
    // The AAC encoder takes 48 kHz but not 50 kHz.
    EXPECT_EQ(U::bestMatchedSampleRateForFormat(kAudioFormatMPEG4AAC, 48000), 48000);
    EXPECT_EQ(U::bestMatchedSampleRateForFormat(kAudioFormatMPEG4AAC, 50000), 48000);
    EXPECT_EQ(U::bestMatchedSampleRateForFormat(kAudioFormatLinearPCM, 50000), 50000);
}

TEST(FormatUtilitiesTest, SettingsTakeWhatIsMissingFromTheInput) {
    auto input = audio::floatDescription(250000, 5);
    Value s = KXAudioFormatUtilities::bestMatchAudioEncodeSettingsFromSettings(Value(), input);
    EXPECT_EQ(s[AVSampleRateKey].toDouble(), 192000);
    // A layout block takes 32 bytes plus 20 for each channel, here 132. Five channels are
    // described by this layout instead of a plain channel count; the stereo case below gets the
    // count.
    EXPECT_EQ(s[AVChannelLayoutKey].asData().size(), 32u + 20u * 5u);
    EXPECT_FALSE(s.has(AVNumberOfChannelsKey));
    Value pcm = Value::dictionary({{AVFormatIDKey, Value(static_cast<long long>(kAudioFormatLinearPCM))},
                                   {AVSampleRateKey, Value(4000.0)},
                                   {AVEncoderBitRateStrategyKey, Value(AVAudioBitRateStrategy_Constant)},
                                   {AVEncoderBitRateKey, Value(128000)}});
    // Captures from here on, so the check at the end sees what the next call logs.
    logging::Capture capture;
    Value out =
        KXAudioFormatUtilities::bestMatchAudioEncodeSettingsFromSettings(pcm, audio::floatDescription(48000, 2));
    EXPECT_EQ(out[AVSampleRateKey].toDouble(), 8000);
    EXPECT_EQ(out[AVEncoderBitRateKey].toInt(), 128000);
    EXPECT_EQ(out[AVNumberOfChannelsKey].toInt(), 2);
    EXPECT_FALSE(capture.contains("desired audio record bit rate"));
}
