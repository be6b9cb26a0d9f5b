/*
 * Carries audio from a writer to a mixing reader through one byte ring per input buffer,
 * converting it on the way out. Blocks are appended at writeEnd_; writeOutputToAudioBuffer asks
 * the converter for frames, the converter pulls its input from readPos_ through inputProc, and the
 * result is added to the destination. Both stream descriptions must be set before anything is
 * produced. Changing one of them, or the channel offset, drops converter and ring and starts over.
 * The methods ending in Locked take no lock themselves and rely on the caller holding lock_.
 */
#include "app/audio/KXAVFAudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio/RealtimeLog.h"
#include "platform/dsp/Vector.h"
#include "platform/foundation/Log.h"

namespace {
constexpr uint32_t kRingBlocks = 16;
constexpr uint32_t kChunkFrames = 256;  // the resampler's input request

const char* statusName(int32_t status) {
    switch (status) {
        case PCMConverter::kFormatNotSupported: return "FormatNotSupported";
        case PCMConverter::kInputSampleRateOutOfRange: return "InputSampleRateOutOfRange";
        case PCMConverter::kOutputSampleRateOutOfRange: return "OutputSampleRateOutOfRange";
        case PCMConverter::kUnspecifiedError: return "UnspecifiedError";
        default: return nullptr;
    }
}

// Rounds up to a multiple of step: 1001 with step 8 gives 1008, and step 0 returns the value
// unchanged. Ring lengths pass through here so that the ring holds whole frames.
uint32_t roundUp(uint32_t v, uint32_t step) { return step ? (v + step - 1) / step * step : v; }
}  // namespace

Ref<KXAVFAudioConverter> KXAVFAudioConverter::make() { return makeObject<KXAVFAudioConverter>(); }

void KXAVFAudioConverter::prepareToBeDeleted() {
    // The exchange lets a single caller through, even when two threads arrive together.
    if (deleted_.exchange(true)) return;
    {
        // The exclusive lock waits for a running conversion, which uses these buffers under the
        // shared lock until it has finished mixing.
        std::unique_lock guard(lock_);
        converter_.reset();
        ring_.clear();
        ringChannels_.clear();
        ringLength_ = 0;
        inputData_.clear();
        inputList_.mBuffers.clear();
        outputData_.clear();
        outputList_.mBuffers.clear();
    }
    Object::prepareToBeDeleted();
}

void KXAVFAudioConverter::setInputStreamDescription(const AudioStreamBasicDescription& d) {
    std::unique_lock guard(lock_);
    inDesc_ = d;
    inSet_ = true;
    updateConverterLocked();
}

void KXAVFAudioConverter::setOutputStreamDescription(const AudioStreamBasicDescription& d) {
    if (audio::isNonInterleaved(d)) KXLog("\t\toutput is Non Interleaved");
    std::unique_lock guard(lock_);
    outDesc_ = d;
    outSet_ = true;
    updateConverterLocked();
}

AudioStreamBasicDescription KXAVFAudioConverter::inputStreamDescription() const {
    std::shared_lock guard(lock_);
    return inDesc_;
}
AudioStreamBasicDescription KXAVFAudioConverter::outputStreamDescription() const {
    std::shared_lock guard(lock_);
    return outDesc_;
}

// Needs no rebuild: the next write or read compares the ring with the new size and grows it if
// necessary, and the next clear uses it as the lead.
void KXAVFAudioConverter::setInputBufferSize(uint32_t bytes) { inputBufferSize_.store(bytes); }
// Read only when a converter is made, so a later value waits for the next change of a description
// or of the channel offset.
void KXAVFAudioConverter::setOutputBufferSize(uint32_t bytes) { outputBufferSize_.store(bytes); }

void KXAVFAudioConverter::setAudioChannelOffset(int offset) {
    std::unique_lock guard(lock_);
    audioChannelOffset_.store(offset);
    updateConverterLocked();
}

