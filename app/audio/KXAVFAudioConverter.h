#pragma once
// Decouples a producer of audio blocks (a capture input, an NDI receiver) from a consumer that
// asks for blocks of its own size at its own pace, converting sample format, rate and channel
// count on the way. The producer writes blocks into a ring; each pull converts one output block,
// the converter taking its input from the ring at the read position, which advances by what
// was taken. After a reset the write position leads the read position by inputBufferSize bytes.
//
// The ring holds at least sixteen producer blocks and twice the lead plus the largest pull; a
// block, a buffer count, a lead or a pull that no longer fits rebuilds it (cleared). Writes,
// reconfiguration and teardown take the write lock; a pull takes the read lock (one consumer).

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "app/audio/KXAudioBuffer.h"
#include "platform/audio/PCMConverter.h"

class KXAVFAudioConverter : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXAVFAudioConverter> make();
    void prepareToBeDeleted() override;

    void setInputStreamDescription(const AudioStreamBasicDescription& d);
    void setOutputStreamDescription(const AudioStreamBasicDescription& d);
    AudioStreamBasicDescription inputStreamDescription() const;
    AudioStreamBasicDescription outputStreamDescription() const;
    // The write lead after a reset (bytes of input).
    void setInputBufferSize(uint32_t bytes);
    uint32_t inputBufferSize() const { return inputBufferSize_.load(); }
    // Bytes of one output block (sized at the next reconfiguration).
    void setOutputBufferSize(uint32_t bytes);
    uint32_t outputBufferSize() const { return outputBufferSize_.load(); }
    void setAudioChannelOffset(int offset);
    int audioChannelOffset() const { return audioChannelOffset_.load(); }
    void setVolume(double v) { volume_.store(v); }
    double volume() const { return volume_.load(); }
    void setMute(bool m) { mute_.store(m); }
    bool mute() const { return mute_.load(); }
    double audioLevel() const { return audioLevel_.load(); }

    // Producer side: the list's buffers (one byte size for all) go into the ring.
    void writeAudioBufferListToRingBuffer(const AudioBufferList* list);
    // Consumer side: converts one block (the destination's frame count, at most an output block)
    // and adds it into the destination. Answers the frames added.
    uint32_t writeOutputToAudioBuffer(const Ref<KXAudioBuffer>& destination);
    void restartBuffer() { clearBuffer_.store(true); }

    // Inspection (tests, devices).
    uint32_t ringBufferLength() const;
    uint32_t ringBufferCount() const;
    uint32_t lastReadTime() const;

protected:
    KXAVFAudioConverter() = default;

private:
    static int32_t inputProc(void* user, uint32_t* ioPackets, const AudioBufferList** data);
    void updateConverterLocked();
    // Ring of count buffers of the channel counts given, at least length bytes each.
    void buildRingLocked(const std::vector<uint32_t>& channels, uint32_t length);
    // A longer ring for the same buffers, keeping what is written and not yet read.
    void growRingLocked(uint32_t length);
    uint32_t requiredRingLengthLocked(uint32_t blockBytes) const;
    uint32_t largestPullBytesLocked() const;
    void clearRingLocked();
    void copyIntoRingLocked(size_t buffer, uint32_t at, const uint8_t* src, uint32_t bytes);

    mutable std::shared_mutex lock_;
    std::unique_ptr<PCMConverter> converter_;
    AudioStreamBasicDescription inDesc_, outDesc_;
    bool inSet_ = false, outSet_ = false;
    std::vector<std::vector<uint8_t>> ring_;
    std::vector<uint32_t> ringChannels_;
    uint32_t ringLength_ = 0;
    uint32_t lastBlockBytes_ = 0;
    uint32_t writeStart_ = 0, writeEnd_ = 0;
    uint64_t totalWritten_ = 0;
    uint32_t readPos_ = 0;
    // The list handed to the converter on each request, and its data.
    AudioBufferList inputList_;
    std::vector<std::vector<uint8_t>> inputData_;
    AudioBufferList outputList_;
    std::vector<uint8_t> outputData_;
    std::vector<float> outputFloats_;
    std::atomic<uint32_t> inputBufferSize_{800};
    std::atomic<uint32_t> outputBufferSize_{0};
    std::atomic<int> audioChannelOffset_{0};
    std::atomic<double> volume_{0.0};
    std::atomic<bool> mute_{false};
    std::atomic<double> audioLevel_{0.0};
    std::atomic<bool> clearBuffer_{false};
    std::atomic<bool> deleted_{false};
};
