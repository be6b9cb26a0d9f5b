#pragma once
// A block of audio: a buffer list with the description that says how to read its bytes, an
// optional channel layout and two time stamps. A list either owns its sample memory or wraps
// someone else's. Its buffers are fixed at creation; afterwards only the bytes and the time
// stamps change. One thread writes a list's bytes; time stamps are atomic, so no operation locks.

#include <atomic>
#include <cstdint>
#include <vector>

#include "kits/audiokit/KXAudioChannelLayout.h"
#include "platform/audio/CoreAudioTypes.h"
#include "platform/foundation/Object.h"

class KXAudioBufferList : public Object {
public:
    // Wraps the list (not copied); the caller keeps it and its data alive.
    static Ref<KXAudioBufferList> createWithAudioBufferList(AudioBufferList* abl, const AudioStreamBasicDescription& d,
                                                            const Ref<KXAudioChannelLayout>& layout);
    static Ref<KXAudioBufferList> createWithCopyFromAudioBufferList(const AudioBufferList* abl,
                                                                    const AudioStreamBasicDescription& d,
                                                                    const Ref<KXAudioChannelLayout>& layout);
    // All buffers merged into one interleaved buffer; d describes the merged result.
    static Ref<KXAudioBufferList> createWithDataFromAudioBufferList(const AudioBufferList* abl,
                                                                    const AudioStreamBasicDescription& d,
                                                                    const Ref<KXAudioChannelLayout>& layout);
    // Bytes from outside: copies at most what the data holds and leaves the rest silent.
    static Ref<KXAudioBufferList> createWithData(const std::vector<uint8_t>* data, uint32_t frameCount,
                                                 const AudioStreamBasicDescription& d,
                                                 const Ref<KXAudioChannelLayout>& layout);
    static Ref<KXAudioBufferList> createWithFrameCapacity(uint32_t frames, const AudioStreamBasicDescription& d,
                                                          const Ref<KXAudioChannelLayout>& layout = nullptr);
    // Space for all members together, their samples appended member after member.
    static Ref<KXAudioBufferList> createBufferListFromArray(const std::vector<Ref<KXAudioBufferList>>& lists);
    static Ref<KXAudioBufferList> createWithBMAudioData(const void* data, uint32_t numberOfSamples,
                                                        const AudioStreamBasicDescription& d);
    static AudioStreamBasicDescription blackMagicDescriptionForChannelCount(uint32_t channels, uint32_t bits);

    AudioBufferList* audioBufferList() { return deleted() ? nullptr : abl_; }
    const AudioBufferList* audioBufferList() const { return deleted() ? nullptr : abl_; }
    const AudioStreamBasicDescription& audioStreamBasicDescription() const { return desc_; }
    double sampleRate() const { return desc_.mSampleRate; }
    bool interleaved() const { return !audio::isNonInterleaved(desc_); }
    const Ref<KXAudioChannelLayout>& audioChannelLayout() const { return layout_; }

    uint32_t numberOfSamplesPerChannel() const;
    uint32_t numberOfFrames() const { return numberOfSamplesPerChannel(); }
    uint32_t numberOfChannels() const;
    uint32_t totalNumberOfSamples() const { return numberOfSamplesPerChannel() * numberOfChannels(); }
    uint64_t bufferDataLength() const;
    void* bufferData();
    void* bufferDataForChannel(uint32_t) { return nullptr; }
    std::vector<uint8_t> bufferListAsData() const;
    float computePeak() const;

    uint64_t hostTimeStamp() const { return hostTime_.load(std::memory_order_relaxed); }
    void setHostTimeStamp(uint64_t t) { hostTime_.store(t, std::memory_order_relaxed); }
    double hostSampleTimeStamp() const { return hostSampleTime_.load(std::memory_order_relaxed); }
    void setHostSampleTimeStamp(double t) { hostSampleTime_.store(t, std::memory_order_relaxed); }

    void eraseData();
    // Copy between lists with the same non-zero buffer count, buffer by buffer where sizes match.
    void overWriteDataToAudioBufferList(AudioBufferList* other) const;
    void overWriteDataFromAudioBufferList(const AudioBufferList* other);
    void overWriteDataFromData(const std::vector<uint8_t>* data);
    void complexOverWriteDataFromAudioBufferList(const AudioBufferList* other);
    Ref<KXAudioBufferList> createCopyFromScaledToSampleLength(uint32_t frames, bool reversed = false) const;
    Ref<KXAudioBufferList> createCopyFromSampleStartToSampleEndStretchedToSampleLength(uint32_t, uint32_t,
                                                                                       uint32_t) const {
        return nullptr;
    }

    std::string description() const override;
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

protected:
    KXAudioBufferList(const AudioStreamBasicDescription& d, const Ref<KXAudioChannelLayout>& layout);
    friend struct ::ObjectFactory;

private:
    // Owned buffers by the layout rule, each `bytes` long (zeroed).
    void allocate(uint32_t bytesPerBuffer);
    void allocateSizes(const std::vector<std::pair<uint32_t, uint32_t>>& channelsAndSizes);

    AudioStreamBasicDescription desc_;
    Ref<KXAudioChannelLayout> layout_;
    AudioBufferList* abl_ = nullptr;  // ownAbl_ or a wrapped list
    AudioBufferList ownAbl_;
    std::vector<std::vector<uint8_t>> storage_;
    std::atomic<uint64_t> hostTime_{0};
    std::atomic<double> hostSampleTime_{-1.0};
};
