/*
 * Fits recording settings to what FFmpeg's AAC and ALAC encoders accept. The helpers turn an
 * encoder's static tables into plain lists, and the best... functions choose from such a list
 * without knowing the encoder. An empty list means no known restriction, so the wanted value
 * passes through, apart from a bit rate losing its fraction. The settings method applies them in
 * turn to rate, channel count and bit rate, taking missing values from the input description.
 */
#include "kits/audiokit/KXAudioFormatUtilities.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>

#include "kits/audiokit/KXAudioChannelLayout.h"
#include "platform/foundation/Log.h"

namespace {
// Null for linear PCM and each other format, and also when FFmpeg was built without the encoder.
// The callers turn that into an empty list.
const AVCodec* encoderFor(uint32_t formatID) {
    if (formatID == kAudioFormatMPEG4AAC) return avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (formatID == kAudioFormatAppleLossless) return avcodec_find_encoder(AV_CODEC_ID_ALAC);
    return nullptr;
}

// FFmpeg lists single rates ending with a zero, so each one becomes a range whose two ends are
// equal.
std::vector<AudioValueRange> sampleRates(uint32_t formatID) {
    std::vector<AudioValueRange> out;
    const AVCodec* c = encoderFor(formatID);
    if (c && c->supported_samplerates)
        for (const int* r = c->supported_samplerates; *r; ++r) out.push_back({double(*r), double(*r)});
    return out;
}

// The table ends at a layout with no channels. Several layouts can share a channel count, so the
// counts are sorted first, which lets unique remove the repeats.
std::vector<uint32_t> channelCounts(uint32_t formatID) {
    std::vector<uint32_t> out;
    const AVCodec* c = encoderFor(formatID);
    if (c && c->ch_layouts)
        for (const AVChannelLayout* l = c->ch_layouts; l->nb_channels; ++l) out.push_back(uint32_t(l->nb_channels));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool inBitRateRange(double v) { return v >= 8000 && v <= 640000; }
}  // namespace

// A rate inside any range is kept. Otherwise the closest range end wins: with 44100 and 48000 on
// offer, 50000 becomes 48000. When two ranges are equally close the earlier one is taken, as the
// comparison is strict.
double KXAudioFormatUtilities::bestSampleRate(const std::vector<AudioValueRange>& ranges, double r) {
    if (ranges.empty()) return r;
    for (auto& g : ranges)
        if (g.mMinimum <= r && r <= g.mMaximum) return r;
    const AudioValueRange* best = &ranges[0];
    double bestDist = 1e300;
    for (auto& g : ranges) {
        double d = std::min(std::fabs(g.mMinimum - r), std::fabs(g.mMaximum - r));
        if (d < bestDist) bestDist = d, best = &g;
    }
    // Takes the nearer end of the chosen range, or the maximum on a tie.
    return std::fabs(best->mMinimum - r) < std::fabs(best->mMaximum - r) ? best->mMinimum : best->mMaximum;
}

// Prefers an exact match, then the smallest larger count, so that no channel is lost, then the
// largest there is. From 1, 2 and 6, a request for 3 gives 6, and so does a request for 8.
uint32_t KXAudioFormatUtilities::bestChannelCount(const std::vector<uint32_t>& counts, uint32_t c) {
    if (counts.empty()) return c;
    if (std::find(counts.begin(), counts.end(), c) != counts.end()) return c;
    uint32_t above = 0, largest = 0;
    for (uint32_t n : counts) {
        if (n > c && (!above || n < above)) above = n;
        largest = std::max(largest, n);
    }
    return above ? above : largest;
}

double KXAudioFormatUtilities::bestBitRate(const std::vector<AudioValueRange>& ranges, double b) {
    const double d = std::trunc(b);
    if (ranges.empty()) return d;
    const AudioValueRange* nearest = nullptr;
    double nearestDist = 1e300;
    for (auto& g : ranges) {
        // Ranges starting outside 8000 to 640000 bit/s are passed over, even if they contain the
        // wanted rate.
        if (!inBitRateRange(g.mMinimum)) continue;
        if (g.mMinimum <= d && d <= g.mMaximum) return d;
        // Ranges are compared by their minimum alone; the maximum matters only in the final
        // choice. With single rates 64000 and 128000, a wish for 100000 is 36000 and 28000 away,
        // so 128000 wins.
        double dist = std::fabs(g.mMinimum - d);
        if (dist < nearestDist) nearestDist = dist, nearest = &g;
    }
    // Reached when no range starts within the limits; the first one then serves, so the result
    // still comes from the list.
    if (!nearest) nearest = &ranges[0];
    return std::fabs(nearest->mMinimum - d) < std::fabs(nearest->mMaximum - d) ? nearest->mMinimum : nearest->mMaximum;
}

double KXAudioFormatUtilities::bestMatchedSampleRateForFormat(uint32_t formatID, double rate) {
    return bestSampleRate(sampleRates(formatID), rate);
}

uint32_t KXAudioFormatUtilities::bestMatchedChannelCountForFormat(uint32_t formatID, uint32_t channels) {
    return bestChannelCount(channelCounts(formatID), channels);
}

double KXAudioFormatUtilities::bestMatchedBitRateForDescription(const AudioStreamBasicDescription&, double bitRate,
                                                                uint32_t) {
    // FFmpeg's encoders publish no list of applicable bit rates: the desired rate stands.
    return bestBitRate({}, bitRate);
}

std::vector<double> KXAudioFormatUtilities::bitratesForDescription(const AudioStreamBasicDescription&, uint32_t) {
    return {};
}

Value KXAudioFormatUtilities::bestMatchAudioEncodeSettingsFromSettings(const Value& settings,
                                                                       const AudioStreamBasicDescription& input) {
    // Starting from a copy keeps the caller's other keys. Anything that is not a dictionary is
    // replaced by an empty one.
    Value result = settings.isDictionary() ? settings : Value::dictionary();
    const double rate = settings.has(AVSampleRateKey) ? settings[AVSampleRateKey].toDouble() : input.mSampleRate;
    const uint32_t channels = settings.has(AVNumberOfChannelsKey) ? uint32_t(settings[AVNumberOfChannelsKey].toInt())
                                                                  : input.mChannelsPerFrame;
    const uint32_t format = settings.has(AVFormatIDKey) ? uint32_t(settings[AVFormatIDKey].toInt()) : input.mFormatID;
    result.set(AVFormatIDKey, Value(static_cast<long long>(format)));
    double best = bestMatchedSampleRateForFormat(format, rate);
    if (best == 0) best = rate;
    // The limits are applied after the encoder match, so they have the last word: a matched rate
    // of 7350 would become 8000.
    result.set(AVSampleRateKey, Value(std::clamp(best, 8000.0, 192000.0)));
    uint32_t n = bestMatchedChannelCountForFormat(format, channels);
    if (n == 0) n = channels;
    // One or two channels are described well enough by their count. More need a layout to say
    // which speaker each belongs to, and the plain count is written only if no layout data can be
    // made.
    if (n <= 2) {
        result.set(AVNumberOfChannelsKey, Value(n));
    } else {
        auto data =
            KXAudioChannelLayout::createWithPreferredLayoutForChannelCount(int32_t(n))->audioChannelLayoutAsData();
        if (!data.empty())
            result.set(AVChannelLayoutKey, Value(Value::Data(data)));
        else
            result.set(AVNumberOfChannelsKey, Value(n));
    }
    // Bit rate is adjusted only for compressed formats and only when both strategy and rate are
    // given; otherwise those keys stay as the caller set them.
    if (format != kAudioFormatLinearPCM && settings.has(AVEncoderBitRateStrategyKey) &&
        settings.has(AVEncoderBitRateKey)) {
        const std::string strategy = settings[AVEncoderBitRateStrategyKey].toString();
        // Mode 0 stands for the constant strategy and also for any unrecognised name.
        const uint32_t mode = strategy == AVAudioBitRateStrategy_LongTermAverage       ? 1
                              : strategy == AVAudioBitRateStrategy_VariableConstrained ? 2
                                                                                       : 0;
        AudioStreamBasicDescription dest;
        // Uses the rate already matched and clamped above, not the one requested.
        dest.mSampleRate = result[AVSampleRateKey].toDouble();
        dest.mFormatID = format;
        dest.mFramesPerPacket = 1024;
        dest.mChannelsPerFrame = n;
        const float desired = static_cast<float>(settings[AVEncoderBitRateKey].toDouble());
        const double chosen = bestMatchedBitRateForDescription(dest, desired, mode);
        KXLog("\t\tdesired audio record bit rate was %f, using %f", double(desired), chosen);
        // Stored as a whole number, so a wish for 128000.7 ends up as 128000.
        result.set(AVEncoderBitRateKey, Value(static_cast<long long>(chosen)));
    }
    return result;
}
