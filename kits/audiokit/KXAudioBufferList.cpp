/*
 * Builds blocks of audio samples and copies, merges, stretches or silences them. Factories either
 * point abl_ at a caller's buffer list or size zeroed storage through allocateSizes, which points
 * abl_ at the object's own list; the other methods then go through abl_, so both kinds behave
 * alike. Stored sizes count bytes, and desc_ is what turns them into frames and channels. Copies
 * are clipped to the smaller side or skipped on a mismatch. A factory has to set abl_ before the
 * sample methods have anything to work on.
 */
#include "kits/audiokit/KXAudioBufferList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/foundation/Log.h"

namespace {
// Frames of a buffer holding `channels` interleaved float channels.
uint32_t floatFrames(const AudioBuffer& b, uint32_t bytesPerSample) {
    // Zero channels or a zero sample size gives 0 frames, not a division by zero. A 1600-byte
    // stereo buffer of 4-byte samples holds 1600 / (4 × 2) = 200 frames.
    uint32_t ch = b.mNumberChannels;
    return (ch && bytesPerSample) ? b.mDataByteSize / (bytesPerSample * ch) : 0;
}

// Interleaves the source buffers' float channels into dst (stride = dstChannels).
void interleave(const AudioBufferList* src, float* dst, uint32_t dstChannels, uint32_t dstFrames) {
    // Destination channel where the current buffer's first channel goes. With two mono sources it
    // is 0, then 1, so frame 3 of the second lands at dst[3 × 2 + 1], which is index 7.
    uint32_t base = 0;
    for (const AudioBuffer& b : src->mBuffers) {
        // The shorter side decides: extra source frames are dropped, and destination frames past
        // the source keep what they held.
        uint32_t frames = std::min(floatFrames(b, 4), dstFrames);
        const float* s = static_cast<const float*>(b.mData);
        for (uint32_t j = 0; s && j < b.mNumberChannels && base + j < dstChannels; ++j)
            for (uint32_t f = 0; f < frames; ++f)
                dst[size_t(f) * dstChannels + base + j] = s[size_t(f) * b.mNumberChannels + j];
        // Advances even when the buffer had no data, so later buffers stay on their own channels
        // and the gap is left unwritten.
        base += b.mNumberChannels;
    }
}
}  // namespace

// abl_ is still null here, which is why the methods test it before use.
KXAudioBufferList::KXAudioBufferList(const AudioStreamBasicDescription& d, const Ref<KXAudioChannelLayout>& layout)
    : desc_(d), layout_(layout) {}

// Replaces the owned buffers with one zeroed block per pair of channel count and byte size.
void KXAudioBufferList::allocateSizes(const std::vector<std::pair<uint32_t, uint32_t>>& channelsAndSizes) {
    storage_.clear();
    ownAbl_.mBuffers.clear();
    for (auto [ch, size] : channelsAndSizes) {
        storage_.emplace_back(size, 0);
        // The stored pointer survives later growth of storage_, because moving an inner vector
        // keeps its heap block. A block of size 0 gets a null pointer, which the copy loops take
        // as nothing to do.
        ownAbl_.mBuffers.push_back({ch, size, size ? storage_.back().data() : nullptr});
    }
    // Points into this same object, so the list must stay at its address and cannot be copied
    // member by member.
    abl_ = &ownAbl_;
}

// The size is per buffer, not a total: non-interleaved stereo with 400 bytes makes two mono
// buffers of 400, interleaved stereo makes one two-channel buffer of 400.
void KXAudioBufferList::allocate(uint32_t bytesPerBuffer) {
    std::vector<std::pair<uint32_t, uint32_t>> layout;
    if (audio::isNonInterleaved(desc_)) {
        for (uint32_t c = 0; c < desc_.mChannelsPerFrame; ++c) layout.emplace_back(1, bytesPerBuffer);
    } else {
        layout.emplace_back(desc_.mChannelsPerFrame, bytesPerBuffer);
    }
    allocateSizes(layout);
}

Ref<KXAudioBufferList> KXAudioBufferList::createWithAudioBufferList(AudioBufferList* abl,
                                                                    const AudioStreamBasicDescription& d,
                                                                    const Ref<KXAudioChannelLayout>& layout) {
    if (!abl) return nullptr;
    auto l = makeObject<KXAudioBufferList>(d, layout);
    // ownAbl_ and storage_ stay empty, so later writes such as eraseData change the caller's
    // memory.
    l->abl_ = abl;
    return l;
}

