#pragma once
// Carries audio from a producer thread to a consumer thread through a time-stamped ring buffer
// and converts it on the way (sample format, rate, channel count and map, down- and up-mixing,
// gain ramps, mute, level). Sizes and positions are bytes of the input format.
//
// Threads: one producer writes, one consumer reads; both only try the rebuild lock (shared), so
// neither ever waits, and a block that meets a rebuild is dropped and counted. Positions are
// owned by their side and published atomically. Everything the data path uses is allocated by
// the rebuild, on the configuring thread; lines the data path logs go through rtlog.

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "kits/audiokit/KXAudioBufferList.h"
#include "kits/audiokit/KXAudioChannelLayout.h"
#include "platform/audio/CoreAudioTypes.h"
#include "platform/foundation/Object.h"

class KXAudioConverter;
class PCMConverter;

class KXAudioConverterDelegateProtocol {
public:
    virtual ~KXAudioConverterDelegateProtocol() = default;
    virtual void audioConverterReceivedStartOfStream(KXAudioConverter* converter) = 0;
};

// Euclid's greatest common divisor (a = 0 gives b) and the least common multiple, in 64 bits.
int64_t gcd(int64_t a, int64_t b);
int64_t lcm(int64_t a, int64_t b);

class KXAudioConverter : public Object {
public:
    static Ref<KXAudioConverter> make();
    ~KXAudioConverter() override;

    // Largest ring block; a least-common-multiple size above it falls back to the plain size.
    static constexpr uint64_t kMaxRingBlockBytes = 4u << 20;

    void setInputStreamDescription(const AudioStreamBasicDescription& d);
    AudioStreamBasicDescription inputStreamDescription() const { return inputDesc_; }
    void setOutputStreamDescription(const AudioStreamBasicDescription& d);
    AudioStreamBasicDescription outputStreamDescription() const { return outputDesc_; }
    void setInputChannelLayout(const Ref<KXAudioChannelLayout>& l);
    Ref<KXAudioChannelLayout> inputChannelLayout() const;
    void setOutputChannelLayout(const Ref<KXAudioChannelLayout>& l);
    Ref<KXAudioChannelLayout> outputChannelLayout() const;
    void setInputBufferSize(uint32_t bytes);
    uint32_t inputBufferSize() const { return inputBufferSize_; }
    void setOutputBufferSize(uint32_t bytes);
    uint32_t outputBufferSize() const { return outputBufferSize_; }
    void setAudioChannelInputOffset(int32_t offset);
    int32_t audioChannelInputOffset() const { return inputOffset_; }
    void setAudioChannelOutputOffset(int32_t offset);
    int32_t audioChannelOutputOffset() const { return outputOffset_; }
    void setMagicCookieDecode(const void* cookie, uint32_t size);
    void setDownmixMode(int64_t m) { downmixMode_.store(m); }
    int64_t downmixMode() const { return downmixMode_.load(); }
    void setUpmixMode(int64_t m) { upmixMode_.store(m); }
    int64_t upmixMode() const { return upmixMode_.load(); }
    void setPrerollAmount(uint32_t bytes) { preroll_.store(bytes); }
    uint32_t prerollAmount() const { return preroll_.load(); }
    void setVolume(double v) { volume_.store(v); }
    double volume() const { return volume_.load(); }
    void setLastVolume(double v) { lastVolume_.store(v); }
    double lastVolume() const { return lastVolume_.load(); }
    void setMute(bool m) { mute_.store(m); }
    bool mute() const { return mute_.load(); }
    void setPaused(bool p) { paused_.store(p); }
    bool paused() const { return paused_.load(); }
    void setRegulateInputTiming(bool v) { regulate_.store(v); }
    bool regulateInputTiming() const { return regulate_.load(); }
    void setUseInputTimeStamps(bool v) { useInputTimeStamps_.store(v); }
    bool useInputTimeStamps() const { return useInputTimeStamps_.load(); }
    void setUseLCMBufferSize(bool v);
    bool useLCMBufferSize() const { return useLCM_; }
    void setAvfSampleRateFoundationWorkaround(bool v) { avfWorkaround_ = v; }
    bool avfSampleRateFoundationWorkaround() const { return avfWorkaround_; }
    void setDelegate(const Ref<KXAudioConverterDelegateProtocol>& d);
    Ref<KXAudioConverterDelegateProtocol> delegate() const;
    double audioLevel() const { return audioLevel_.load(); }

    // Data path.
    void writeAudioBufferListToRingBuffer(const AudioBufferList* abl, double sampleTime = 0.0);
    void pushNewBuffer(const Ref<KXAudioBufferList>& buffer);
    bool writeOutputToAudioBuffer(KXAudioBufferList* dest, bool overWrite, bool mustFillEntireBuffer = true);
    // A new block of at most that many frames (0: all available); allocates, so not for I/O threads.
    Ref<KXAudioBufferList> outputBufferWithMaxFrameCount(uint32_t frames, double readSampleTime = -1.0);
    uint32_t maxReadAmount() const;
    uint32_t maxReadFrames() const;
    uint32_t inputBytesNeededForOutputOfBytes(uint32_t bytes) const;

