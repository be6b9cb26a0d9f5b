/*
 * Stores blocks of interleaved float samples and copies, splits, mixes and joins them. One kind of
 * buffer owns its samples in a vector; the other sits on an AudioBufferList, which it either
 * borrows or merges into a single interleaved buffer of its own. Sizes are worked out from the
 * smaller of the stated frame count and the bytes present, so readers stay within the data.
 * Methods holding lock_ call others that take it again, so it must be a lock that one thread can
 * take repeatedly.
 */
#include "app/audio/KXAudioBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/audio/RealtimeLog.h"
#include "platform/dsp/Vector.h"
#include "platform/foundation/Log.h"

// Counts samples over all channels, not frames, and may end inside a frame: 480 stereo frames
// backed by only 3000 bytes give min(960, 750) = 750. Callers that need whole frames divide by the
// channel count, here 375.
size_t KXAudioBuffer::usableSampleCount() const {
    const size_t samples = size_t(numberOfSamples()) * numberOfChannels();
    return std::min<size_t>(samples, bufferDataLength() / sizeof(float));
}

float KXAudioBuffer::computePeak() const {
    std::lock_guard guard(lock_);
    const float* data = bufferData();
    if (!data || numberOfSamples() == 0 || numberOfChannels() == 0) return 0.0f;
    // One peak for the whole block: stride 1 runs through the interleaved samples of all channels,
    // and magnitudes are compared, so -0.9 outranks 0.5.
    return dsp::maxmgv(data, 1, usableSampleCount());
}

// The answer is never null: a bad channel number, a missing rate or absent data gives an empty
// buffer.
Ref<KXMutableAudioBuffer> KXAudioBuffer::audioBufferForChannel(int channel) const {
    auto answer = KXMutableAudioBuffer::make();
    std::lock_guard guard(lock_);
    const uint32_t channels = numberOfChannels();
    const uint32_t frames = numberOfSamples();
    const float* data = bufferData();
    if (sampleRate() <= 0 || channels == 0 || channel < 0 || uint32_t(channel) >= channels || frames == 0 || !data)
        return answer;
    const size_t usableFrames = usableSampleCount() / channels;
    std::vector<float> out(usableFrames);
    // Channel 1 of a stereo block takes samples 1, 3, 5 and so on.
    for (size_t f = 0; f < usableFrames; ++f) out[f] = data[f * channels + size_t(channel)];
    answer->setDataWithBufferData(out.data(), out.size() * sizeof(float), uint32_t(usableFrames), 1, sampleRate());
    return answer;
}

Ref<KXMutableAudioBuffer> KXAudioBuffer::createMonoBuffer() const {
    auto answer = KXMutableAudioBuffer::make();
    std::lock_guard guard(lock_);
    const uint32_t channels = numberOfChannels();
    const float* data = bufferData();
    if (sampleRate() <= 0 || channels == 0 || numberOfSamples() == 0 || !data || bufferDataLength() < channels)
        return answer;
    const size_t usableFrames = usableSampleCount() / channels;
    std::vector<float> out(usableFrames, 0.0f);
    for (size_t f = 0; f < usableFrames; ++f) {
        float s = 0;
        // The channels are summed, not averaged or limited: two samples of 0.75 give 1.5.
        for (uint32_t c = 0; c < channels; ++c) s += data[f * channels + c];
        out[f] = s;
    }
    answer->setDataWithBufferData(out.data(), out.size() * sizeof(float), uint32_t(usableFrames), 1, sampleRate());
    return answer;
}

// ---- KXMutableAudioBuffer

Ref<KXMutableAudioBuffer> KXMutableAudioBuffer::make() { return makeObject<KXMutableAudioBuffer>(); }

Ref<KXMutableAudioBuffer> KXMutableAudioBuffer::createMutableCopyFromBuffer(const Ref<KXAudioBuffer>& buffer) {
    auto answer = make();
    // A null source leaves the answer empty, not null.
    answer->setDataWithBuffer(buffer);
    return answer;
}

Ref<KXMutableAudioBuffer> KXMutableAudioBuffer::createMutableCopyFromBufferArray(
    const std::vector<Ref<KXAudioBuffer>>& buffers) {
    auto answer = make();
    answer->setDataWithBufferArray(buffers);
    return answer;
}

