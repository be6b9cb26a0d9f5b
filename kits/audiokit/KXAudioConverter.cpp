/*
 * Carries audio from one writer to one reader through a byte ring kept in the input format,
 * converting it as it is read. Setters that shape the buffers rebuild engine, blocks and ring
 * together under the exclusive lock, and nothing is built until both stream descriptions are set.
 * A pull asks the engine to fill the output block; the engine calls back for input from the ring,
 * and the result is copied or mixed into the destination. A restart is a handshake: clearBuffer_
 * is raised, the next write empties the ring and bumps the epoch, and the next pull sees the new
 * epoch and resets its own side.
 */
#include "kits/audiokit/KXAudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "kits/audiokit/KXAudioMixingFunctions.h"
#include "platform/audio/PCMConverter.h"
#include "platform/audio/RealtimeLog.h"
#include "platform/foundation/Log.h"

// Each step turns (a, b) into (b % a, a) until a is 0: (12, 18), (6, 12), (0, 6) gives 6. Two
// zeros give 0, which lcm has to test for.
int64_t gcd(int64_t a, int64_t b) {
    while (a != 0) {
        int64_t r = b % a;
        b = a;
        a = r;
    }
    return b;
}

int64_t lcm(int64_t a, int64_t b) {
    int64_t g = gcd(a, b);
    // Dividing before multiplying keeps the intermediate value small: 800 and 1200 give 800 / 400
    // * 1200 = 2400.
    return g == 0 ? 0 : (a / g) * b;
}

namespace {
// The status is a four-character code, cast to unsigned to match the fourCC constants. An unknown
// one is logged as a number, with the rates and channel counts of both sides to help trace it.
void logCreateFailure(int32_t status, const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out) {
    switch (static_cast<uint32_t>(status)) {
        case fourCC("fmt?"): KXLog("\t\terror AudioConverterNew:kAudioConverterErr_FormatNotSupported"); break;
        case fourCC("!isr"): KXLog("\t\terror AudioConverterNew:kAudioConverterErr_InputSampleRateOutOfRange"); break;
        case fourCC("!osr"): KXLog("\t\terror AudioConverterNew:kAudioConverterErr_OutputSampleRateOutOfRange"); break;
        case fourCC("what"): KXLog("\t\terror AudioConverterNew:kAudioConverterErr_UnspecifiedError"); break;
        default:
            KXLog("\t\terror AudioConverterNew: %d", status);
            KXLog("%f-%d to %f-%d", in.mSampleRate, in.mChannelsPerFrame, out.mSampleRate, out.mChannelsPerFrame);
    }
}

// Buffers by the layout rule of a description, each `frames` frames long.
void makeBlock(const AudioStreamBasicDescription& d, uint32_t frames, AudioBufferList& abl,
               std::vector<std::vector<uint8_t>>& storage) {
    abl.mBuffers.clear();
    storage.clear();
    const bool planar = audio::isNonInterleaved(d);
    // Planar audio gets one single-channel buffer per channel, interleaved audio one buffer with
    // all channels. For 100 frames of 16-bit stereo that is two buffers of 200 bytes or one of
    // 400.
    const uint32_t count = planar ? d.mChannelsPerFrame : 1;
    const uint32_t ch = planar ? 1 : d.mChannelsPerFrame;
    const uint32_t bytes = frames * ch * (d.mBitsPerChannel / 8);
    storage.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        storage[i].assign(bytes, 0);
        // The list only borrows the pointer, so abl and storage must be cleared and rebuilt
        // together.
        abl.mBuffers.push_back({ch, bytes, storage[i].data()});
    }
}
}  // namespace

Ref<KXAudioConverter> KXAudioConverter::make() { return makeObject<KXAudioConverter>(); }

KXAudioConverter::~KXAudioConverter() = default;

void KXAudioConverter::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        // The lock is needed because startOfStreamReceived may be copying the delegate on another
        // thread; it is released before the base class takes over.
        std::lock_guard guard(configLock_);
        delegate_.reset();
    }
    Object::prepareToBeDeleted();
}

// Waits for a read or write in progress, then rebuilds, which discards whatever is buffered. The
// flag lets rebuildLocked go past its first test once the other description has been set too.
void KXAudioConverter::setInputStreamDescription(const AudioStreamBasicDescription& d) {
    if (objectDeleted()) return;
    std::unique_lock guard(lock_);
    inputDesc_ = d;
    inputDescSet_ = true;
    rebuildLocked();
}

void KXAudioConverter::setOutputStreamDescription(const AudioStreamBasicDescription& d) {
    if (objectDeleted()) return;
    std::unique_lock guard(lock_);
    outputDesc_ = d;
    outputDescSet_ = true;
    rebuildLocked();
}

