#pragma once
// Adjusts audio recording settings so that the encoders accept them, and answers which rates
// and channel counts an encoder takes. Settings are dictionaries keyed like the movie writer's
// ("AVFormatIDKey", "AVSampleRateKey", "AVNumberOfChannelsKey", "AVChannelLayoutKey",
// "AVEncoderBitRateStrategyKey", "AVEncoderBitRateKey"). Answers come from the encoders FFmpeg
// offers; linear PCM takes any rate and count.

#include <vector>

#include "platform/audio/CoreAudioTypes.h"
#include "platform/foundation/Value.h"

inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVChannelLayoutKey = "AVChannelLayoutKey";
inline constexpr const char* AVEncoderBitRateStrategyKey = "AVEncoderBitRateStrategyKey";
inline constexpr const char* AVEncoderBitRateKey = "AVEncoderBitRateKey";
inline constexpr const char* AVAudioBitRateStrategy_Constant = "AVAudioBitRateStrategy_Constant";
inline constexpr const char* AVAudioBitRateStrategy_LongTermAverage = "AVAudioBitRateStrategy_LongTermAverage";
inline constexpr const char* AVAudioBitRateStrategy_VariableConstrained = "AVAudioBitRateStrategy_VariableConstrained";

struct AudioValueRange {
    double mMinimum = 0;
    double mMaximum = 0;
};

class KXAudioFormatUtilities {
public:
    static Value bestMatchAudioEncodeSettingsFromSettings(const Value& settings,
                                                          const AudioStreamBasicDescription& input);
    static double bestMatchedSampleRateForFormat(uint32_t formatID, double rate);
    static uint32_t bestMatchedChannelCountForFormat(uint32_t formatID, uint32_t channels);
    static double bestMatchedBitRateForDescription(const AudioStreamBasicDescription& d, double bitRate, uint32_t mode);
    static std::vector<double> bitratesForDescription(const AudioStreamBasicDescription& d, uint32_t mode);

    // The choices themselves, given the encoder's lists (shared with the queries above).
    static double bestSampleRate(const std::vector<AudioValueRange>& ranges, double rate);
    static uint32_t bestChannelCount(const std::vector<uint32_t>& counts, uint32_t channels);
    static double bestBitRate(const std::vector<AudioValueRange>& ranges, double bitRate);
};