uint32_t KXAVFAudioConverter::ringBufferLength() const {
    std::shared_lock guard(lock_);
    return ringLength_;
}
uint32_t KXAVFAudioConverter::ringBufferCount() const {
    std::shared_lock guard(lock_);
    return uint32_t(ring_.size());
}
uint32_t KXAVFAudioConverter::lastReadTime() const {
    std::shared_lock guard(lock_);
    // A byte position within the ring, not a running time: it wraps at the ring's length and
    // returns to 0 when the ring is rebuilt, grown or cleared.
    return readPos_;
}

void KXAVFAudioConverter::updateConverterLocked() {
    if (deleted_.load()) return;
    converter_.reset();
    ring_.clear();
    ringChannels_.clear();
    ringLength_ = 0;
    outputList_.mBuffers.clear();
    outputData_.clear();
    if (inSet_ && outSet_) {
        int32_t status = 0;
        converter_ = PCMConverter::create(inDesc_, outDesc_, &status);
        if (!converter_) {
            if (const char* name = statusName(status))
                KXLog("\t\terror AudioConverterNew:kAudioConverterErr_%s", name);
            else
                KXLog("\t\terror AudioConverterNew: %i", status);
        } else {
            const uint32_t outChannels = outDesc_.mChannelsPerFrame;
            const uint32_t inChannels = inDesc_.mChannelsPerFrame;
            const int offset = audioChannelOffset_.load();
            // Entry i names the input channel that feeds output i, with -1 for none. Three or more
            // input channels map straight across and ignore the offset. Mono or stereo input goes
            // to one group of outputs picked by the offset: stereo into 6 outputs with offset 1
            // gives -1, -1, 0, 1, -1, -1.
            std::vector<int32_t> map(outChannels, -1);
            for (uint32_t i = 0; i < outChannels; ++i) {
                if (inChannels >= 3)
                    map[i] = i < inChannels ? int32_t(i) : -1;
                else if (inChannels >= 1)
                    map[i] = int32_t(i / inChannels) == offset ? int32_t(i % inChannels) : -1;
            }
            converter_->setChannelMap(map);
            const uint32_t bpf = std::max<uint32_t>(outDesc_.mBytesPerFrame, 1);
            // Whole frames that fit the output size, at least one: 4096 bytes at 8 bytes per frame
            // give 512. The reader limits its requests to this number, which keeps the converter
            // within outputData_.
            const uint32_t frames = std::max<uint32_t>(outputBufferSize_.load() / bpf, 1);
            converter_->setMaxOutputFrames(frames);
            outputData_.assign(size_t(frames) * bpf, 0);
            // The list points into outputData_, so resizing that vector means setting this pointer
            // again.
            outputList_.mBuffers.assign(1, AudioBuffer{outChannels, uint32_t(outputData_.size()), outputData_.data()});
        }
    }
    readPos_ = writeStart_ = writeEnd_ = 0;
    // Makes the first write into the new ring lay down the lead of silence before its block.
    clearBuffer_.store(true);
}

uint32_t KXAVFAudioConverter::largestPullBytesLocked() const {
    if (!converter_) return 0;
    const uint32_t bpf = std::max<uint32_t>(inDesc_.mBytesPerFrame, 1);
    // Input for one full output block, plus two resampler requests of 256 frames for what it reads
    // ahead; at 4 bytes per frame that margin is 2048 bytes.
    return converter_->inputBytesForOutputBytes(uint32_t(outputData_.size())) + 2 * kChunkFrames * bpf;
}

uint32_t KXAVFAudioConverter::requiredRingLengthLocked(uint32_t blockBytes) const {
    const uint32_t bpf = std::max<uint32_t>(inDesc_.mBytesPerFrame, 1);
    const uint64_t byBlocks = uint64_t(kRingBlocks) * blockBytes;
    const uint64_t byLead = 2 * (uint64_t(inputBufferSize_.load()) + largestPullBytesLocked());
    // Room for the lead and the largest pull, twice over. With blocks and lead of 4096 bytes and a
    // pull of 6144, this gives 20480 against 16 * 4096 = 65536, so the blocks decide. The minimum
    // of one frame keeps the length above 0, which the modulo operations need, and the cap keeps
    // the narrowing to 32 bits from wrapping.
    const uint64_t need = std::max<uint64_t>({byBlocks, byLead, uint64_t(bpf)});
    return roundUp(uint32_t(std::min<uint64_t>(need, UINT32_MAX / 2)), bpf);
}

