#pragma once
// Blocks of audio as they travel from a device to its delegates and on into analysis. Samples
// are 32-bit floats, interleaved (channel c of frame f at f × channels + c); numberOfSamples()
// counts frames and bufferDataLength() bytes.
//
// KXAudioBuffer is the read interface (an empty buffer in the base), KXMutableAudioBuffer owns a
// plain sample array made by copying, joining, mixing down and scaling other buffers, and
// KXAudioBufferABL sits over a buffer list and its stream description (owned copy or wrapped).
// Lengths handed in from outside are checked against frames × channels × 4 bytes.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/CoreAudioTypes.h"
#include "platform/foundation/Object.h"

class KXMutableAudioBuffer;

class KXAudioBuffer : public Object {
public:
    virtual const float* bufferData() const { return nullptr; }
    virtual uint64_t bufferDataLength() const { return 0; }
    virtual uint32_t numberOfSamples() const { return 0; }
    virtual uint32_t numberOfChannels() const { return 0; }
    virtual double sampleRate() const { return 0; }
    virtual float startTime() const { return -1.0f; }
    virtual bool interleaved() const { return false; }

    // The largest |sample| over all frames and channels; 0 without frames or channels.
    float computePeak() const;
    // One channel alone (empty, never null, when the index or the buffer does not allow it).
    Ref<KXMutableAudioBuffer> audioBufferForChannel(int channel) const;
    // Frame f = the sum (not the mean) of all channels of frame f.
    Ref<KXMutableAudioBuffer> createMonoBuffer() const;

    // Samples a reader may touch: frames × channels, bounded by the byte length.
    size_t usableSampleCount() const;
    std::recursive_mutex& bufferLock() const { return lock_; }

protected:
    KXAudioBuffer() = default;
    mutable std::recursive_mutex lock_;
};

class KXMutableAudioBuffer : public KXAudioBuffer {
    friend struct ::ObjectFactory;

public:
    static Ref<KXMutableAudioBuffer> make();
    static Ref<KXMutableAudioBuffer> createMutableCopyFromBuffer(const Ref<KXAudioBuffer>& buffer);
    // The buffers joined in order; empty (with a log line) when channel counts or rates differ.
    static Ref<KXMutableAudioBuffer> createMutableCopyFromBufferArray(const std::vector<Ref<KXAudioBuffer>>& buffers);
    static Ref<KXMutableAudioBuffer> createMutableMonoCopyFromBuffer(const Ref<KXAudioBuffer>& buffer);

    const float* bufferData() const override { return data_.empty() ? nullptr : data_.data(); }
    float* mutableBufferData() { return data_.empty() ? nullptr : data_.data(); }
    uint64_t bufferDataLength() const override { return length_; }
    uint32_t numberOfSamples() const override { return frames_; }
    uint32_t numberOfChannels() const override { return channels_; }
    double sampleRate() const override { return rate_; }

    // Copies length bytes of data. A length shorter than frames × channels × 4 is refused with a
    // log line (the buffer stays empty); a longer one is cut to it.
    void setDataWithBufferData(const float* data, uint64_t length, uint32_t frames, uint32_t channels, double rate);
    void setDataWithBuffer(const Ref<KXAudioBuffer>& buffer);
    void setDataWithBufferArray(const std::vector<Ref<KXAudioBuffer>>& buffers);
    void applyGain(float gain);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    void deallocateBuffer();

protected:
    KXMutableAudioBuffer() = default;

private:
    // Fills from a sample array of frames × channels floats.
    void assign(const float* data, uint32_t frames, uint32_t channels, double rate);

    std::vector<float> data_;
    uint64_t length_ = 0;
    uint32_t frames_ = 0;
    uint32_t channels_ = 0;
    double rate_ = 0;
    bool readOnly_ = false;
};

class KXAudioBufferABL : public KXAudioBuffer {
    friend struct ::ObjectFactory;

public:
    // An owned interleaved copy of the list; nil for a missing or empty list, or (with a log
    // line) for a description whose bits per channel are not 32.
    static Ref<KXAudioBufferABL> createWithAudioBufferList(const AudioBufferList* list,
                                                           const AudioStreamBasicDescription& d, bool makeCopy = true);
    // Zeroed, owned; nil for 0 frames.
    static Ref<KXAudioBufferABL> createWithFrameCount(uint32_t frames, const AudioStreamBasicDescription& d);
    ~KXAudioBufferABL() override;

    const float* bufferData() const override;
    float* mutableBufferData();
    uint64_t bufferDataLength() const override;
    uint32_t numberOfSamples() const override;
    uint32_t numberOfChannels() const override;
    double sampleRate() const override { return description_.mSampleRate; }
    bool interleaved() const override { return !audio::isNonInterleaved(description_); }

    AudioBufferList* abl() const { return abl_; }
    const AudioStreamBasicDescription& streamDescription() const { return description_; }
    void setDescription(const AudioStreamBasicDescription& d) { description_ = d; }
    bool isCopy() const { return isCopy_; }
    // Makes this an owned interleaved copy of the list, reusing the storage it already has:
    // channels of the buffers that have some, in order, over the smallest frame count.
    void copyABL(const AudioBufferList& source);
    // Wraps the caller's list (nullptr: none), which must outlive the use.
    void wrapAudioBufferList(AudioBufferList* list);

protected:
    KXAudioBufferABL() = default;

private:
    void deallocateBuffer();
    void allocForFrameCount(uint32_t frames);

    AudioBufferList* abl_ = nullptr;
    AudioStreamBasicDescription description_;
    bool isCopy_ = false;
    AudioBufferList owned_;
    std::vector<std::vector<uint8_t>> ownedData_;
};