void KXAudioConverter::setInputChannelLayout(const Ref<KXAudioChannelLayout>& l) {
    // The layouts have a lock of their own and cause no rebuild, so changing one does not disturb
    // the stream.
    std::lock_guard guard(configLock_);
    inputLayout_ = l;
}
Ref<KXAudioChannelLayout> KXAudioConverter::inputChannelLayout() const {
    std::lock_guard guard(configLock_);
    return inputLayout_;
}
void KXAudioConverter::setOutputChannelLayout(const Ref<KXAudioChannelLayout>& l) {
    std::lock_guard guard(configLock_);
    outputLayout_ = l;
}
Ref<KXAudioChannelLayout> KXAudioConverter::outputChannelLayout() const {
    std::lock_guard guard(configLock_);
    return outputLayout_;
}

// Rebuilds even when the size is unchanged, so each call discards the buffered audio.
void KXAudioConverter::setInputBufferSize(uint32_t bytes) {
    std::unique_lock guard(lock_);
    inputBufferSize_ = bytes;
    rebuildLocked();
}

void KXAudioConverter::setOutputBufferSize(uint32_t bytes) {
    std::unique_lock guard(lock_);
    // Beyond the ring size, this sets the length of the output block and how far apart two pull
    // timestamps may lie before they count as a jump.
    outputBufferSize_ = bytes;
    rebuildLocked();
}

void KXAudioConverter::setUseLCMBufferSize(bool v) {
    std::unique_lock guard(lock_);
    // An unchanged value returns early, because a rebuild would throw away the buffered audio for
    // nothing.
    if (useLCM_ == v) return;
    useLCM_ = v;
    rebuildLocked();
}

void KXAudioConverter::setAudioChannelInputOffset(int32_t offset) {
    std::unique_lock guard(lock_);
    if (inputOffset_ == offset) return;
    // A negative offset means unset. With both unset, rebuildLocked makes a map only for a mono
    // output.
    inputOffset_ = offset;
    rebuildLocked();
}

void KXAudioConverter::setAudioChannelOutputOffset(int32_t offset) {
    std::unique_lock guard(lock_);
    if (outputOffset_ == offset) return;
    outputOffset_ = offset;
    rebuildLocked();
}

void KXAudioConverter::setMagicCookieDecode(const void* cookie, uint32_t size) {
    std::unique_lock guard(lock_);
    // The bytes are copied, so the caller keeps ownership of its own; a null pointer or a size of
    // 0 leaves the cookie empty.
    cookie_.clear();
    if (cookie && size) cookie_.assign(static_cast<const uint8_t*>(cookie), static_cast<const uint8_t*>(cookie) + size);
}

void KXAudioConverter::setMaxInputPacketsPerRequest(uint32_t frames) {
    std::unique_lock guard(lock_);
    // The raw value is kept so that a later rebuild can apply it to a new block size. The engine
    // gets at most inputBlockFrames_, as the input block holds no more, and 0 asks for exactly
    // that.
    maxRequest_ = frames;
    if (engine_)
        engine_->setMaxInputPacketsPerRequest(std::min(frames ? frames : inputBlockFrames_, inputBlockFrames_));
}

void KXAudioConverter::setDelegate(const Ref<KXAudioConverterDelegateProtocol>& d) {
    std::lock_guard guard(configLock_);
    delegate_ = d;
}

Ref<KXAudioConverterDelegateProtocol> KXAudioConverter::delegate() const {
    std::lock_guard guard(configLock_);
    return delegate_;
}

void KXAudioConverter::updateConverter() {
    std::unique_lock guard(lock_);
    // Builds everything anew from the current settings; the buffered audio is lost and the stream
    // totals restart at 0.
    rebuildLocked();
}

std::vector<int32_t> KXAudioConverter::channelMapping() const {
    // The map is copied under the lock because a rebuild clears and refills it in place.
    std::shared_lock guard(lock_);
    return map_;
}

uint32_t KXAudioConverter::computeRingSize() const {
    const uint64_t in = inputBufferSize_, out = outputBufferSize_;
    uint64_t s = 16 * std::max(in, out);
    // Four times the least common multiple is a whole number of blocks for both sides. Sizes 800
    // and 1200 give 4 * 2400 = 9600 instead of 16 * 1200 = 19200, and at equal rates the floor
    // below lifts that to 12800. Equal or zero sizes keep the plain rule.
    if (useLCM_ && in && out && in != out) {
        // Sizes with a large least common multiple would ask for megabytes: keep the plain size.
        uint64_t l = 4 * static_cast<uint64_t>(lcm(static_cast<int64_t>(in), static_cast<int64_t>(out)));
        if (l <= kMaxRingBlockBytes) s = l;
    }
    const double a = inputDesc_.mSampleRate, b = outputDesc_.mSampleRate;
    // Differing rates enlarge the ring by their ratio rounded up: 44100 and 48000 give ceil(1.088)
    // = 2, so the size doubles.
    if (a != b && a > 0 && b > 0) s *= static_cast<uint64_t>(std::ceil(std::max(a, b) / std::min(a, b)));
    // Never 0, never below one block of either side, never beyond the cap.
    s = std::max<uint64_t>({s, in, out, 16 * 800});
    // A single block larger than the cap raises the cap to its own size.
    s = std::min<uint64_t>(s, std::max<uint64_t>(kMaxRingBlockBytes, std::max(in, out)));
    const uint32_t frame = std::max<uint32_t>(inputDesc_.mBytesPerFrame, 1);
    // Cut to whole frames so that the wrap point falls on a frame boundary: with 12-byte frames
    // 12800 becomes 12792.
    return static_cast<uint32_t>(s - s % frame);
}