void KXAVFAudioConverter::buildRingLocked(const std::vector<uint32_t>& channels, uint32_t length) {
    ring_.assign(channels.size(), std::vector<uint8_t>(length, 0));
    ringChannels_ = channels;
    ringLength_ = length;
    writeStart_ = writeEnd_ = 0;
    totalWritten_ = 0;
    readPos_ = 0;
    const uint32_t pull = std::min(length, largestPullBytesLocked() + 2 * kChunkFrames * 64);
    inputData_.assign(channels.size(), std::vector<uint8_t>());
    // Reserved ahead so that a resize in inputProc up to this size allocates nothing during a
    // conversion.
    for (auto& d : inputData_) d.reserve(pull);
    inputList_.mBuffers.assign(channels.size(), AudioBuffer{});
}

void KXAVFAudioConverter::growRingLocked(uint32_t length) {
    const uint32_t oldLength = ringLength_;
    // Bytes written but not yet read. With length 1000, read position 900 and write end 100 this
    // is 200: 100 from the ring's end and 100 from its start, copied below to 0 to 199 of the new
    // ring. Equal positions count as empty, not full.
    const uint32_t pending = oldLength ? uint32_t((uint64_t(writeEnd_) + oldLength - readPos_) % oldLength) : 0;
    std::vector<std::vector<uint8_t>> old;
    old.swap(ring_);
    const uint32_t readAt = readPos_;
    // buildRingLocked resets the positions and the total, so they are saved first. Without the
    // total put back, the reader would take the ring as never written and stay silent.
    const uint64_t total = totalWritten_;
    buildRingLocked(ringChannels_, length);
    for (size_t i = 0; i < old.size() && i < ring_.size(); ++i) {
        const uint32_t first = std::min(pending, oldLength - readAt);
        std::memcpy(ring_[i].data(), old[i].data() + readAt, first);
        std::memcpy(ring_[i].data() + first, old[i].data(), pending - first);
    }
    readPos_ = 0;
    writeStart_ = writeEnd_ = pending;
    totalWritten_ = total;
}

void KXAVFAudioConverter::clearRingLocked() {
    for (auto& b : ring_) std::fill(b.begin(), b.end(), 0);
    const uint32_t bpf = std::max<uint32_t>(inDesc_.mBytesPerFrame, 1);
    // The writer starts this far ahead of the reader, so the reader first gets that much silence,
    // which absorbs uneven timing. It is cut to whole frames: 1000 bytes at 12 per frame give 996.
    const uint32_t lead = ringLength_ ? (inputBufferSize_.load() / bpf * bpf) % ringLength_ : 0;
    writeStart_ = writeEnd_ = lead;
    totalWritten_ = 0;
    readPos_ = 0;
}

void KXAVFAudioConverter::copyIntoRingLocked(size_t buffer, uint32_t at, const uint8_t* src, uint32_t bytes) {
    auto& ring = ring_[buffer];
    // Splits a copy at the ring's end: 300 bytes at 900 in a ring of 1000 put 100 at the end and
    // 200 at the start. The caller must keep bytes within the ring's length.
    const uint32_t first = std::min(bytes, ringLength_ - at);
    std::memcpy(ring.data() + at, src, first);
    if (bytes > first) std::memcpy(ring.data(), src + first, bytes - first);
}