Ref<KXMutableAudioBuffer> KXMutableAudioBuffer::createMutableMonoCopyFromBuffer(const Ref<KXAudioBuffer>& buffer) {
    // Needed because the next line calls a method on the buffer itself.
    if (!buffer) return make();
    return createMutableCopyFromBuffer(buffer->createMonoBuffer());
}

void KXMutableAudioBuffer::deallocateBuffer() {
    std::lock_guard guard(lock_);
    data_.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back.
    data_.shrink_to_fit();
    length_ = 0;
    frames_ = 0;
    channels_ = 0;
    rate_ = 0;
}

// Expects the caller to hold the lock and to have checked that data covers frames × channels
// floats.
void KXMutableAudioBuffer::assign(const float* data, uint32_t frames, uint32_t channels, double rate) {
    const size_t samples = size_t(frames) * channels;
    data_.assign(data, data + samples);
    length_ = samples * sizeof(float);
    frames_ = frames;
    channels_ = channels;
    rate_ = rate;
}

void KXMutableAudioBuffer::setDataWithBufferData(const float* data, uint64_t length, uint32_t frames, uint32_t channels,
                                                 double rate) {
    if (readOnly_) return;
    std::lock_guard guard(lock_);
    // The old contents go before the new ones are checked, so a refused call leaves the buffer
    // empty. For the same reason data must not point into this buffer's own storage.
    deallocateBuffer();
    if (!data) return;
    // 480 stereo frames need 3840 bytes; a longer length is accepted and the surplus ignored.
    const uint64_t needed = uint64_t(frames) * channels * sizeof(float);
    if (length < needed) {
        KXLog("err: audio buffer data of %llu bytes is shorter than %u frames of %u channels, refused",
              static_cast<unsigned long long>(length), frames, channels);
        return;
    }
    assign(data, frames, channels, rate);
}

void KXMutableAudioBuffer::setDataWithBuffer(const Ref<KXAudioBuffer>& buffer) {
    if (readOnly_) return;
    // Must come before the release below, which would otherwise empty the source.
    if (buffer.get() == this) {
        KXLog("error:attempted to set audio buffer to itself");
        return;
    }
    std::lock_guard guard(lock_);
    deallocateBuffer();
    if (!buffer) return;
    // Held through the copy so that the source's pointer, size and format belong together.
    std::lock_guard other(buffer->bufferLock());
    const uint32_t channels = buffer->numberOfChannels();
    const float* data = buffer->bufferData();
    // A source without samples still passes on its channel count and rate.
    if (!data || channels == 0) {
        frames_ = 0;
        channels_ = channels;
        rate_ = buffer->sampleRate();
        return;
    }
    // A trailing partial frame is dropped.
    const auto frames = uint32_t(buffer->usableSampleCount() / channels);
    assign(data, frames, channels, buffer->sampleRate());
}

// Joins the blocks end to end. The first pass checks formats and adds up the frames, so a null
// entry or a differing channel count or rate leaves this buffer empty, never partly filled. Blocks
// of 480 and 512 stereo frames give 992 frames, the second starting at float 960.
void KXMutableAudioBuffer::setDataWithBufferArray(const std::vector<Ref<KXAudioBuffer>>& buffers) {
    if (readOnly_) return;
    std::lock_guard guard(lock_);
    deallocateBuffer();
    if (buffers.empty() || !buffers.front()) return;
    const uint32_t channels = buffers.front()->numberOfChannels();
    const double rate = buffers.front()->sampleRate();
    size_t totalFrames = 0;
    for (const auto& b : buffers) {
        if (!b || b->numberOfChannels() != channels || b->sampleRate() != rate) {
            KXLog("error: format mismatch on _setDataWithBufferArray");
            return;
        }
        if (channels) totalFrames += b->usableSampleCount() / channels;
    }
    if (totalFrames == 0 || channels == 0) return;
    // The sum is kept in size_t because frames_ holds only 32 bits.
    if (totalFrames > std::numeric_limits<uint32_t>::max()) return;
    data_.assign(totalFrames * channels, 0.0f);
    size_t at = 0;
    for (const auto& b : buffers) {
        std::lock_guard other(b->bufferLock());
        // Rounded down to whole frames, as in the first pass; a partial frame would shift the
        // channels of every later block.
        const size_t n = (b->usableSampleCount() / channels) * channels;
        if (n && b->bufferData()) std::memcpy(data_.data() + at, b->bufferData(), n * sizeof(float));
        at += n;
    }
    length_ = data_.size() * sizeof(float);
    frames_ = uint32_t(totalFrames);
    channels_ = channels;
    rate_ = rate;
}