// The caller must hold lock_ exclusively. Everything is torn down first, so that any early return
// leaves engine_ null and the ring empty, which is the state the data path tests for before
// touching either.
void KXAudioConverter::rebuildLocked() {
    engine_.reset();
    ring_.clear();
    ringChannels_.clear();
    ringBufferLength_ = 0;
    inputBlock_.mBuffers.clear();
    inputStorage_.clear();
    outputBlock_.mBuffers.clear();
    outputStorage_.clear();
    map_.clear();
    if (!inputDescSet_ || !outputDescSet_) return;
    const AudioStreamBasicDescription& in = inputDesc_;
    const AudioStreamBasicDescription& out = outputDesc_;
    // Besides refusing empty formats, this keeps the output rate from being 0 where the input
    // block size divides by it.
    if (!in.mChannelsPerFrame || !out.mChannelsPerFrame || in.mSampleRate < 1.0 || out.mSampleRate < 1.0) return;
    int32_t status = 0;
    engine_ = PCMConverter::create(in, out, &status);
    if (!engine_) {
        logCreateFailure(status, in, out);
        return;
    }
    // Channel map: one entry per output channel, -1 for silence.
    const uint32_t ni = in.mChannelsPerFrame, no = out.mChannelsPerFrame;
    // An unset offset counts as 0 here, so setting just one of the two is enough to get a map.
    const int32_t i = std::max(inputOffset_, 0), o = std::max(outputOffset_, 0);
    if (inputOffset_ >= 0 || outputOffset_ >= 0) {
        if (no == 1) {
            // A mono output takes the single input channel that the input offset picks.
            map_ = {i};
        } else if (ni == no && i == 0 && o == 0) {
            for (uint32_t k = 0; k < no; ++k) map_.push_back(int32_t(k));
        } else if (ni < no) {
            // With fewer inputs than outputs, the inputs form a run starting at output o and the
            // rest is silent. Two inputs, six outputs and o = 2 give -1, -1, 0, 1, -1, -1.
            for (uint32_t k = 0; k < no; ++k)
                map_.push_back(int32_t(k) >= o && int32_t(k) < o + int32_t(ni) ? int32_t(k) - o : -1);
        } else {
            for (uint32_t k = 0; k < no; ++k) map_.push_back(int32_t(k));
        }
    } else if (no == 1) {
        map_ = {0};
    }
    // The map is still empty here when both offsets are unset and the output has more than one
    // channel.
    engine_->setChannelMap(map_);
    // Output block: the output buffer size, with room for a device-sized block at least.
    const uint32_t outFrameBytes = std::max<uint32_t>(out.mBytesPerFrame, 1);
    // An output buffer size of 0, the default, gives 0 frames in the division and so ends up at
    // 4096.
    outputBlockFrames_ = std::max<uint32_t>(outputBufferSize_ / outFrameBytes, 4096);
    makeBlock(out, outputBlockFrames_, outputBlock_, outputStorage_);
    engine_->setMaxOutputFrames(outputBlockFrames_);
    // Input block: the largest request the engine makes.
    inputBlockFrames_ = static_cast<uint32_t>(std::ceil(outputBlockFrames_ * in.mSampleRate / out.mSampleRate)) + 256;
    // The input length is the output length scaled by the rates, plus 256 spare frames: 4096
    // output frames from 44100 to 48000 give ceil(3763.2) + 256 = 4020.
    makeBlock(in, inputBlockFrames_, inputBlock_, inputStorage_);
    engine_->setMaxInputPacketsPerRequest(maxRequest_ ? std::min(maxRequest_, inputBlockFrames_) : inputBlockFrames_);
    // The ring, made here rather than by the first (real-time) write.
    ringBufferLength_ = computeRingSize();
    const bool planar = audio::isNonInterleaved(in);
    const uint32_t blocks = planar ? ni : 1;
    // The ring mirrors the input layout, one block per channel when planar. Each block has the
    // full length, and one write and one read position serve them all.
    ring_.assign(blocks, std::vector<uint8_t>(ringBufferLength_, 0));
    ringChannels_.assign(blocks, planar ? 1 : ni);
    // Both sides' positions may be reset from this thread only because the exclusive lock keeps
    // writer and reader out.
    writePos_ = readPos_ = 0;
    totalWrite_.store(0);
    totalRead_.store(0);
    totalOutput_.store(0);
    totalSkipped_.store(0);
    startWriteSampleTime_ = startReadSampleTime_ = -1.0;
    // Pulls deliver nothing until the first write has lowered this flag. That write also bumps
    // epoch_, which the rebuild leaves alone, so the reader is sure to notice the new stream.
    clearBuffer_.store(true);
}