void KXAVFAudioConverter::writeAudioBufferListToRingBuffer(const AudioBufferList* list) {
    if (!list || deleted_.load() || list->mBuffers.empty()) return;
    std::unique_lock guard(lock_);
    uint32_t blockBytes = 0;
    std::vector<uint32_t> channels;
    for (const AudioBuffer& b : list->mBuffers) {
        blockBytes = std::max(blockBytes, b.mDataByteSize);
        channels.push_back(b.mNumberChannels);
    }
    // Holds the largest block seen so far, not the latest, so the reader's size check covers it.
    lastBlockBytes_ = std::max(lastBlockBytes_, blockBytes);
    const uint32_t needed = requiredRingLengthLocked(blockBytes);
    if (ring_.empty()) {
        buildRingLocked(channels, needed);
    } else if (channels != ringChannels_) {
        // Another layout: a new ring, cleared.
        buildRingLocked(channels, needed);
        clearBuffer_.store(true);
    } else if (needed > ringLength_) {
        growRingLocked(needed);
    }
    // Has to come after the ring is sized and before the copy: it moves writeEnd_ behind the lead,
    // and done later it would wipe the new block.
    if (clearBuffer_.exchange(false)) clearRingLocked();
    for (size_t i = 0; i < list->mBuffers.size(); ++i) {
        const AudioBuffer& b = list->mBuffers[i];
        if (!b.mData) continue;
        copyIntoRingLocked(i, writeEnd_, static_cast<const uint8_t*>(b.mData), std::min(b.mDataByteSize, ringLength_));
    }
    writeStart_ = writeEnd_;
    // The rings share one position, which advances by the largest buffer of the list. A shorter
    // buffer, or one without data, therefore stays in step with the others.
    writeEnd_ = uint32_t((uint64_t(writeEnd_) + blockBytes) % ringLength_);
    totalWritten_ += blockBytes;
}

// Called by the converter inside fill, while writeOutputToAudioBuffer holds the shared lock, so it
// must not take lock_ itself.
int32_t KXAVFAudioConverter::inputProc(void* user, uint32_t* ioPackets, const AudioBufferList** data) {
    auto* self = static_cast<KXAVFAudioConverter*>(user);
    const uint32_t bpf = std::max<uint32_t>(self->inDesc_.mBytesPerFrame, 1);
    if (self->ring_.empty() || self->ringLength_ == 0) {
        *ioPackets = 0;
        return 0;
    }
    const uint32_t maxFrames = self->ringLength_ / bpf;
    const uint32_t frames = std::min(*ioPackets, maxFrames);
    const uint32_t bytes = frames * bpf;
    for (size_t i = 0; i < self->ring_.size(); ++i) {
        auto& ring = self->ring_[i];
        auto& dst = self->inputData_[i];
        dst.resize(bytes);
        const uint32_t first = std::min(bytes, self->ringLength_ - self->readPos_);
        std::memcpy(dst.data(), ring.data() + self->readPos_, first);
        // Bytes are zeroed once read, so a reader that overtakes the writer gets silence instead
        // of the previous lap.
        std::memset(ring.data() + self->readPos_, 0, first);
        if (bytes > first) {
            std::memcpy(dst.data() + first, ring.data(), bytes - first);
            std::memset(ring.data(), 0, bytes - first);
        }
        // The converter gets the copy in inputData_, which is contiguous even where the ring wraps
        // and stays unchanged until the next pull.
        self->inputList_.mBuffers[i] = AudioBuffer{self->ringChannels_[i], bytes, dst.data()};
    }
    self->readPos_ = uint32_t((uint64_t(self->readPos_) + bytes) % self->ringLength_);
    *ioPackets = frames;
    *data = &self->inputList_;
    return 0;
}