Ref<KXAudioBufferList> KXAudioBufferList::createWithCopyFromAudioBufferList(const AudioBufferList* abl,
                                                                            const AudioStreamBasicDescription& d,
                                                                            const Ref<KXAudioChannelLayout>& layout) {
    if (!abl) return nullptr;
    auto l = makeObject<KXAudioBufferList>(d, layout);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    // A buffer without memory is recorded with size 0 whatever it declares, so the copy below
    // never reads from null. Its channels still count.
    for (const AudioBuffer& b : abl->mBuffers) sizes.emplace_back(b.mNumberChannels, b.mData ? b.mDataByteSize : 0);
    l->allocateSizes(sizes);
    for (uint32_t i = 0; i < abl->mNumberBuffers(); ++i)
        if (sizes[i].second) std::memcpy(l->storage_[i].data(), abl->mBuffers[i].mData, sizes[i].second);
    return l;
}

Ref<KXAudioBufferList> KXAudioBufferList::createWithDataFromAudioBufferList(const AudioBufferList* abl,
                                                                            const AudioStreamBasicDescription& d,
                                                                            const Ref<KXAudioChannelLayout>& layout) {
    if (!abl) return nullptr;
    auto l = makeObject<KXAudioBufferList>(d, layout);
    // Buffers without memory add their channels but no bytes.
    uint32_t channels = 0, size = 0;
    for (const AudioBuffer& b : abl->mBuffers) {
        channels += b.mNumberChannels;
        size += b.mData ? b.mDataByteSize : 0;
    }
    // Two mono float buffers of 400 bytes become one two-channel buffer of 800 bytes, or 800 / (4
    // × 2) = 100 frames.
    l->allocateSizes({{channels, size}});
    // A single buffer already has the wanted shape, so its bytes are copied as they are, in any
    // sample format.
    if (abl->mNumberBuffers() == 1) {
        if (size) std::memcpy(l->storage_[0].data(), abl->mBuffers[0].mData, size);
    } else if (audio::isFloat(d) && d.mBitsPerChannel == 32 && channels > 0) {
        // Only float samples can be interleaved here; anything else stays silent.
        uint32_t frames = size / (4 * channels);
        interleave(abl, reinterpret_cast<float*>(l->storage_[0].data()), channels, frames);
    }
    return l;
}

Ref<KXAudioBufferList> KXAudioBufferList::createWithData(const std::vector<uint8_t>* data, uint32_t frameCount,
                                                         const AudioStreamBasicDescription& d,
                                                         const Ref<KXAudioChannelLayout>& layout) {
    if (!data) return nullptr;
    auto l = makeObject<KXAudioBufferList>(d, layout);
    // Empty data still gives buffers with the right channels, but of zero length and with null
    // memory; frameCount is ignored.
    if (data->empty()) {
        l->allocate(0);
        return l;
    }
    // Non-interleaved buffers are sized by the frame count alone. An interleaved buffer grows to
    // hold all the data if that is longer than the frames ask for.
    uint64_t per = audio::isNonInterleaved(d)
                       ? uint64_t(frameCount) * d.mBytesPerFrame
                       : std::max<uint64_t>(data->size(), uint64_t(frameCount) * d.mBytesPerFrame);
    l->allocate(static_cast<uint32_t>(std::min<uint64_t>(per, UINT32_MAX)));
    size_t offset = 0;
    for (auto& block : l->storage_) {  // never reads beyond the data, the rest stays silent
        // The inner min keeps the subtraction from wrapping once offset has passed the end. With
        // two 400-byte blocks and 600 bytes of data, the first takes 400, the second 200 and keeps
        // 200 zeros.
        size_t n = std::min(block.size(), data->size() - std::min(offset, data->size()));
        if (n) std::memcpy(block.data(), data->data() + offset, n);
        offset += block.size();
    }
    return l;
}