void KXAudioConverter::writeAudioBufferListToRingBuffer(const AudioBufferList* abl, double t) {
    if (!abl || paused_.load() || objectDeleted()) return;
    // Shared mode lets the reader run at the same time. The two stay apart because each moves only
    // its own position and publishes a running total for the other.
    std::shared_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {  // a rebuild is under way: the block is dropped
        missed_.fetch_add(1);
        return;
    }
    if (!engine_ || ring_.empty() || !ringBufferLength_) return;
    const uint32_t len = ringBufferLength_;
    // The writer carries out the restart, as it owns the write position. The flag is lowered last
    // with release order, so a reader that sees it down also sees the zeroed total and the new
    // epoch.
    if (clearBuffer_.load(std::memory_order_acquire)) {
        for (auto& block : ring_) std::memset(block.data(), 0, block.size());
        writePos_ = 0;
        totalWrite_.store(0, std::memory_order_release);
        startWriteSampleTime_ = t;
        epoch_.fetch_add(1, std::memory_order_acq_rel);
        clearBuffer_.store(false, std::memory_order_release);
    }
    uint64_t gap = 0;
    // The timestamp, in input frames, fixes where the block belongs: the bytes since the stream's
    // first block, modulo the ring length. With 8-byte frames and a 12800-byte ring, a block 2000
    // frames after the start goes to 16000 % 12800 = 3200. The first block equals the start time
    // and skips this, as does a time of 0.
    if (useInputTimeStamps_.load() && t > 0 && startWriteSampleTime_ >= 0 && startWriteSampleTime_ < t) {
        uint32_t p =
            static_cast<uint32_t>(static_cast<uint64_t>(inputDesc_.mBytesPerFrame * (t - startWriteSampleTime_)) % len);
        if (p != writePos_) {
            rtlog::post("\t\terr: timestamp jump on write from offset %d to %d for host sample time: %f - %d / %d",
                        writePos_, p, t - startWriteSampleTime_, inputBufferSize_);
            // Bytes jumped over going forward are added to the written total as if they had been
            // written; a target below the current position adds none.
            gap = p >= writePos_ ? p - writePos_ : 0;
            writePos_ = p;
        }
    }
    // All blocks share one position, so the ring advances by the largest buffer, even if another
    // is shorter or has no data.
    uint32_t m = 0;
    for (size_t k = 0; k < abl->mBuffers.size() && k < ring_.size(); ++k) {
        const AudioBuffer& b = abl->mBuffers[k];
        m = std::max(m, b.mDataByteSize);
        if (!b.mData) continue;
        const uint8_t* src = static_cast<const uint8_t*>(b.mData);
        uint8_t* dst = ring_[k].data();
        uint32_t n = b.mDataByteSize;
        if (n > len) {
            rtlog::post("\t\terr: write size was too big for ring buffer : %d - %d", n, len);
            overruns_.fetch_add(1);
            std::memcpy(dst, src, len);
            continue;
        }
        // A block crossing the end is split: at position 12000 of 12800, 1600 bytes go as 800 at
        // the end and 800 at the start.
        uint32_t first = std::min(n, len - writePos_);
        std::memcpy(dst + writePos_, src, first);
        if (n > first) std::memcpy(dst, src + first, n - first);
    }
    for (size_t k = ring_.size(); k < abl->mBuffers.size(); ++k) m = std::max(m, abl->mBuffers[k].mDataByteSize);
    writePos_ = static_cast<uint32_t>((uint64_t(writePos_) + m) % len);
    // Published after the copies and with release order, so that a reader that acquires the new
    // total also sees the bytes it covers.
    totalWrite_.fetch_add(gap + m, std::memory_order_release);
}