    void restartBuffer() {
        pendingSkip_.store(0, std::memory_order_release);
        clearBuffer_.store(true, std::memory_order_release);
    }
    // Drops that much input (bytes) at the reader's next pull, as far as it is written; a
    // restart cancels it. Moves the output forward without starting a new stream.
    void skipInput(uint64_t bytes) { pendingSkip_.fetch_add(bytes, std::memory_order_acq_rel); }
    void startOfStreamReceived();
    void updateConverter();
    void prepareToBeDeleted() override;

    // Inspection.
    uint32_t ringBufferLength() const { return ringBufferLength_; }
    uint32_t ringBufferCount() const { return static_cast<uint32_t>(ring_.size()); }
    uint32_t lastReadTime() const { return readPos_; }
    uint64_t totalWriteTime() const { return totalWrite_.load(std::memory_order_acquire); }
    uint64_t totalReadTime() const { return totalRead_.load(std::memory_order_acquire); }
    // Reader side, since the stream started: output frames produced and input bytes skipped.
    uint64_t totalOutputFrames() const { return totalOutput_.load(std::memory_order_acquire); }
    uint64_t totalSkippedBytes() const { return totalSkipped_.load(std::memory_order_acquire); }
    bool hasConverter() const { return engine_ != nullptr; }
    std::vector<int32_t> channelMapping() const;
    uint64_t missedBlocks() const { return missed_.load(); }
    uint64_t overruns() const { return overruns_.load(); }
    // Limits each input request to that many frames (0: none); for tests of the request path.
    void setMaxInputPacketsPerRequest(uint32_t frames);

    // The engine's input procedure; user data is the converter.
    static int32_t KXAudioConverterRetrieveAsAbl(void* user, uint32_t* ioPackets, const AudioBufferList** data);
    const AudioBufferList* populatedInputBufferForPacketCount(uint32_t packets);

protected:
    KXAudioConverter() = default;
    friend struct ::ObjectFactory;

private:
    void rebuildLocked();
    uint32_t computeRingSize() const;
    void resetReaderIfNeeded();
    void deliver(KXAudioBufferList* dest, uint32_t frames, bool overWrite);
    void skipRead(uint64_t bytes, uint64_t written);

    mutable std::shared_mutex lock_;  // exclusive: rebuild; shared: data path (tried, never waited for)
    std::unique_ptr<PCMConverter> engine_;
    std::vector<std::vector<uint8_t>> ring_;  // one block per input buffer
    std::vector<uint32_t> ringChannels_;
    std::atomic<uint32_t> ringBufferLength_{0};  // read by producers pacing themselves
    AudioBufferList inputBlock_;
    std::vector<std::vector<uint8_t>> inputStorage_;
    uint32_t inputBlockFrames_ = 0;
    AudioBufferList outputBlock_;
    std::vector<std::vector<uint8_t>> outputStorage_;
    uint32_t outputBlockFrames_ = 0;
    std::vector<int32_t> map_;
    std::vector<uint8_t> cookie_;
    uint32_t maxRequest_ = 0;

    mutable std::mutex configLock_;  // the layouts and the delegate
    Ref<KXAudioChannelLayout> inputLayout_, outputLayout_;
    Ref<KXAudioConverterDelegateProtocol> delegate_;

    AudioStreamBasicDescription inputDesc_, outputDesc_;
    bool inputDescSet_ = false, outputDescSet_ = false;
    uint32_t inputBufferSize_ = 800;
    uint32_t outputBufferSize_ = 0;
    bool useLCM_ = false;
    bool avfWorkaround_ = false;
    int32_t inputOffset_ = -1, outputOffset_ = -1;

    std::atomic<int64_t> downmixMode_{0}, upmixMode_{0};
    std::atomic<uint32_t> preroll_{0};
    std::atomic<double> volume_{1.0}, lastVolume_{0.0}, audioLevel_{0.0};
    std::atomic<bool> mute_{false}, paused_{false}, regulate_{false}, useInputTimeStamps_{false};
    std::atomic<bool> clearBuffer_{false};
    std::atomic<uint64_t> missed_{0}, overruns_{0};

    // Writer side.
    uint32_t writePos_ = 0;
    double startWriteSampleTime_ = -1.0;
    std::atomic<uint64_t> totalWrite_{0};
    std::atomic<uint64_t> epoch_{0};  // bumped by the writer each time it empties the ring
    // Reader side.
    uint32_t readPos_ = 0;
    uint32_t lastReadSize_ = 0;
    std::atomic<uint64_t> totalRead_{0};
    std::atomic<uint64_t> totalOutput_{0}, totalSkipped_{0}, pendingSkip_{0};
    uint64_t readerEpoch_ = 0;
    double startReadSampleTime_ = -1.0;
    double lastReadSampleTime_ = 0.0;
};