Ref<KXAudioBufferList> KXAudioBufferList::createWithFrameCapacity(uint32_t frames, const AudioStreamBasicDescription& d,
                                                                  const Ref<KXAudioChannelLayout>& layout) {
    auto l = makeObject<KXAudioBufferList>(d, layout);
    // Multiplied in 64 bits, then turned into bytes: 512 frames of 32 bits are 2048 bytes per
    // channel, so interleaved stereo gets one buffer of 4096 and non-interleaved stereo two of
    // 2048.
    uint64_t bits = uint64_t(frames) * d.mBitsPerChannel;
    uint32_t perChannel = bits < 8 ? 0 : static_cast<uint32_t>(bits / 8);
    uint32_t chPerBuffer = audio::isNonInterleaved(d) ? 1 : d.mChannelsPerFrame;
    l->allocate(perChannel * chPerBuffer);
    return l;
}

// The first member supplies the description and layout, so a null first member gives null; later
// null members are skipped. The members' formats are not compared.
Ref<KXAudioBufferList> KXAudioBufferList::createBufferListFromArray(const std::vector<Ref<KXAudioBufferList>>& lists) {
    if (lists.empty() || !lists.front()) return nullptr;
    const auto& first = lists.front();
    auto l = makeObject<KXAudioBufferList>(first->desc_, first->layout_);
    uint64_t total = 0;
    for (auto& m : lists)
        if (m) total += m->bufferDataLength();
    l->allocate(static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)));
    // Each buffer takes the matching buffers of the members, one after another.
    std::vector<size_t> offsets(l->storage_.size(), 0);
    for (auto& m : lists) {
        if (!m || !m->abl_) continue;
        for (size_t i = 0; i < l->storage_.size() && i < m->abl_->mBuffers.size(); ++i) {
            const AudioBuffer& b = m->abl_->mBuffers[i];
            // Clipped to the room left in this buffer. Interleaved members of 800 and 400 bytes go
            // to offsets 0 and 800 of a 1200-byte buffer.
            size_t n = std::min<size_t>(b.mDataByteSize, l->storage_[i].size() - offsets[i]);
            if (b.mData && n) std::memcpy(l->storage_[i].data() + offsets[i], b.mData, n);
            // Moves on even if the member had no memory, leaving a silent stretch of its declared
            // length.
            offsets[i] += n;
        }
    }
    return l;
}

// Describes packed, interleaved signed integers at 48 kHz. Two channels of 16 bits make 2 × (16 /
// 8) = 4 bytes per frame; b / 8 drops any bits beyond whole bytes.
AudioStreamBasicDescription KXAudioBufferList::blackMagicDescriptionForChannelCount(uint32_t c, uint32_t b) {
    AudioStreamBasicDescription d;
    d.mSampleRate = 48000.0;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger;
    d.mBytesPerPacket = d.mBytesPerFrame = c * (b / 8);
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = c;
    d.mBitsPerChannel = b;
    return d;
}

// Copies numberOfSamples × mBytesPerFrame bytes into one buffer, so data must hold at least that
// many. Here a sample means a frame across all channels.
Ref<KXAudioBufferList> KXAudioBufferList::createWithBMAudioData(const void* data, uint32_t numberOfSamples,
                                                                const AudioStreamBasicDescription& d) {
    if (!data) return nullptr;
    auto l = makeObject<KXAudioBufferList>(d, nullptr);
    if (numberOfSamples == 0) {
        // A list with no buffers, not null: callers get an object that reports 0 samples and 0
        // channels.
        l->allocateSizes({});
        return l;
    }
    // Computed in 64 bits so that a product too large for the 32-bit buffer size is caught below,
    // not wrapped.
    uint64_t size = uint64_t(numberOfSamples) * d.mBytesPerFrame;
    if (size == 0 || size > UINT32_MAX) {
        KXLog("\t\terror in %s",
              "-[KXAudioBufferList(KXBMAudioAdditions) _setAudioBufferListFromBMAudioData:numberOfSamples:]");
        l->allocateSizes({});
        return l;
    }
    l->allocateSizes({{d.mChannelsPerFrame, static_cast<uint32_t>(size)}});
    std::memcpy(l->storage_[0].data(), data, size);
    return l;
}