void KXMutableAudioBuffer::applyGain(float gain) {
    if (readOnly_ || data_.empty()) return;
    // Works in place on all channels alike, with no limiting of the result.
    dsp::vsmul(data_.data(), 1, gain, data_.data(), 1, usableSampleCount());
}

// ---- KXAudioBufferABL

Ref<KXAudioBufferABL> KXAudioBufferABL::createWithAudioBufferList(const AudioBufferList* list,
                                                                  const AudioStreamBasicDescription& d, bool makeCopy) {
    if (!list || list->mBuffers.empty()) return nullptr;
    // Samples are read as 32-bit floats throughout, so other widths are turned away.
    if (d.mBitsPerChannel != 32) {
        rtlog::post("ERR: non-comforming ABL (%d), bailing, initWithAudioBufferList:andDescription:",
                    d.mBitsPerChannel);
        return nullptr;
    }
    auto answer = makeObject<KXAudioBufferABL>();
    if (makeCopy) {
        answer->copyABL(*list);
    } else {
        // The list is borrowed: it and its data must outlive this object or the next wrap. Writes
        // through mutableBufferData go into the caller's memory.
        answer->abl_ = const_cast<AudioBufferList*>(list);
        answer->isCopy_ = false;
    }
    answer->description_ = d;
    return answer;
}

Ref<KXAudioBufferABL> KXAudioBufferABL::createWithFrameCount(uint32_t frames, const AudioStreamBasicDescription& d) {
    if (frames == 0) return nullptr;
    auto answer = makeObject<KXAudioBufferABL>();
    // Set first, because the allocation reads the format from it.
    answer->description_ = d;
    answer->allocForFrameCount(frames);
    return answer;
}

KXAudioBufferABL::~KXAudioBufferABL() { deallocateBuffer(); }

void KXAudioBufferABL::deallocateBuffer() {
    std::lock_guard guard(lock_);
    // Only owned storage is freed; a borrowed list is merely forgotten. Since isCopy_ ends up
    // false and abl_ null, a repeated call, such as the destructor's, does nothing more.
    if (isCopy_) {
        ownedData_.clear();
        owned_.mBuffers.clear();
    }
    abl_ = nullptr;
    isCopy_ = false;
}

// Merges the list into one interleaved buffer, whatever its layout. Two mono buffers of 512 frames
// (2048 bytes each) become one stereo buffer of 4096 bytes.
void KXAudioBufferABL::copyABL(const AudioBufferList& source) {
    std::lock_guard guard(lock_);
    isCopy_ = true;
    // Channels of every buffer that has some; the smallest frame count among them.
    uint32_t totalChannels = 0;
    // The maximum means that no buffer has been counted yet, which keeps the first one from being
    // reported as unequal.
    uint32_t frames = std::numeric_limits<uint32_t>::max();
    bool unequal = false;
    for (const AudioBuffer& b : source.mBuffers) {
        if (b.mNumberChannels == 0) continue;
        const uint32_t f = b.mDataByteSize / (b.mNumberChannels * uint32_t(sizeof(float)));
        if (frames != std::numeric_limits<uint32_t>::max() && f != frames) unequal = true;
        frames = std::min(frames, f);
        totalChannels += b.mNumberChannels;
    }
    if (totalChannels == 0) {
        // Replaces the starting maximum, which would otherwise stand as the frame count.
        frames = 0;
        rtlog::post("err: audio buffer list without channels");
    }
    if (unequal) rtlog::post("err: audio buffer list frame counts differ, copying %u frames", frames);
    owned_.mBuffers.resize(1);
    owned_.mBuffers[0].mNumberChannels = totalChannels;
    ownedData_.resize(1);
    // Zero-filled, so channels whose source has no data come out silent.
    ownedData_[0].assign(size_t(frames) * totalChannels * sizeof(float), 0);
    owned_.mBuffers[0].mDataByteSize = uint32_t(ownedData_[0].size());
    owned_.mBuffers[0].mData = ownedData_[0].empty() ? nullptr : ownedData_[0].data();
    abl_ = &owned_;
    if (frames == 0) return;
    auto* dst = static_cast<float*>(owned_.mBuffers[0].mData);
    // Index of the current buffer's first channel in the merged frame. After a stereo buffer, a
    // mono one has first = 2 of 3 channels, so its frame 5 goes to float 17.
    uint32_t first = 0;
    for (const AudioBuffer& b : source.mBuffers) {
        if (b.mNumberChannels == 0) continue;
        const auto* src = static_cast<const float*>(b.mData);
        if (src) {
            for (uint32_t j = 0; j < b.mNumberChannels; ++j)
                for (uint32_t f = 0; f < frames; ++f)
                    dst[size_t(f) * totalChannels + first + j] = src[size_t(f) * b.mNumberChannels + j];
        }
        // Advances even when the buffer had no data, so that later channels keep their places.
        first += b.mNumberChannels;
    }
}