void KXAudioConverter::pushNewBuffer(const Ref<KXAudioBufferList>& b) {
    if (!b || objectDeleted()) return;
    const uint32_t bpf = inputDesc_.mBytesPerFrame;
    const uint64_t read = totalRead_.load(), written = totalWrite_.load();
    // Before the first read there is no fill level worth steering by, so the block goes through at
    // its own length.
    if (!regulate_.load() || read == 0 || bpf == 0) {
        writeAudioBufferListToRingBuffer(b->audioBufferList(), b->hostSampleTimeStamp());
        return;
    }
    const double rate = std::max(inputDesc_.mSampleRate, 1.0);
    // All amounts become seconds of input: read, written, and their difference d, which is the
    // audio still waiting in the ring.
    const double r = double(read / bpf) / rate, w = double(written / bpf) / rate, d = w - r;
    const double p = double(preroll_.load() / bpf) / rate;
    const uint32_t f = b->numberOfSamplesPerChannel();
    uint32_t n = f;
    // Steers the fill level towards the preroll by changing the block length. For 1000 frames and
    // a preroll of 0.1 s, an empty ring gives 2000 frames, less than 0.05 s gives 1500, more than
    // 0.15 s gives 500, and anything between keeps 1000. The f + 1 and f - 1 bounds make sure that
    // very short blocks change too: 1 frame grows to 2, where 1.5 would be cut back to 1.
    if (d <= 0)
        n = 2 * f;
    else if (d < 0.5 * p)
        n = std::max<uint32_t>(static_cast<uint32_t>(1.5 * f), f + 1);
    else if (d > 1.5 * p)
        n = std::min<uint32_t>(static_cast<uint32_t>(0.5 * f), f ? f - 1 : 0);
    if (n == f) {
        writeAudioBufferListToRingBuffer(b->audioBufferList(), b->hostSampleTimeStamp());
        return;
    }
    auto scaled = b->createCopyFromScaledToSampleLength(n);
    // The resized block keeps the original's timestamp.
    writeAudioBufferListToRingBuffer(scaled->audioBufferList(), b->hostSampleTimeStamp());
}

// Runs on the reader, under the shared lock. The epoch is compared rather than clearBuffer_,
// because that flag may have been raised and lowered again between two pulls.
void KXAudioConverter::resetReaderIfNeeded() {
    uint64_t e = epoch_.load(std::memory_order_acquire);
    if (e == readerEpoch_) return;
    readerEpoch_ = e;
    readPos_ = 0;
    totalRead_.store(0, std::memory_order_release);
    totalOutput_.store(0, std::memory_order_release);
    totalSkipped_.store(0, std::memory_order_release);
    startReadSampleTime_ = -1.0;
}

void KXAudioConverter::skipRead(uint64_t bytes, uint64_t written) {
    const uint32_t len = ringBufferLength_, bpf = std::max<uint32_t>(inputDesc_.mBytesPerFrame, 1);
    const uint64_t read = totalRead_.load(std::memory_order_acquire);
    // Limited to what is written and to one ring length, then cut to whole frames: 1001 bytes with
    // 8-byte frames skip 1000. The caller has already taken the request, so whatever is cut off is
    // not tried again.
    uint64_t n = std::min<uint64_t>({bytes, written > read ? written - read : 0, len});
    n -= n % bpf;
    if (n == 0) return;
    // Zeroed as a read zeroes it, so the skipped audio never comes round again.
    const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(n, len - readPos_));
    for (auto& block : ring_) {
        std::memset(block.data() + readPos_, 0, first);
        std::memset(block.data(), 0, size_t(n - first));
    }
    readPos_ = static_cast<uint32_t>((uint64_t(readPos_) + n) % len);
    // Skipped bytes count as read, so the fill level treats them as gone; the separate total tells
    // them from converted input.
    totalRead_.fetch_add(n, std::memory_order_release);
    totalSkipped_.fetch_add(n, std::memory_order_release);
}

// Supplies the engine with input during a fill, on the reader's side. Null means that there is
// nothing to give: a restart is pending, the ring is empty or less than a whole packet is waiting.
const AudioBufferList* KXAudioConverter::populatedInputBufferForPacketCount(uint32_t packets) {
    if (packets == 0 || objectDeleted() || clearBuffer_.load(std::memory_order_acquire) || ring_.empty())
        return nullptr;
    packets = std::min(packets, inputBlockFrames_);
    // Never past the writer: what it has not written yet is not read (nor zeroed under it).
    const uint64_t written = totalWrite_.load(std::memory_order_acquire), read = totalRead_.load();
    const uint32_t bytesPerPacket = std::max<uint32_t>(inputDesc_.mBytesPerPacket, 1);
    packets =
        static_cast<uint32_t>(std::min<uint64_t>(packets, written > read ? (written - read) / bytesPerPacket : 0));
    // The count is now whole packets only: 1004 waiting bytes of 8-byte packets allow 125.
    if (packets == 0) return nullptr;
    const uint32_t z = inputDesc_.mBytesPerPacket * packets;
    const uint32_t len = ringBufferLength_;
    lastReadSize_ = z;
    for (size_t k = 0; k < inputBlock_.mBuffers.size(); ++k) {
        AudioBuffer& b = inputBlock_.mBuffers[k];
        b.mDataByteSize = z;
        if (k >= ring_.size() || readPos_ >= len) {
            std::memset(b.mData, 0, z);
            continue;
        }
        uint8_t* src = ring_[k].data();
        uint32_t first = std::min(z, len - readPos_);
        std::memcpy(b.mData, src + readPos_, first);
        // What has been read is zeroed, so passing this spot again before it is rewritten yields
        // silence rather than old audio.
        std::memset(src + readPos_, 0, first);
        if (z > first) {
            uint32_t rest = std::min(z - first, len);
            std::memcpy(static_cast<uint8_t*>(b.mData) + first, src, rest);
            std::memset(src, 0, rest);
        }
    }
    // Each request moves the read position, so the requests of one fill read consecutive audio.
    readPos_ = static_cast<uint32_t>((uint64_t(readPos_) + z) % len);
    totalRead_.fetch_add(z, std::memory_order_release);
    // Float input gets its gain here, before conversion; other formats get it in deliver, so it is
    // applied once. The gain goes from the last volume to the target, which becomes the next
    // start. With the defaults the first block goes from 0.0 to 1.0.
    if (audio::isFloat(inputDesc_)) {
        const double target = volume_.load();
        KXAudioConverterApplyVolumeToAbl(&inputBlock_, packets, lastVolume_.load(), target, inputDesc_);
        lastVolume_.store(target);
        KXAudioConverterApplyDownmixToAbl(&inputBlock_, downmixMode_.load(), 0, packets, inputDesc_, outputDesc_);
    }
    return &inputBlock_;
}