// Measures the first buffer only and takes the others to be as long. With 32-bit samples, 3200
// bytes in two channels are 3200 / (4 × 2) = 400.
uint32_t KXAudioBufferList::numberOfSamplesPerChannel() const {
    if (deleted() || !abl_ || abl_->mBuffers.empty()) return 0;
    uint32_t bps = 0;
    if (desc_.mBitsPerChannel >= 8)
        bps = desc_.mBitsPerChannel / 8;
    else if (desc_.mBytesPerPacket && desc_.mFramesPerPacket)
        bps = desc_.mBytesPerPacket / desc_.mFramesPerPacket;
    const AudioBuffer& b = abl_->mBuffers[0];
    if (!bps || !b.mNumberChannels || !b.mDataByteSize) return 0;
    return b.mDataByteSize / (bps * b.mNumberChannels);
}

uint32_t KXAudioBufferList::numberOfChannels() const {
    if (deleted() || !abl_) return 0;
    uint32_t n = 0;
    for (const AudioBuffer& b : abl_->mBuffers) n += b.mNumberChannels;
    return n;
}

// Sums declared sizes, including buffers with null memory, so it can exceed the length of
// bufferListAsData.
uint64_t KXAudioBufferList::bufferDataLength() const {
    if (!abl_) return 0;
    uint64_t n = 0;
    for (const AudioBuffer& b : abl_->mBuffers) n += b.mDataByteSize;
    return n;
}

// Gives the first buffer only, which is just the first channel when the format is non-interleaved.
// The pointer is borrowed from the list.
void* KXAudioBufferList::bufferData() {
    if (deleted() || !abl_ || abl_->mBuffers.empty()) return nullptr;
    return abl_->mBuffers[0].mData;
}

// Buffers follow one another without being interleaved, the same order in which createWithData and
// overWriteDataFromData read them back.
std::vector<uint8_t> KXAudioBufferList::bufferListAsData() const {
    std::vector<uint8_t> out;
    if (deleted() || !abl_) return out;
    for (const AudioBuffer& b : abl_->mBuffers)
        if (b.mData)
            out.insert(out.end(), static_cast<uint8_t*>(b.mData), static_cast<uint8_t*>(b.mData) + b.mDataByteSize);
    return out;
}

float KXAudioBufferList::computePeak() const {
    if (deleted() || !abl_ || abl_->mBuffers.empty() || !audio::isFloat(desc_)) return 0.0f;
    const AudioBuffer& b = abl_->mBuffers[0];
    const float* p = static_cast<const float*>(b.mData);
    uint32_t n = std::min(numberOfSamplesPerChannel(), b.mDataByteSize / 4);
    if (!p || !n) return 0.0f;
    float m = *std::max_element(p, p + n);
    return std::fabs(m);
}

void KXAudioBufferList::eraseData() {
    if (deleted() || !abl_) return;
    for (AudioBuffer& b : abl_->mBuffers)
        if (b.mData) std::memset(b.mData, 0, b.mDataByteSize);
}

void KXAudioBufferList::overWriteDataToAudioBufferList(AudioBufferList* other) const {
    if (deleted() || !abl_ || !other || other->mBuffers.empty() || other->mNumberBuffers() != abl_->mNumberBuffers())
        return;
    for (size_t i = 0; i < other->mBuffers.size(); ++i) {
        const AudioBuffer& s = abl_->mBuffers[i];
        AudioBuffer& d = other->mBuffers[i];
        // A buffer whose size differs is passed over and keeps its old bytes, so a copy may be
        // partial with no sign to the caller.
        if (s.mDataByteSize == d.mDataByteSize && s.mData && d.mData) std::memcpy(d.mData, s.mData, s.mDataByteSize);
    }
}

void KXAudioBufferList::overWriteDataFromAudioBufferList(const AudioBufferList* other) {
    if (deleted() || !abl_ || !other || other->mBuffers.empty() || other->mNumberBuffers() != abl_->mNumberBuffers())
        return;
    for (size_t i = 0; i < other->mBuffers.size(); ++i) {
        const AudioBuffer& s = other->mBuffers[i];
        AudioBuffer& d = abl_->mBuffers[i];
        if (s.mDataByteSize == d.mDataByteSize && s.mData && d.mData) std::memcpy(d.mData, s.mData, s.mDataByteSize);
    }
}