uint32_t KXAVFAudioConverter::writeOutputToAudioBuffer(const Ref<KXAudioBuffer>& destination) {
    if (deleted_.load() || !destination) return 0;
    {
        // A lead or an output block that grew past the ring rebuilds it first.
        std::unique_lock guard(lock_);
        if (!inSet_ || !outSet_ || totalWritten_ == 0 || ring_.empty()) return 0;
        if (requiredRingLengthLocked(lastBlockBytes_) > ringLength_)
            growRingLocked(requiredRingLengthLocked(lastBlockBytes_));
    }
    std::shared_lock guard(lock_);
    // A setter may have dropped the ring or the converter between the two locks, so both are
    // checked again.
    if (ring_.empty() || !converter_) return 0;
    const uint32_t outBpf = std::max<uint32_t>(outDesc_.mBytesPerFrame, 1);
    uint32_t frames = std::min<uint32_t>(destination->numberOfSamples(), converter_->maxOutputFrames());
    if (clearBuffer_.exchange(false)) {
        clearRingLocked();
        return 0;
    }
    uint32_t produced = frames;
    outputList_.mBuffers[0].mDataByteSize = frames * outBpf;
    const int32_t status = converter_->fill(&produced, &outputList_, &KXAVFAudioConverter::inputProc, this);
    if (status != 0) {
        rtlog::post("\t\terror AudioConverterFillComplexBuffer: %d, framecount per channel: %u", status, frames);
        produced = 0;
    }
    const uint32_t outChannels = outDesc_.mChannelsPerFrame;
    const bool floatOut = audio::isFloat(outDesc_) && outDesc_.mBitsPerChannel == 32;
    const float vol = float(volume_.load());
    auto* out = reinterpret_cast<float*>(outputData_.data());
    const size_t destSamples = size_t(destination->numberOfSamples()) * destination->numberOfChannels();
    if (floatOut) {
        // Samples from outside may hold anything: non-finite ones are silence, in the mix and the level.
        const size_t made = std::min(size_t(produced) * outChannels, outputData_.size() / 4);
        for (size_t i = 0; i < made; ++i)
            if (!std::isfinite(out[i])) out[i] = 0.0f;
        const size_t n = std::min(made, destSamples);
        // Measured before the mute test, so the level still moves while muted, but it follows the
        // volume: an RMS of 0.1 at volume 0.5 gives 0.2.
        const double level = 4.0 * dsp::rmsqv(out, 1, n) * vol;
        audioLevel_.store(std::isfinite(level) ? level : 0.0);
    }
    // Tested only after the conversion, so a muted or silent source keeps draining its ring and is
    // still in time when it is heard again.
    if (vol <= 0 || produced == 0 || mute_.load() || !floatOut) return 0;
    auto* abl = dynamic_cast<KXAudioBufferABL*>(destination.get());
    if (abl && abl->abl() && abl->abl()->mBuffers.size() > 1) {
        uint32_t first = 0;
        // Deals the interleaved output out over the destination's buffers, with first as the
        // running channel. With 4 output channels and two stereo buffers, frame 1 of the second
        // buffer's right channel reads index 1 * 4 + 2 + 1 = 7. A buffer without data has cap 0
        // but still uses up its channels.
        for (AudioBuffer& b : abl->abl()->mBuffers) {
            auto* dst = static_cast<float*>(b.mData);
            const uint32_t k = b.mNumberChannels;
            const uint32_t cap = (dst && k) ? b.mDataByteSize / (4 * k) : 0;
            for (uint32_t j = 0; j < k && first + j < outChannels; ++j)
                for (uint32_t f = 0; f < std::min(produced, cap); ++f)
                    dst[size_t(f) * k + j] += out[size_t(f) * outChannels + first + j] * vol;
            first += k;
        }
        return produced;
    }
    float* dst = nullptr;
    if (abl)
        dst = abl->mutableBufferData();
    else if (auto* m = dynamic_cast<KXMutableAudioBuffer*>(destination.get()))
        dst = m->mutableBufferData();
    if (!dst) return 0;
    // Adds samples in order, without channel mapping, up to the smallest of what was made, what
    // the destination describes and what it can hold.
    const size_t n = std::min({size_t(produced) * outChannels, destSamples, destination->usableSampleCount()});
    for (size_t i = 0; i < n; ++i) dst[i] += out[i] * vol;
    return produced;
}