int32_t KXAudioConverter::KXAudioConverterRetrieveAsAbl(void* user, uint32_t* ioPackets, const AudioBufferList** data) {
    auto* self = static_cast<KXAudioConverter*>(user);
    // Lack of input is reported as a null list and 0 packets, with a status of 0 rather than an
    // error.
    const AudioBufferList* block = self->populatedInputBufferForPacketCount(*ioPackets);
    *data = block;
    if (!block)
        *ioPackets = 0;
    else
        *ioPackets = std::min(*ioPackets, self->inputBlockFrames_);
    return 0;
}

// True does not promise audio: it is also returned, with the destination untouched, while a
// restart is pending, the preroll is filling or a rebuild holds the lock. False means deleted,
// paused, too little input for a full block, or a backlog that was just discarded.
bool KXAudioConverter::writeOutputToAudioBuffer(KXAudioBufferList* dest, bool overWrite, bool mustFill) {
    if (objectDeleted() || paused_.load()) return false;
    if (clearBuffer_.load(std::memory_order_acquire) || !dest || !inputDescSet_ || !outputDescSet_) return true;
    std::shared_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
        missed_.fetch_add(1);
        return true;
    }
    if (!engine_ || ring_.empty()) return true;
    // This must come before the totals are compared: after a restart totalRead_ still belongs to
    // the old stream and could exceed the new written total.
    resetReaderIfNeeded();
    const uint64_t written = totalWrite_.load(std::memory_order_acquire);
    // The preroll is a start condition. The written total falls back only on a restart or rebuild,
    // so once reached it does not hold up later pulls.
    if (written == 0 || written < preroll_.load()) return true;
    if (clearBuffer_.load(std::memory_order_acquire)) return true;
    // The exchange takes the request in one step, so a skipInput call arriving meanwhile is kept
    // for the next pull.
    if (const uint64_t skip = pendingSkip_.exchange(0, std::memory_order_acq_rel)) skipRead(skip, written);

    uint32_t frames = std::min(dest->numberOfSamplesPerChannel(), outputBlockFrames_);  // the rest comes next time
    const double t = dest->hostSampleTimeStamp();
    // The output timestamp expressed in input frames: 96000 at 48000 Hz is 88200 at 44100 Hz.
    const double x = inputDesc_.mSampleRate * t / outputDesc_.mSampleRate;
    if (t > 0) {
        // The first stamped pull only sets the reference that later ones are measured from.
        if (startReadSampleTime_ < 0 && x > 0) {
            startReadSampleTime_ = x;
            lastReadSampleTime_ = t;
        } else if (startReadSampleTime_ >= 0 && startReadSampleTime_ < x && t > lastReadSampleTime_) {
            // The next pull may come at most one output buffer later: 4096 bytes of 8-byte frames
            // allow 512 frames.
            const double limit =
                lastReadSampleTime_ + double(outputBufferSize_ / std::max<uint32_t>(outputDesc_.mBytesPerFrame, 1));
            if (t > limit) {
                rtlog::post(
                    "\t\terr: expected sample time did not fit expected range %0.2f to %0.2f vs %0.2f (diff %0.2f)",
                    lastReadSampleTime_, limit, t, t - lastReadSampleTime_);
                uint32_t q = static_cast<uint32_t>(
                    static_cast<uint64_t>((std::floor(x) - startReadSampleTime_) * inputDesc_.mBytesPerFrame) %
                    ringBufferLength_);
                if (q != readPos_) {
                    readPos_ = q;
                    engine_->reset();
                    // Has the next write start the stream afresh, on top of the engine reset that
                    // drops state from before the jump.
                    clearBuffer_.store(true, std::memory_order_release);
                }
            }
            lastReadSampleTime_ = t;
        }
    }
    const uint32_t need = engine_->inputBytesForOutputBytes(frames * outputDesc_.mBytesPerFrame);
    const uint64_t read = totalRead_.load(std::memory_order_acquire);
    if (written < read) return false;
    // With mustFill a pull gets a full block or nothing; without it the engine converts what is
    // there.
    if (written < read + need && mustFill) return false;
    const uint64_t preroll = preroll_.load();
    // Too large a backlog means too much delay, so it is dropped by a restart. With a preroll of
    // 4800 and a need of 4096, the limit is 4096 + 6 * 4800 = 32896 waiting bytes. A preroll of 0
    // turns this off.
    if (preroll != 0 && written > read + need + 6 * preroll && mustFill) {
        clearBuffer_.store(true, std::memory_order_release);
        return false;
    }
    if (clearBuffer_.load(std::memory_order_acquire)) return true;
    uint32_t produced = frames;
    // The count goes in as the frames wanted and comes back as the frames made. Input is fetched
    // through the callback, which moves readPos_ and totalRead_.
    engine_->fill(&produced, &outputBlock_, &KXAudioConverter::KXAudioConverterRetrieveAsAbl, this);
    totalOutput_.fetch_add(produced, std::memory_order_release);
    deliver(dest, produced, overWrite);
    return true;
}