// Null data leaves the list untouched, while empty data silences it. With two 400-byte buffers and
// 500 bytes, the second gets 100 bytes and 300 zeros.
void KXAudioBufferList::overWriteDataFromData(const std::vector<uint8_t>* data) {
    if (deleted() || !data || !abl_ || abl_->mBuffers.empty()) return;
    size_t offset = 0;
    for (AudioBuffer& b : abl_->mBuffers) {
        // A buffer without memory uses up none of the data; the next one continues at the same
        // offset.
        if (!b.mData) continue;
        size_t n = std::min<size_t>(b.mDataByteSize, data->size() - std::min(offset, data->size()));
        if (n) std::memcpy(b.mData, data->data() + offset, n);
        if (n < b.mDataByteSize) std::memset(static_cast<uint8_t*>(b.mData) + n, 0, b.mDataByteSize - n);
        offset += b.mDataByteSize;
    }
}

// Equal buffer counts copy bytes; several buffers into one 32-bit float buffer are interleaved,
// reading the source as float. Other combinations change nothing.
void KXAudioBufferList::complexOverWriteDataFromAudioBufferList(const AudioBufferList* other) {
    if (deleted() || !other || !abl_ || abl_->mBuffers.empty()) return;
    if (other->mNumberBuffers() == abl_->mNumberBuffers()) {
        overWriteDataFromAudioBufferList(other);
    } else if (abl_->mNumberBuffers() == 1 && other->mNumberBuffers() > 1 && audio::isFloat(desc_) &&
               desc_.mBitsPerChannel == 32) {
        AudioBuffer& d = abl_->mBuffers[0];
        if (!d.mData || !d.mNumberChannels) return;
        // Source channels beyond the destination's are dropped, and places no source sample
        // reaches keep their earlier contents.
        interleave(other, static_cast<float*>(d.mData), d.mNumberChannels, d.mDataByteSize / (4 * d.mNumberChannels));
    }
}

Ref<KXAudioBufferList> KXAudioBufferList::createCopyFromScaledToSampleLength(uint32_t frames, bool reversed) const {
    // The copy starts with default time stamps; those of this list are not carried over.
    auto l = createWithFrameCapacity(frames, desc_, layout_);
    const uint32_t m = numberOfSamplesPerChannel();
    // With nothing to stretch, the caller still gets a silent list of the requested capacity.
    if (deleted() || !abl_ || abl_->mBuffers.empty() || !m || !frames) return l;
    for (size_t bi = 0; bi < abl_->mBuffers.size() && bi < l->ownAbl_.mBuffers.size(); ++bi) {
        const AudioBuffer& sb = abl_->mBuffers[bi];
        AudioBuffer& db = l->ownAbl_.mBuffers[bi];
        const uint32_t ch = std::max<uint32_t>(sb.mNumberChannels, 1);
        const float* s = static_cast<const float*>(sb.mData);
        float* d = static_cast<float*>(db.mData);
        if (!s || !d) continue;
        // Output frames per source frame. Stretching 100 frames to 200 gives 2, so output frame 3
        // reads position 1.5, halfway between source frames 1 and 2.
        const double scale = double(frames) / m;
        for (uint32_t c = 0; c < ch; ++c) {
            for (uint32_t k = 0; k < frames; ++k) {
                // Source positions lie at i × scale; evaluate the line through them at k.
                double x = k / scale;
                uint32_t i = static_cast<uint32_t>(x);
                double f = x - i;
                // Both indices stop at the last frame. In the same example output frame 199 reads
                // position 99.5, where the next frame would be 100, so frame 99 is used twice and
                // the end holds its value.
                float a = s[size_t(std::min(i, m - 1)) * ch + c];
                float b = s[size_t(std::min(i + 1, m - 1)) * ch + c];
                d[size_t(k) * ch + c] = static_cast<float>(a + (b - a) * f);
            }
            // Reverses the finished channel in place by swapping its ends inwards; with an odd
            // count the middle frame stays put.
            if (reversed)
                for (uint32_t k = 0; k < frames / 2; ++k)
                    std::swap(d[size_t(k) * ch + c], d[size_t(frames - 1 - k) * ch + c]);
        }
    }
    return l;
}

std::string KXAudioBufferList::description() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<KXAudioBufferList samples: %d, channels %d, sample rate: %f>",
                  numberOfSamplesPerChannel(), numberOfChannels(), sampleRate());
    return buf;
}

// A repeated call stops before reaching the base class. The sample memory is not freed here;
// storage_ goes with the object itself.
void KXAudioBufferList::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
}