void KXAudioBufferABL::allocForFrameCount(uint32_t frames) {
    deallocateBuffer();
    if (frames == 0 || description_.mBytesPerFrame == 0) return;
    std::lock_guard guard(lock_);
    isCopy_ = true;
    const uint32_t channels = description_.mChannelsPerFrame;
    // Counted over all channels, since they share one buffer: 480 frames × 2 channels × 32 bits is
    // 30720 bits, or 3840 bytes. In a non-interleaved format mBytesPerFrame would cover a single
    // channel.
    const uint64_t bits = uint64_t(frames) * channels * description_.mBitsPerChannel;
    owned_.mBuffers.assign(1, AudioBuffer{channels, 0, nullptr});
    ownedData_.assign(1, std::vector<uint8_t>(bits >= 8 ? size_t(bits / 8) : 0, 0));
    owned_.mBuffers[0].mDataByteSize = uint32_t(ownedData_[0].size());
    owned_.mBuffers[0].mData = ownedData_[0].empty() ? nullptr : ownedData_[0].data();
    abl_ = &owned_;
}

// Gives the first buffer only. That is everything for an owned list, which has just one, but for a
// borrowed list with a buffer per channel it is the first channel.
const float* KXAudioBufferABL::bufferData() const {
    if (!abl_ || abl_->mBuffers.empty()) return nullptr;
    return static_cast<const float*>(abl_->mBuffers[0].mData);
}

float* KXAudioBufferABL::mutableBufferData() {
    if (!abl_ || abl_->mBuffers.empty()) return nullptr;
    return static_cast<float*>(abl_->mBuffers[0].mData);
}

uint64_t KXAudioBufferABL::bufferDataLength() const {
    // Missing data counts as length 0, which brings usableSampleCount to 0 even if the list states
    // a size.
    if (!abl_ || abl_->mBuffers.empty() || !abl_->mBuffers[0].mData) return 0;
    return abl_->mBuffers[0].mDataByteSize;
}

uint32_t KXAudioBufferABL::numberOfChannels() const {
    std::lock_guard guard(lock_);
    if (!abl_ || abl_->mBuffers.empty()) return 0;
    return abl_->mBuffers[0].mNumberChannels;
}

uint32_t KXAudioBufferABL::numberOfSamples() const {
    std::lock_guard guard(lock_);
    if (!abl_ || abl_->mBuffers.empty()) return 0;
    const AudioBuffer& b = abl_->mBuffers[0];
    // Also keeps the division below from dividing by zero.
    if (b.mNumberChannels == 0 || b.mDataByteSize == 0) return 0;
    return b.mDataByteSize / (b.mNumberChannels * uint32_t(sizeof(float)));
}

// Points this object at another list without copying, so the caller keeps ownership. Null is
// accepted and makes the buffer report no channels and no frames. description_ stays as it was.
void KXAudioBufferABL::wrapAudioBufferList(AudioBufferList* list) {
    std::lock_guard guard(lock_);
    // Frees the owned copy first; with isCopy_ false, later teardown leaves the borrowed list
    // alone.
    if (isCopy_) {
        ownedData_.clear();
        owned_.mBuffers.clear();
        isCopy_ = false;
    }
    abl_ = list;
}