void KXAudioConverter::deliver(KXAudioBufferList* dest, uint32_t frames, bool overWrite) {
    const AudioStreamBasicDescription& out = outputDesc_;
    // The level is four times the root mean square of the first buffer, so a constant 0.1 reads
    // 0.4. It is taken before the mute test and therefore keeps moving while muted.
    if (audio::isFloat(out) && !outputBlock_.mBuffers.empty()) {
        const float* p = static_cast<const float*>(outputBlock_.mBuffers[0].mData);
        const uint32_t n = std::min(frames * std::max<uint32_t>(outputBlock_.mBuffers[0].mNumberChannels, 1),
                                    outputBlock_.mBuffers[0].mDataByteSize / 4);
        double sum = 0;
        for (uint32_t i = 0; i < n; ++i) sum += double(p[i]) * p[i];
        audioLevel_.store(n ? 4.0 * std::sqrt(sum / n) : 0.0);
    }
    // Mute leaves the destination as it was, even with overWrite. The input has been consumed by
    // now, so the stream keeps its pace.
    if (frames == 0 || mute_.load()) return;
    if (!audio::isFloat(inputDesc_)) {
        if (audio::isFloat(out))
            KXAudioConverterApplyDownmixToAbl(&outputBlock_, downmixMode_.load(), 0, frames, out, out);
        const double target = volume_.load();
        KXAudioConverterApplyVolumeToAbl(&outputBlock_, frames, lastVolume_.load(), target, out);
        lastVolume_.store(target);
    }
    if (audio::isFloat(out))
        KXAudioConverterApplyUpmixToAbl(&outputBlock_, downmixMode_.load(), upmixMode_.load(), 0, frames, inputDesc_,
                                        out);
    AudioBufferList* d = dest->audioBufferList();
    if (!d) return;
    const uint32_t bytesPerSample = out.mBitsPerChannel / 8;
    uint32_t before = 0;  // channels of D's earlier buffers
    for (size_t u = 0; u < d->mBuffers.size(); ++u) {
        AudioBuffer& db = d->mBuffers[u];
        if (!db.mData) {
            // A buffer without data still uses up its channels, so that later buffers keep their
            // channel numbers.
            before += db.mNumberChannels;
            continue;
        }
        if (!overWrite && audio::isFloat(out)) {
            const AudioBuffer& sb = outputBlock_.mBuffers[0];
            const uint32_t sch = audio::isNonInterleaved(out) ? 1 : out.mChannelsPerFrame;
            const uint32_t dch = std::max<uint32_t>(db.mNumberChannels, 1);
            // Limited by the room in the destination: 4096 bytes of stereo float hold 512 frames.
            const uint32_t dframes = std::min(frames, db.mDataByteSize / (4 * dch));
            float* dp = static_cast<float*>(db.mData);
            for (uint32_t j = 0; j < db.mNumberChannels; ++j) {
                // The channel number across the whole destination: the second channel of a second
                // stereo buffer is 1 + 2 = 3. Destination channels with no source channel are left
                // unchanged.
                const uint32_t g = j + before;
                const float* sp = nullptr;
                uint32_t stride = sch;
                if (audio::isNonInterleaved(out)) {
                    if (g >= outputBlock_.mBuffers.size()) continue;
                    sp = static_cast<const float*>(outputBlock_.mBuffers[g].mData);
                    stride = 1;
                } else {
                    if (g >= sch) continue;
                    sp = static_cast<const float*>(sb.mData) + g;
                }
                // Adds to what is there. Separate strides let source and destination differ in
                // layout, such as planar into interleaved.
                for (uint32_t f = 0; f < dframes; ++f) dp[size_t(f) * dch + j] += sp[size_t(f) * stride];
            }
        } else if (u < outputBlock_.mBuffers.size()) {
            // Buffers are matched by index and copied here when overwriting, and also for
            // non-float output, which is replaced rather than summed.
            const AudioBuffer& sb = outputBlock_.mBuffers[u];
            const uint32_t produced = frames * std::max<uint32_t>(sb.mNumberChannels, 1) * bytesPerSample;
            const uint32_t n = std::min({produced, sb.mDataByteSize, db.mDataByteSize});
            // Cleared in full first, so a short delivery is followed by zeros rather than old
            // content.
            if (overWrite) std::memset(db.mData, 0, db.mDataByteSize);
            std::memcpy(db.mData, sb.mData, n);
        }
        before += db.mNumberChannels;
    }
}

Ref<KXAudioBufferList> KXAudioConverter::outputBufferWithMaxFrameCount(uint32_t frames, double t) {
    if (objectDeleted() || paused_.load()) return nullptr;
    {
        // Released before the calls below, which take the same lock themselves; a thread must not
        // lock a shared_mutex it already holds.
        std::shared_lock guard(lock_);
        if (!engine_ || clearBuffer_.load()) return nullptr;
    }
    const uint32_t bpf = outputDesc_.mBytesPerFrame;
    if (!bpf) return nullptr;
    const uint32_t available = maxReadAmount() / bpf;
    // A request of 0 frames takes all that is available; any other is cut to it.
    uint32_t n = frames == 0 ? available : (totalWrite_.load() >= totalRead_.load() ? std::min(available, frames) : 0);
    if (n == 0) return nullptr;
    auto b = KXAudioBufferList::createWithFrameCapacity(n, outputDesc_, outputChannelLayout());
    b->setHostSampleTimeStamp(t);
    writeOutputToAudioBuffer(b.get(), true);
    return b;
}

uint32_t KXAudioConverter::maxReadAmount() const {
    if (inputDesc_.mBytesPerFrame == 0 || paused_.load()) return 0;
    const uint64_t w = totalWrite_.load(), r = totalRead_.load();
    // The totals are loaded separately, so the difference is guarded against going below 0, and it
    // is held to one ring length.
    const uint64_t a = std::min<uint64_t>(ringBufferLength_, w > r ? w - r : 0);
    std::shared_lock guard(lock_, std::try_to_lock);
    // The result is in output bytes when the engine can be asked; otherwise the plain count of
    // input bytes is returned.
    if (guard.owns_lock() && engine_ && a > 0) return engine_->outputBytesForInputBytes(static_cast<uint32_t>(a));
    return static_cast<uint32_t>(a);
}

uint32_t KXAudioConverter::maxReadFrames() const {
    if (inputDesc_.mBytesPerFrame == 0 || paused_.load()) return 0;
    const uint64_t w = totalWrite_.load(), r = totalRead_.load();
    const uint64_t a = std::min<uint64_t>(ringBufferLength_, w > r ? w - r : 0);
    const uint32_t inFrames = static_cast<uint32_t>(a / inputDesc_.mBytesPerFrame);
    std::shared_lock guard(lock_, std::try_to_lock);
    // With fewer than five input frames, no engine or a rebuild under way, the input frame count
    // is returned without rate conversion.
    if (!guard.owns_lock() || !engine_ || inFrames < 5 || !outputDesc_.mBytesPerFrame) return inFrames;
    return engine_->outputBytesForInputBytes(static_cast<uint32_t>(a)) / outputDesc_.mBytesPerFrame;
}

uint32_t KXAudioConverter::inputBytesNeededForOutputOfBytes(uint32_t bytes) const {
    // Waits for a rebuild to end, unlike the data path. Without an engine the byte count comes
    // back unchanged.
    std::shared_lock guard(lock_);
    return engine_ ? engine_->inputBytesForOutputBytes(bytes) : bytes;
}

void KXAudioConverter::startOfStreamReceived() {
    if (objectDeleted()) return;
    Ref<KXAudioConverterDelegateProtocol> d;
    {
        // If a setter holds the lock, this notification is dropped rather than waited for. The
        // local reference keeps the delegate alive and lets the callback run unlocked, so it may
        // itself call setDelegate.
        std::unique_lock guard(configLock_, std::try_to_lock);
        if (guard.owns_lock()) d = delegate_;
    }
    if (d) d->audioConverterReceivedStartOfStream(this);
}
