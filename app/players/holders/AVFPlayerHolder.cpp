/*
 * Plays one movie file: it opens the asset, decodes picture and sound on their own threads, and
 * hands out textures and audio buffers placed by a shared clock. A load swaps the decoders in
 * under renderLock_. Rate, seek and range calls change the two time calculators and some flags
 * under propertyLock_, and renderUpkeep() later notices ends and brings the sound in line. Where
 * both locks are held, renderLock_ is taken first. Replaced decoders are shut down after the locks
 * are released, because that joins their threads.
 */
#include "app/players/holders/AVFPlayerHolder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "app/players/holders/AVFPlayerHolderDelegate.h"
#include "kits/glkit/SwizzleNode.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/media/TextureCache.h"

std::string pathFromFileURL(const std::string& url) {
    static const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0) return url;
    std::string rest = url.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        // An escape needs two hex digits inside the string; otherwise the percent sign is kept, so
        // "50%" stays as it is. The extra step of 2 and the loop's own step pass over all three
        // characters.
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) && hex(rest[i + 2])) {
            out.push_back(char(textnumbers::hexByte(rest.data() + i + 1)));
            i += 2;
        } else {
            out.push_back(rest[i]);
        }
    }
    return out;
}

AVFPlayerHolder::AVFPlayerHolder() = default;

namespace {
// Hap frames in a row whose data does not decode before the movie counts as broken off.
constexpr int kMaxCorruptFramesInARow = 8;

// The code when it names a Hap variant frames are served for, else empty.
std::string knownHapCode(const std::string& fourCC) {
    // HapY and HapM need a conversion in _bufferForFrame(); the other five are shown as the
    // texture cache makes them.
    static constexpr std::array<const char*, 7> kCodes = {"Hap1", "Hap5", "HapA", "Hap7", "HapH", "HapY", "HapM"};
    const bool known = std::any_of(kCodes.begin(), kCodes.end(), [&](const char* c) { return fourCC == c; });
    return known ? fourCC : std::string();
}

// One packet is one frame of 32-bit samples with the channels side by side, so stereo gives 4 * 2
// = 8 bytes for both frame and packet.
AudioStreamBasicDescription interleavedFloat(double rate, uint32_t channels) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    d.mBytesPerPacket = d.mBytesPerFrame = 4 * channels;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 32;
    return d;
}

// The converter's delegate; the holder clears it and joins the audio thread before it goes.
class HolderAudioDelegate : public KXAudioConverterDelegateProtocol {
public:
    // The holder owns this object through audioDelegate_, so the way back is a plain pointer and
    // makes no ownership cycle.
    explicit HolderAudioDelegate(AVFPlayerHolder* holder) : holder_(holder) {}
    void audioConverterReceivedStartOfStream(KXAudioConverter* c) override {
        holder_->audioConverterReceivedStartOfStream(c);
    }

private:
    AVFPlayerHolder* holder_;
};
}  // namespace

// The qualified name shows that no override of a derived class runs from here. When the object is
// already marked deleted, the call returns at once.
AVFPlayerHolder::~AVFPlayerHolder() { AVFPlayerHolder::prepareToBeDeleted(); }

Ref<AVFPlayerHolder> AVFPlayerHolder::init() {
    Ref<AVFPlayerHolder> h = makeObject<AVFPlayerHolder>();
    h->generalInit();
    return h;
}

// A failed load still returns a holder; the caller finds the failure in playerStatus() and
// lastError().
Ref<AVFPlayerHolder> AVFPlayerHolder::initWithURL(const std::string& url) {
    Ref<AVFPlayerHolder> h = init();
    if (!url.empty()) h->loadFileAtURL(url);
    return h;
}

namespace {
std::mutex& newHolderClockLock() {
    // Allocated once and never freed, so the lock still exists while other static objects are
    // destroyed at exit. The clock below is kept the same way.
    static auto* lock = new std::mutex;
    return *lock;
}
Ref<KXGLKitClock>& newHolderClock() {
    static auto* clock = new Ref<KXGLKitClock>;
    return *clock;
}
}  // namespace

// Reaches only holders made afterwards, since generalInit() reads the clock once. A null clock
// brings back KXGLKitClock::frames().
void AVFPlayerHolder::setClockForNewHolders(const Ref<KXGLKitClock>& clock) {
    std::lock_guard guard(newHolderClockLock());
    newHolderClock() = clock;
}

void AVFPlayerHolder::generalInit() {
    Ref<KXGLKitClock> clock;
    {
        std::lock_guard guard(newHolderClockLock());
        // The picture is placed at the instant the canvas pass shows it, not when it is fetched.
        clock = newHolderClock() ? newHolderClock() : KXGLKitClock::frames();
    }
    // Both calculators run on one clock and get the same rates, seeks and limits. When a looping
    // pass ends, only avfTimeCalc_ is reset to the nearest loop time; idealTimeCalc_ runs on
    // untouched.
    avfTimeCalc_ = KXMoviePlaybackTimeCalc::make(clock);
    idealTimeCalc_ = KXMoviePlaybackTimeCalc::make(clock);
    for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) c->setLoopMode(kLoopModeLoop);
    // The sound is timed on the same clock as the picture, which lets _keepSoundWithClock()
    // subtract one time from the other.
    audioClock_ = clock;
    audioConverter_ = KXAudioConverter::make();
    audioConverter_->setPrerollAmount(0);
    // Stays paused until _prepareAudioTap() has set the formats; writeOutputToAudioBuffer() does
    // nothing while the converter is paused.
    audioConverter_->setPaused(true);
    audioConverter_->setOutputChannelLayout(
        KXAudioChannelLayout::createWithAudioChannelLayoutTag(kAudioChannelLayoutTag_StereoHeadphones));
    audioDelegate_ = std::make_shared<HolderAudioDelegate>(this);
}

void AVFPlayerHolder::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Set before the joins: _acceptAudioBlock() then answers true at once, so a decoder waiting
    // for room in the ring is let go.
    deleted_ = true;
    loadGeneration_++;  // queued load callbacks do nothing now
    Ref<media::MovieDecoder> decoder;
    Ref<media::MovieAudioDecoder> audio;
    {
        // The decoders are only moved out here. The joins come after the lock is released, so
        // nobody waits on renderLock_ for a thread to finish.
        std::lock_guard<std::recursive_mutex> g(renderLock_);
        decoder = std::move(decoder_);
        audio = std::move(audioDecoder_);
        asset_.reset();
        hapSwizzleNode_.reset();
    }
    if (audio) audio->prepareToBeDeleted();      // joins the audio thread
    if (decoder) decoder->prepareToBeDeleted();  // joins the decode thread
    audioTapInstalled_ = false;
    audioConverter_->setDelegate(nullptr);
    audioConverter_->setPaused(true);
    {
        std::lock_guard<std::mutex> g(delegateLock_);
        delegate_.reset();
    }
    Object::prepareToBeDeleted();
}

// ---- delegate

void AVFPlayerHolder::setDelegate(const Ref<Object>& delegate) {
    std::lock_guard<std::mutex> g(delegateLock_);
    delegate_ = delegate;
    delegateConformsToAVFPlayerHolder_ = dynamic_cast<AVFPlayerHolderDelegate*>(delegate.get()) != nullptr;
    delegateConformsToTimeBasedPlayer_ = dynamic_cast<TimeBasedMediaPlayerDelegateProtocol*>(delegate.get()) != nullptr;
}

// Gives a strong reference, or null once the delegate has gone. The flags are those found by
// setDelegate() and can still be true then, so callers must test the reference too.
Ref<Object> AVFPlayerHolder::_delegate(bool* timeBased, bool* avf) {
    std::lock_guard<std::mutex> g(delegateLock_);
    if (timeBased) *timeBased = delegateConformsToTimeBasedPlayer_;
    if (avf) *avf = delegateConformsToAVFPlayerHolder_;
    return delegate_.lock();
}

// ---- loading

bool AVFPlayerHolder::loadFileAtURL(const std::string& url) {
    if (url.empty()) return false;
    return loadFileAtPath(pathFromFileURL(url));
}

bool AVFPlayerHolder::loadFileAtPath(const std::string& path) {
    if (deleted_ || path.empty()) return false;
    std::string error;
    Ref<media::MediaAsset> asset = media::MediaAsset::open(path, &error);
    if (!asset) {
        KXLog("\t\terr: %s in %s", error.c_str(), "-[AVFPlayerHolder loadFileAtPath:]");
        // unload() takes propertyLock_ itself and sets the status to 0, so the lock and the
        // failure status 2 have to come after it.
        unload();
        std::lock_guard<std::mutex> g(propertyLock_);
        lastError_ = error;
        playerStatus_ = 2;
        return false;
    }
    return loadAsset(asset);
}

// An object of another class casts to null, and loadAsset() treats that as a failed load: the
// current movie is unloaded.
bool AVFPlayerHolder::loadPlayerItem(const Ref<Object>& item) {
    return loadAsset(std::dynamic_pointer_cast<media::MediaAsset>(item));
}

// Opens the new decoders before taking a lock, so the old movie plays on meanwhile, then swaps the
// whole state under both locks. A movie with a sound track still loads when its picture cannot be
// decoded.
bool AVFPlayerHolder::loadAsset(const Ref<media::MediaAsset>& asset) {
    if (deleted_) return false;
    // The number ties the queued callback to its load. If one load takes 5 and a second takes 6
    // before the main queue runs, the first callback sees 6 and drops out, so only the newer file
    // is reported.
    const uint64_t generation = ++loadGeneration_;
    // A failed load leaves nothing playing: no stale movie, no stuck loading state.
    auto failLoad = [&](const std::string& why) {
        KXLog("\t\terr: %s in %s", why.c_str(), "-[AVFPlayerHolder loadAsset:]");
        unload();
        std::lock_guard<std::mutex> g(propertyLock_);
        lastError_ = why;
        playerStatus_ = 2;
        return false;
    };
    if (!asset) return failLoad("no asset");
    if (!asset->hasVideo() && !asset->hasAudio()) return failLoad("no usable video or audio track");

    Ref<media::MovieDecoder> decoder;
    if (asset->hasVideo()) {
        std::string why;
        decoder = media::MovieDecoder::open(asset, {}, &why);
        if (!decoder && !asset->hasAudio()) return failLoad(why);
        if (!decoder)
            KXLog("\t\terr: couldn't add video track (%s) in %s", why.c_str(), "-[AVFPlayerHolder loadAsset:]");
    }
    Ref<media::MovieAudioDecoder> audioDecoder;
    if (asset->hasAudio()) {
        std::string why;
        audioDecoder = media::MovieAudioDecoder::open(asset->path(), &why);
        if (!audioDecoder)
            KXLog("\t\terr: couldn't add audio track (%s) in %s", why.c_str(), "-[AVFPlayerHolder loadAsset:]");
    }
    // Judged by the decoder that opened, not by the asset's tracks: a movie whose picture cannot
    // be decoded counts as sound only, with fps and size 0.
    const bool audioOnly = !decoder;
    // A negative duration becomes 0, and so does NaN, because std::max returns its first argument
    // when the comparison is false.
    const double duration = std::max(0.0, asset->durationInSeconds());

    Ref<media::MovieDecoder> previous;
    Ref<media::MovieAudioDecoder> previousAudio;
    {
        std::lock_guard<std::recursive_mutex> render(renderLock_);
        // Makes writeOutputToAudioBuffer() return early until the tap has been set up for the new
        // movie.
        audioLoading_ = true;
        // Must come before audioDecoder_ is replaced, as it stops the decoder held there.
        _destroyAudioTap();
        previous = std::move(decoder_);
        previousAudio = std::move(audioDecoder_);
        decoder_ = decoder;
        audioDecoder_ = audioDecoder;
        asset_ = asset;
        path_ = asset->path();
        isHap_ = decoder && decoder->isHap();
        hapTrackCode_ = isHap_ ? knownHapCode(asset->videoFourCC()) : std::string();
        // Forgets the old movie's last picture; a frame of the new decoder with the same serial
        // would otherwise be taken for one already shown.
        lastServedSerial_ = 0;
        corruptFrames_ = 0;
        consecutiveCorrupt_ = 0;
        // Made at the first Hap movie and then kept across loads and unload(), so only the swizzle
        // mode has to follow the variant.
        if (isHap_ && !hapSwizzleNode_) {
            hapSwizzleNode_ = SwizzleNode::make();
            hapSwizzleNode_->setSwizzleMode(SwizzleNode::kScaledCoCgYtoRGBA);
            hapSwizzleNode_->setCopyToIOSurface(false);
            hapSwizzleNode_->setCopyAndResize(false);
        }
        if (hapSwizzleNode_ && hapTrackCode_ == "HapY")
            hapSwizzleNode_->setSwizzleMode(SwizzleNode::kScaledCoCgYtoRGBA);
        else if (hapSwizzleNode_ && hapTrackCode_ == "HapM")
            hapSwizzleNode_->setSwizzleMode(SwizzleNode::kScaledCoCgYplusAtoRGBA);
        std::lock_guard<std::mutex> props(propertyLock_);
        loadingInProgress_ = true;
        wantsBlackFrame_ = false;
        audioOnly_ = audioOnly;
        lastError_.clear();
        reverse_ = false;
        reachedEnd_ = false;
        videoWaitingForTimeSeek_ = audioWaitingForTimeSeek_ = false;
        fps_ = audioOnly ? 0 : asset->nominalFrameRate();
        naturalSize_ = audioOnly ? gfx::Size{0, 0} : asset->naturalSize();
        presentationSize_ = naturalSize_;
        durationInSeconds_ = duration;
        for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) {
            c->setStartTime(0);
            c->setEndTime(duration);
            c->resetAndPlayFromStart();
            // With nothing loaded, setRate() only remembers its value. It takes effect here, so a
            // rate set before the load is not lost.
            c->setRate(lastRate_);
        }
        // Takes the present count as the starting point, so that _checkForEnd() does not read the
        // restart as an end.
        lastLoopCount_ = avfTimeCalc_->calculateLoopCount();
        playerStatus_ = 1;
        loadingInProgress_ = false;
        movieAudioFormat_ = audioDecoder ? interleavedFloat(audioDecoder->sampleRate(), audioDecoder->channels())
                                         : AudioStreamBasicDescription{};
    }
    {
        // A block of its own, after propertyLock_ is released: that mutex is not recursive, and
        // both useDefaultAudioDevice() and _prepareAudioTap() lock it again.
        std::lock_guard<std::recursive_mutex> render(renderLock_);
        if (!useDefaultAudioDevice()) _prepareAudioTap();
        audioLoading_ = false;
    }
    if (previousAudio) previousAudio->prepareToBeDeleted();
    if (previous) previous->prepareToBeDeleted();  // outside the locks: joins its thread

    // The load-finished callback goes to the main queue; the loading thread does not wait for it.
    bool avf = false;
    Ref<Object> delegate = _delegate(nullptr, &avf);
    if (delegate && avf && !asset->path().empty()) {
        // A weak reference, so a callback waiting in the queue does not keep the holder alive.
        WeakRef<AVFPlayerHolder> weakSelf = selfRef<AVFPlayerHolder>();
        std::string path = asset->path();
        dispatch::async(dispatch::main(), [weakSelf, generation, path] {
            Ref<AVFPlayerHolder> self = weakSelf.lock();
            if (!self || self->deleted_ || self->loadGeneration_.load() != generation) return;
            bool conforms = false;
            // Asked for again, because the delegate may have been changed or released since the
            // callback was queued.
            Ref<Object> d = self->_delegate(nullptr, &conforms);
            if (auto* target = conforms ? dynamic_cast<AVFPlayerHolderDelegate*>(d.get()) : nullptr)
                target->avfPlayerHolderFinishedLoadingFileAtPath(self.get(), path);
        });
    }
    return true;
}

// Returns to status 0 with a black picture. The rate, loop mode and volume stay as they are and
// hold for the next movie.
void AVFPlayerHolder::unload() {
    Ref<media::MovieDecoder> decoder;
    Ref<media::MovieAudioDecoder> audio;
    {
        std::lock_guard<std::recursive_mutex> render(renderLock_);
        _destroyAudioTap();
        decoder = std::move(decoder_);
        audio = std::move(audioDecoder_);
        asset_.reset();
        path_.clear();
        isHap_ = false;
        hapTrackCode_.clear();
        lastServedSerial_ = 0;
        std::lock_guard<std::mutex> props(propertyLock_);
        reverse_ = reachedEnd_ = false;
        videoWaitingForTimeSeek_ = audioWaitingForTimeSeek_ = false;
        durationInSeconds_ = 0;
        wantsBlackFrame_ = true;
        audioOnly_ = false;
        playerStatus_ = 0;
        movieAudioFormat_ = AudioStreamBasicDescription{};
    }
    if (audio) audio->prepareToBeDeleted();
    if (decoder) decoder->prepareToBeDeleted();
}

// ---- transport

void AVFPlayerHolder::_refreshLoopStart() { lastLoopCount_ = avfTimeCalc_->calculateLoopCount(); }

// A NaN or infinite argument leaves the value of the previous call in place.
bool AVFPlayerHolder::prerollWithRate(double rate, double startTimeInSeconds) {
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        if (std::isfinite(rate)) prerollRate_ = rate;
        if (std::isfinite(startTimeInSeconds)) prerollStartTime_ = startTimeInSeconds;
    }
    return preroll();
}

// Parks the movie at the start position with the clocks stopped and has the decoder begin there.
// Returns false unless a movie is loaded and its status is 1.
bool AVFPlayerHolder::preroll() {
    std::lock_guard<std::recursive_mutex> render(renderLock_);
    Ref<media::MovieDecoder> decoder = decoder_;
    double start = 0, rate = 0;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        if (playerStatus_ != 1) return false;
        rate = prerollRate_;
        // A forward start is not allowed before the start time, nor a backward one after the end
        // time. With a range of 2 to 10 s, a start of 0 at rate 1 becomes 2, and a start of 12 at
        // rate -1 becomes 10.
        start = rate >= 0 ? std::max(prerollStartTime_, avfTimeCalc_->startTime())
                          : std::min(prerollStartTime_, avfTimeCalc_->endTime());
        start = media::MediaTime::fromSeconds(start).seconds();
        for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) c->setRate(0, start, false);
        // The preroll rate only picks the limit above and the decoding direction; the movie stands
        // still until setRate() is called.
        lastRate_ = 0;
        audioRestartPending_ = true;
        _refreshLoopStart();
    }
    if (decoder) decoder->frameForTime(start, rate);  // starts decoding there
    return true;
}

void AVFPlayerHolder::setRate(double r) {
    if (deleted_ || !std::isfinite(r)) return;
    std::lock_guard<std::mutex> g(propertyLock_);
    if (playerStatus_ == 0) {
        lastRate_ = r;
        return;
    }
    for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) c->setRate(r);
    if (r != lastRate_) audioRestartPending_ = true;  // the sound follows at the next upkeep
    lastRate_ = r;
    // Compared as float, so a rate too small for single precision counts as 0 and leaves the end
    // state alone. Any other rate lets _checkForEnd() look for ends again.
    if (float(r) != 0.0f) reachedEnd_ = false;
    // Takes the loop count afresh, so that a jump in it caused by the change itself is not
    // reported as an end.
    _refreshLoopStart();
}

// With nothing loaded a seek is dropped, whereas setRate() would remember its value.
void AVFPlayerHolder::seekToTime(double s) {
    if (deleted_ || !std::isfinite(s)) return;
    std::lock_guard<std::mutex> g(propertyLock_);
    if (playerStatus_ == 0) return;
    for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) c->seekToTime(s);
    reachedEnd_ = false;
    _refreshLoopStart();
    audioRestartPending_ = true;  // the audio follows at the next upkeep
}

void AVFPlayerHolder::setStartTime(double s, bool) {
    if (deleted_ || !std::isfinite(s)) return;
    std::lock_guard<std::mutex> g(propertyLock_);
    // Only a changed value restarts the sound; setting the same start again must not interrupt it.
    if (s != avfTimeCalc_->startTime()) audioRestartPending_ = true;  // a new loop start
    for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) c->setStartTime(s);
    if (lastRate_ < 0) reachedEnd_ = false;
    _refreshLoopStart();
}

void AVFPlayerHolder::setEndTime(double s, bool) {
    if (deleted_ || !std::isfinite(s)) return;
    std::lock_guard<std::mutex> g(propertyLock_);
    if (s != avfTimeCalc_->endTime()) audioRestartPending_ = true;  // the pass ends elsewhere
    for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) c->setEndTime(s);
    if (lastRate_ < 0) reachedEnd_ = false;
    _refreshLoopStart();
}

// Answers -1 when nothing is loaded, which tells that case from a movie that starts at 0.
// endTime() has no such mark.
double AVFPlayerHolder::startTime() {
    std::lock_guard<std::mutex> g(propertyLock_);
    if (playerStatus_ == 0 && durationInSeconds_ <= 0) return -1.0;
    return avfTimeCalc_->startTime();
}

double AVFPlayerHolder::endTime() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return avfTimeCalc_->endTime();
}

void AVFPlayerHolder::setLoopMode(int64_t m) {
    if (m < kLoopModeCutToBlack || m > kLoopModeReversingLoop) return;
    // Only noted under the lock. itemDidPlayToEnd() locks the same non-recursive mutex and calls
    // the delegate, so it has to run after the block.
    bool runEnd = false;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) c->setLoopMode(m);
        if (m != loopMode_) {
            loopMode_ = m;
            audioRestartPending_ = true;  // the pass wraps or ends differently
            if (reachedEnd_)
                runEnd = true;
            else
                reverse_ = false;
        }
        _refreshLoopStart();
    }
    // Stopped at an end: the new mode's end handling runs at once.
    if (runEnd) itemDidPlayToEnd();
}

int64_t AVFPlayerHolder::loopMode() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return loopMode_;
}

double AVFPlayerHolder::rate() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return lastRate_;
}

void AVFPlayerHolder::resetReverseFlag() {
    std::lock_guard<std::mutex> g(propertyLock_);
    reverse_ = false;
}

// ---- end handling

void AVFPlayerHolder::_checkForEnd() {
    bool ended = false;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        if (playerStatus_ != 1 || loadingInProgress_ || reachedEnd_ || lastRate_ == 0) return;
        // The calculator derives its count from the clock, so any change since the last look means
        // an end was passed. Several ends between two looks are reported once: a count going from
        // 3 to 5 gives one call.
        uint64_t n = avfTimeCalc_->calculateLoopCount();
        if (n != lastLoopCount_) {
            lastLoopCount_ = n;
            ended = true;
        }
    }
    if (ended) itemDidPlayToEnd();
}

// Applies the loop mode to the end just reached, then tells the delegate with the lock released,
// so that the delegate may call back into the holder.
void AVFPlayerHolder::itemDidPlayToEnd() {
    if (deleted_) return;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        if (playerStatus_ != 1) return;
        const double r = lastRate_;
        switch (loopMode_) {
            case kLoopModeCutToBlack:
            case kLoopModeHoldOnEnd: {
                reverse_ = false;
                // Keeps _checkForEnd() from looking again while the movie stands here, and in the
                // cut-to-black mode makes allocBufferWithTexCache() turn to black.
                reachedEnd_ = true;
                double at = r >= 0 ? avfTimeCalc_->endTime() : avfTimeCalc_->startTime();
                for (const auto& c : {avfTimeCalc_, idealTimeCalc_}) {
                    // Both clocks stop at the end reached, which is the start time for a negative
                    // rate. lastRate_ is not touched, so rate() still gives the rate from before
                    // the stop.
                    c->setRate(0, at, false);
                }
                break;
            }
            case kLoopModeLoop:
                reverse_ = false;
                reachedEnd_ = false;
                // The sound needs no restart here: _startAudioAt() gave the audio decoder a
                // looping range, which it wraps by itself.
                avfTimeCalc_->resetToNearestLoopTime();
                break;
            case kLoopModeReversingLoop:
                reachedEnd_ = false;
                avfTimeCalc_->resetToNearestLoopTime();
                // Read from the calculator instead of being flipped, so the direction stays right
                // even if two ends fell between two looks.
                reverse_ = avfTimeCalc_->calculateLoopReverseFlag();
                audioRestartPending_ = true;  // the sound turns with the picture
                break;
            default: return;
        }
        _refreshLoopStart();
    }
    bool timeBased = false;
    Ref<Object> delegate = _delegate(&timeBased, nullptr);
    if (auto* d = timeBased ? dynamic_cast<TimeBasedMediaPlayerDelegateProtocol*>(delegate.get()) : nullptr)
        d->playerDidReachEnd(this);
}

// Meant to be called regularly while drawing. Transport calls only raise audioRestartPending_ and
// the restart happens here, so several changes between two calls cost one restart.
void AVFPlayerHolder::renderUpkeep() {
    _checkForEnd();
    if (!audioTapInstalled_) return;
    // If a load or another user holds the lock, the sound's upkeep is skipped this time; a pending
    // restart stays marked for the next call.
    std::unique_lock<std::recursive_mutex> render(renderLock_, std::try_to_lock);
    // The tap is tested again because it may have been removed between the first test and getting
    // the lock.
    if (!render.owns_lock() || !audioTapInstalled_) return;
    if (audioRestartPending_)
        _startAudioAt(currentTime());
    else
        _keepSoundWithClock();
}

// ---- frames

bool AVFPlayerHolder::wantsBlackFrame() {
    // allocBufferWithTexCache() returns null both for "keep the last picture" and for "show
    // black"; this answer tells the two apart.
    std::lock_guard<std::mutex> g(propertyLock_);
    return wantsBlackFrame_ || audioOnly_;
}

// Turns a decoded frame into one buffer that can be shown, or null. The corrupt pointer must not
// be null: it is read on failure and tells broken frame data from other errors.
Ref<KXBuffer> AVFPlayerHolder::_bufferForFrame(const media::VideoFrame& frame, const Ref<media::TextureCache>& cache,
                                               bool* corrupt) {
    std::string error;
    std::vector<Ref<KXBuffer>> planes = cache->createBuffersFromFrame(frame, &error, corrupt);
    if (planes.empty()) {
        if (!*corrupt) KXLog("\t\terr: %s in %s", error.c_str(), "-[AVFPlayerHolder allocBufferWithTexCache:]");
        // A movie's broken frames are logged at 1, 2, 4, 8, ... of them, with the count.
        else if (const uint64_t n = ++corruptFrames_; (n & (n - 1)) == 0)
            KXLog("\t\terr: bad Hap frame: %s (%llu so far) in %s", error.c_str(), (unsigned long long)n,
                  "-[AVFPlayerHolder allocBufferWithTexCache:]");
        return nullptr;
    }
    if (frame.kind == media::VideoFrame::Kind::rgba) return planes[0];
    // The track's sample description names the variant; a frame's own layout only stands in
    // for a track that names none of them.
    const std::string& code = hapTrackCode_.empty() ? frame.hapCode : hapTrackCode_;
    if (code == "Hap1" || code == "Hap5" || code == "HapA" || code == "Hap7" || code == "HapH") return planes[0];
    if (code == "HapY" && hapSwizzleNode_) {
        // Set before each conversion, since one node serves both variants and a track that names
        // none leaves the choice to each frame.
        hapSwizzleNode_->setSwizzleMode(SwizzleNode::kScaledCoCgYtoRGBA);
        return hapSwizzleNode_->allocBufferBySwizzlingThisBuffer(planes[0]);
    }
    // HapM comes as two planes, colour and alpha. The node takes one buffer, so the alpha plane is
    // handed to its scene as an extra input.
    if (code == "HapM" && planes.size() >= 2 && hapSwizzleNode_) {
        hapSwizzleNode_->setSwizzleMode(SwizzleNode::kScaledCoCgYplusAtoRGBA);
        Ref<ISFGLScene> scene = hapSwizzleNode_->isfScene();
        if (!scene) return nullptr;
        scene->setBufferForInputImageKey(planes[1], "alphaImage");
        Ref<KXBuffer> out = hapSwizzleNode_->allocBufferBySwizzlingThisBuffer(planes[0]);
        scene->setBufferForInputImageKey(nullptr, "alphaImage");  // the plane goes back to the cache
        return out;
    }
    return nullptr;
}

// Returns a buffer only when there is a new picture for the current time. Null means keep the last
// one, or show black if wantsBlackFrame() says so.
Ref<KXBuffer> AVFPlayerHolder::allocBufferWithTexCache(const Ref<media::TextureCache>& texCache) {
    if (deleted_) return nullptr;
    bool reachedEnd = false;
    int64_t mode = 0;
    double t = 0, direction = 0;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        if (audioOnly_) return nullptr;
        reachedEnd = reachedEnd_;
        mode = loopMode_;
    }
    std::unique_lock<std::recursive_mutex> render(renderLock_, std::try_to_lock);
    // Drawing does not wait for a load: losing the lock costs one update, and the caller keeps its
    // picture.
    if (!render.owns_lock()) return nullptr;
    if (reachedEnd && mode == kLoopModeCutToBlack) {
        std::lock_guard<std::mutex> g(propertyLock_);
        wantsBlackFrame_ = true;
        lastServedSerial_ = 0;  // the caller shows black now: the next frame is new again
        return nullptr;
    }
    if (!decoder_ || !texCache) return nullptr;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        wantsBlackFrame_ = false;
        t = avfTimeCalc_->calculateCurrentTimeInSeconds();
        double r = avfTimeCalc_->rate();
        // Gives the decoder the way the time really runs: rate 1 on a reversed pass becomes -1,
        // and rate -1 on a reversed pass becomes 1.
        direction = avfTimeCalc_->calculateLoopReverseFlag() ? -r : r;
    }
    if (decoder_->failed()) {
        std::lock_guard<std::mutex> g(propertyLock_);
        // This runs at every frame, so the error is recorded and logged only on the change to
        // status 2.
        if (playerStatus_ != 2) {
            lastError_ = decoder_->errorString();
            playerStatus_ = 2;
            KXLog("\t\terr: %s in %s", lastError_.c_str(), "-[AVFPlayerHolder allocBufferWithTexCache:]");
        }
    }
    std::shared_ptr<const media::VideoFrame> frame = decoder_->frameForTime(t, direction);
    // No new picture: the caller keeps the previous one (a paused movie costs no texture work).
    if (!frame || frame->serial == lastServedSerial_) return nullptr;
    bool corrupt = false;
    Ref<KXBuffer> buffer = _bufferForFrame(*frame, texCache, &corrupt);
    // A buffer missing for any reason other than corrupt data leaves the serial alone, so the same
    // frame is tried again at the next call.
    if (buffer) {
        lastServedSerial_ = frame->serial;
        consecutiveCorrupt_ = 0;
    } else if (corrupt) {
        // Not tried again: the caller keeps the previous picture. A run of them breaks the
        // movie off, as a decoder's run of read errors does.
        lastServedSerial_ = frame->serial;
        // Tested for equality, so one run of broken frames sets the error once, at its eighth. A
        // single good frame sets the count back to 0.
        if (++consecutiveCorrupt_ == kMaxCorruptFramesInARow) {
            std::lock_guard<std::mutex> g(propertyLock_);
            lastError_ = "bad Hap frames: the movie's data is corrupt";
            playerStatus_ = 2;
        }
    }
    return buffer;
}

// ---- simple reads

double AVFPlayerHolder::currentTime() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return avfTimeCalc_->calculateCurrentTimeInSeconds();
}
double AVFPlayerHolder::idealCurrentTimeInSeconds() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return idealTimeCalc_->calculateCurrentTimeInSeconds();
}
double AVFPlayerHolder::idealNormalizedCurrentTime() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return idealTimeCalc_->calculateNormalizedCurrentTime();
}
bool AVFPlayerHolder::loopReverseFlag() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return avfTimeCalc_->calculateLoopReverseFlag();
}
double AVFPlayerHolder::volume() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return lastVolume_;
}
void AVFPlayerHolder::setVolume(double v) {
    if (deleted_ || !std::isfinite(v)) return;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        lastVolume_ = v;
    }
    audioConverter_->setVolume(v);
}
media::MediaTime AVFPlayerHolder::duration() { return media::MediaTime::fromSeconds(durationInSeconds()); }
double AVFPlayerHolder::durationInSeconds() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return durationInSeconds_;
}
double AVFPlayerHolder::fps() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return fps_;
}
gfx::Size AVFPlayerHolder::presentationSize() { return naturalSize(); }
gfx::Size AVFPlayerHolder::naturalSize() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return naturalSize_;
}
// The natural size as a fraction of the presentation size, at origin 0, 0. Sizes of 1920 and 1920
// give a width of 1; the full unit rectangle also stands in when a size is zero, as for sound
// only.
gfx::Rect AVFPlayerHolder::cleanApertureSettings() {
    std::lock_guard<std::mutex> g(propertyLock_);
    const gfx::Size n = naturalSize_, p = presentationSize_;
    if (n.width <= 0 || n.height <= 0 || p.width <= 0 || p.height <= 0) return {0, 0, 1, 1};
    const double w = n.width / p.width, h = n.height / p.height;
    if (!std::isfinite(w) || !std::isfinite(h)) return {0, 0, 1, 1};
    return {0, 0, w, h};
}
int AVFPlayerHolder::playerStatus() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return playerStatus_;
}
// Guarded by renderLock_, like the decoder and the asset it is swapped with, so this call can wait
// while a frame is being made.
std::string AVFPlayerHolder::path() {
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    return path_;
}
bool AVFPlayerHolder::audioOnly() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return audioOnly_;
}
bool AVFPlayerHolder::isHap() {
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    return isHap_;
}
std::string AVFPlayerHolder::lastError() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return lastError_;
}
bool AVFPlayerHolder::videoWaitingForTimeSeek() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return videoWaitingForTimeSeek_;
}
bool AVFPlayerHolder::audioWaitingForTimeSeek() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return audioWaitingForTimeSeek_;
}
// The reference outlives the lock: a later load can shut this decoder down while the caller still
// holds it.
Ref<media::MovieDecoder> AVFPlayerHolder::decoder() {
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    return decoder_;
}

std::vector<media::Chapter> AVFPlayerHolder::chapters() {
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    return asset_ ? asset_->chapters() : std::vector<media::Chapter>{};
}

namespace {
// Picks the metadata whose key contains "synopsis" anywhere, in lower case only.
Value synopsisTags(const Ref<media::MediaAsset>& asset) {
    Value tags;
    if (!asset) return tags;
    for (const auto& [key, value] : asset->metadata())
        if (key.find("synopsis") != std::string::npos) tags.set(key, Value(value));
    return tags;
}
}  // namespace

Value AVFPlayerHolder::synopsisMetadataKeys() {
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    const Value tags = synopsisTags(asset_);
    // If no key matched, nothing was ever set and the value is not a dictionary. The answer is
    // then an empty Value, not an empty array.
    if (!tags.isDictionary()) return Value();
    Value keys = Value::array();
    for (const auto& entry : tags.asDictionary()) keys.push_back(Value(entry.first));
    return keys;
}

Value AVFPlayerHolder::synopsisDataDict() {
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    return synopsisTags(asset_);
}

// ---- audio path: the movie's audio is decoded beside the picture into the converter, which the
// movie player's audio connection pulls from.

AudioStreamBasicDescription AVFPlayerHolder::audioStreamBasicDescription() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return targetFormat_;
}
AudioStreamBasicDescription AVFPlayerHolder::movieAudioStreamBasicDescription() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return movieAudioFormat_;
}
Ref<media::MovieAudioDecoder> AVFPlayerHolder::audioDecoder() {
    std::lock_guard<std::recursive_mutex> render(renderLock_);
    return audioDecoder_;
}
void AVFPlayerHolder::setAudioOutputDeviceUniqueID(const std::string& uid) {
    std::lock_guard<std::mutex> g(propertyLock_);
    audioOutputDeviceUniqueID_ = uid;
}
void AVFPlayerHolder::setAudioStreamBasicDescription(const AudioStreamBasicDescription& format) {
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        targetFormat_ = format;
    }
    audioConverter_->setOutputStreamDescription(format);
}
uint32_t AVFPlayerHolder::audioChannelOffset() {
    const int32_t offset = audioConverter_->audioChannelOutputOffset();
    return offset > 0 ? uint32_t(offset) : 0;
}
void AVFPlayerHolder::setAudioChannelOffset(uint32_t offset) {
    // With the default device the offset is dropped, not kept for a later switch to another
    // device.
    if (useDefaultAudioDevice()) return;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        audioChannelOffset_ = offset;
    }
    audioConverter_->setAudioChannelOutputOffset(int32_t(offset));
}
bool AVFPlayerHolder::useDefaultAudioDevice() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return useDefaultAudioDevice_;
}
void AVFPlayerHolder::setUseDefaultAudioDevice(bool flag) {
    if (deleted_) return;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        // Setting the same value again must not tear down or rebuild the running sound.
        if (useDefaultAudioDevice_ == flag) return;
        useDefaultAudioDevice_ = flag;
    }
    // Taken only after propertyLock_ is released: holding that one while waiting here would
    // reverse the lock order used elsewhere.
    std::lock_guard<std::recursive_mutex> render(renderLock_);
    if (flag)
        _destroyAudioTap();
    else
        _prepareAudioTap();
}

// The caller holds renderLock_ but not propertyLock_, which currentTime() takes below.
void AVFPlayerHolder::_prepareAudioTap() {
    if (deleted_ || audioTapInstalled_) return;
    audioTapInstalled_ = true;  // counts as installed from here, with or without audio
    if (!audioDecoder_) return;
    // A mono movie reaches both channels of the stereo output layout.
    audioTapChannels_ = std::max<uint32_t>(audioDecoder_->channels(), 2);
    const AudioStreamBasicDescription in = interleavedFloat(audioDecoder_->sampleRate(), audioTapChannels_);
    audioConverter_->setInputBufferSize(media::MovieAudioDecoder::kBlockFrames * in.mBytesPerFrame);
    audioConverter_->setInputChannelLayout(
        KXAudioChannelLayout::createWithPreferredLayoutForChannelCount(int32_t(audioTapChannels_)));
    audioConverter_->setInputStreamDescription(in);
    // Room for one full block. audioTapList_ points into this storage, so the vector must not be
    // resized while the tap is in use.
    audioScratch_.assign(size_t(media::MovieAudioDecoder::kBlockFrames) * audioTapChannels_, 0.0f);
    audioTapList_.mBuffers.assign(1, AudioBuffer{});
    audioTapList_.mBuffers[0].mNumberChannels = audioTapChannels_;
    audioTapList_.mBuffers[0].mDataByteSize = uint32_t(audioScratch_.size() * sizeof(float));
    audioTapList_.mBuffers[0].mData = audioScratch_.data();
    audioConverter_->restartBuffer();
    // Buffer, delegate and pause state are settled before _startAudioAt(), because from then on
    // the decode thread writes into the converter.
    audioConverter_->setDelegate(audioDelegate_);
    audioConverter_->setPaused(false);
    _startAudioAt(currentTime());
}

void AVFPlayerHolder::_destroyAudioTap() {
    if (!audioTapInstalled_) return;
    // Cleared before stop(), so that _acceptAudioBlock() answers true and a decoder waiting for
    // room in the ring is not kept waiting.
    audioTapInstalled_ = false;
    if (audioDecoder_) audioDecoder_->stop();
    audioConverter_->setDelegate(nullptr);
    audioConverter_->setPaused(true);
    audioConverter_->restartBuffer();
}

// Begins a new pass of sound at the given movie time, or leaves it silent when the speed cannot be
// played. Called with renderLock_ held and propertyLock_ free.
void AVFPlayerHolder::_startAudioAt(double seconds) {
    audioRestartPending_ = false;
    if (!audioDecoder_) return;
    double speed = 0;
    media::AudioRange range;
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        speed = reverse_ ? -lastRate_ : lastRate_;
        if (reachedEnd_) speed = 0;
        range.end = avfTimeCalc_->endTime();
        range.loopStart = avfTimeCalc_->startTime();
        // Only the plain loop wraps inside the decoder. A reversing loop gets a fresh start from
        // itemDidPlayToEnd() at each turn.
        range.loop = loopMode_ == kLoopModeLoop;
    }
    // Stopped before the ring is emptied, or a block of the old pass could still be written into
    // it.
    audioDecoder_->stop();
    audioConverter_->restartBuffer();
    // Blocks and pull counts carry this number, which lets the other methods tell values of an
    // earlier pass from those of this one.
    const uint64_t pass = ++audioPass_;
    audioPassStart_ = std::max(seconds, 0.0);
    // 0 marks a silent pass, which _keepSoundWithClock() passes over. The real speed is stored
    // only once the checks below are met.
    audioPassSpeed_ = 0;
    audioPassRange_ = range;
    driftRun_ = 0;
    // The resampler's ratio is bounded; beyond it, as at rate 0 and backwards, the sound is silent.
    const double movieRate = audioDecoder_->sampleRate();
    // Speed is made by declaring another input rate: a 48000 Hz movie at speed 0.5 is announced as
    // 24000 Hz, so the resampler stretches it to twice its length and the pitch drops with it.
    const double inRate = movieRate * speed;
    const double outRate = audioConverter_->outputStreamDescription().mSampleRate;
    // With 48000 Hz on both sides the ratio is 1 / speed, so speeds from 1/256 to 256 are heard.
    // The rate test comes first because a speed of 0 would divide by zero.
    if (float(speed) <= 0.0f || (outRate > 0 && (outRate / inRate < 1.0 / 256 || outRate / inRate > 256))) return;
    if (audioConverter_->inputStreamDescription().mSampleRate != inRate)
        audioConverter_->setInputStreamDescription(interleavedFloat(inRate, audioTapChannels_));
    audioPassSpeed_ = speed;
    audioDecoder_->start(
        seconds, [this, pass](const media::AudioBlock& b) { return _acceptAudioBlock(b, pass); }, range);
}

// Compares the movie time of the next sound sample with the clock's. Sound that stays late is
// caught up by skipping input; sound that stays early makes the pass start again. Called with
// renderLock_ held.
void AVFPlayerHolder::_keepSoundWithClock() {
    // Pulls in a row that must find the sound out of step before it is moved: one late or early
    // pull of the device's thread is no drift.
    constexpr int kPullsOutOfStep = 4;
    if (!audioDecoder_ || audioPassSpeed_ <= 0) return;
    uint64_t seq = 0, pass = 0, output = 0, skipped = 0, frames = 0;
    double pulledAt = 0;
    for (int tries = 0;; ++tries) {
        if (tries == 4) return;  // the pulling thread keeps writing: next time
        // writeOutputToAudioBuffer() makes this number odd before it writes its values and even
        // afterwards. An even number that is unchanged after the reads proves that all the values
        // belong to one pull.
        seq = pullSeq_.load();
        if (seq & 1) continue;
        pass = pullPass_.load();
        output = pullOutputFrames_.load();
        skipped = pullSkippedBytes_.load();
        frames = pullFrames_.load();
        pulledAt = pulledAt_.load();
        if (pullSeq_.load() == seq) break;
    }
    // Values of another pass say nothing about this one, and a pull already judged must not count
    // twice towards the run.
    if (pass != audioPass_ || seq == driftSeenSeq_) return;
    driftSeenSeq_ = seq;
    const double outRate = audioConverter_->outputStreamDescription().mSampleRate;
    const double movieRate = audioDecoder_->sampleRate();
    const uint32_t bytesPerFrame = audioConverter_->inputStreamDescription().mBytesPerFrame;
    if (outRate <= 0 || movieRate <= 0 || bytesPerFrame == 0 || frames == 0) return;
    const double speed = audioPassSpeed_;
    const media::AudioRange& range = audioPassRange_;
    // The movie time of the pull's next sample, which plays when the pulled buffer is done.
    const double at = pulledAt + double(frames) / outRate;
    // Output frames advance the movie by speed / outRate each, skipped input frames by 1 /
    // movieRate. A pass begun at 10 s with 48000 frames put out at 48000 Hz and speed 2 stands at
    // 12 s; 4410 skipped frames of a 44100 Hz movie make it 12.1 s.
    double sound = audioPassStart_ + double(output) * speed / outRate + double(skipped / bytesPerFrame) / movieRate;
    const double length = range.end - range.loopStart;
    const bool loops = range.loop && length > 0;
    if (sound >= range.end) {
        if (!loops) return;  // the pass is over
        // Folds the time back into the loop: in a range of 2 to 10 s, 11 s becomes 2 + fmod(1, 8)
        // = 3 s.
        sound = range.loopStart + std::fmod(sound - range.end, length);
    }
    // The picture's time is carried forward to the instant the next sample plays, so both sides
    // are compared for the same moment.
    const double clock = currentTime() + (at - audioClock_->now()) * speed;
    double lead = sound - clock;
    // Takes the short way round the loop. With a range of 2 to 10 s, sound at 2.1 and clock at 9.9
    // differ by -7.8, which becomes 0.2: the sound is slightly ahead.
    if (loops) lead = std::remainder(lead, length);
    // Within half a buffer either way is as close as whole pulls can tell.
    if (std::fabs(lead) <= 0.5 * double(frames) / outRate * speed) {
        // For 512 frames at 48000 Hz and speed 1 the allowance is about 5.3 ms. One pull inside it
        // ends the run.
        driftRun_ = 0;
        return;
    }
    // A run holds leads of one sign and remembers the smallest, so the correction does not
    // overshoot. Leads of -30, -22, -25 and -28 ms are corrected by 22 ms.
    if (driftRun_ == 0 || (lead > 0) != (driftSmallest_ > 0)) {
        driftRun_ = 0;
        driftSmallest_ = lead;
    } else if (std::fabs(lead) < std::fabs(driftSmallest_)) {
        driftSmallest_ = lead;
    }
    if (++driftRun_ < kPullsOutOfStep) return;
    driftRun_ = 0;
    // Late sound: 22 ms of a 44100 Hz movie round to 970 frames. Multiplying whole frames by the
    // frame size keeps the skip from splitting one.
    if (driftSmallest_ < 0)
        audioConverter_->skipInput(uint64_t(std::llround(-driftSmallest_ * movieRate)) * bytesPerFrame);
    else
        _startAudioAt(currentTime());  // what is queued cannot be held back: the pass starts again
}

// Called for each block of a pass. False asks the decoder to wait because the ring is full enough;
// true means done with the block, including one that was dropped.
bool AVFPlayerHolder::_acceptAudioBlock(const media::AudioBlock& block, uint64_t pass) {
    if (deleted_ || !audioTapInstalled_) return true;
    KXAudioConverter& c = *audioConverter_;
    // Keep about half the ring ahead of the reader; the decoder waits while it is fuller. Until
    // a pull has met this pass the reader's count is the previous pass's: none is read yet.
    const uint64_t written = c.totalWriteTime(), read = pullPass_.load() == pass ? c.totalReadTime() : 0;
    // The counts are unsigned, so a reader ahead of the writer must give 0 and not wrap to a huge
    // lead.
    const uint64_t ahead = written > read ? written - read : 0;
    // The first block of a pass is not held back, since the reader's count only becomes usable
    // once a pull has met that pass.
    if (!block.startOfStream && c.ringBufferLength() && ahead >= c.ringBufferLength() / 2) return false;
    if (block.startOfStream) c.startOfStreamReceived();
    const size_t n = size_t(block.frames) * audioTapChannels_;
    if (n > audioScratch_.size() || block.channels == 0) return true;  // not the format the tap was set up for
    if (block.channels == audioTapChannels_) {
        std::copy(block.samples, block.samples + n, audioScratch_.begin());
    } else if (block.channels == 1) {
        // Each mono sample is repeated for every channel: 0.5, 0.2 becomes 0.5, 0.5, 0.2, 0.2 for
        // stereo.
        for (uint32_t i = 0; i < block.frames; ++i)
            std::fill_n(audioScratch_.begin() + std::ptrdiff_t(i * audioTapChannels_), audioTapChannels_,
                        block.samples[i]);
    } else {
        return true;
    }
    // The buffer list always announces a full block, so a shorter one is filled up with silence
    // instead of leftovers from the block before.
    std::fill(audioScratch_.begin() + std::ptrdiff_t(n), audioScratch_.end(), 0.0f);
    c.writeAudioBufferListToRingBuffer(&audioTapList_, 0.0);
    // Stored after the write, so a pull that reads this number can count on the first block being
    // in the ring.
    if (block.startOfStream) audioWrittenPass_.store(pass);
    return true;
}

void AVFPlayerHolder::audioConverterReceivedStartOfStream(KXAudioConverter* converter) {
    if (deleted_ || !converter) return;
    // The decode thread never waits: the locks are only tried.
    double rate = 1.0;
    {
        std::unique_lock<std::mutex> g(propertyLock_, std::try_to_lock);
        // If the lock is busy, the rate stays 1 and the movie counts as playing.
        if (g.owns_lock()) rate = lastRate_;
    }
    std::unique_lock<std::recursive_mutex> render(renderLock_, std::try_to_lock);
    // asset_ may be read only under the lock; without it, the movie is taken to be loaded.
    if (render.owns_lock() && !asset_) return;
    if (float(rate) != 0.0f) converter->restartBuffer();
}

// Takes none of the holder's own locks and passes its figures to _keepSoundWithClock() through
// atomics. On an early return the buffer is left as it came.
void AVFPlayerHolder::writeOutputToAudioBuffer(KXAudioBufferList* buffer) {
    if (!buffer || deleted_ || audioLoading_ || !audioTapInstalled_ || audioConverter_->paused()) return;
    // Read before the pull: a pass whose first block is written by then is the one the
    // converter's counts belong to afterwards.
    const uint64_t pass = audioWrittenPass_.load();
    const double pulledAt = audioClock_->now();
    audioConverter_->writeOutputToAudioBuffer(buffer, false);
    // Odd from here to the second increment, which tells the reader that the values are being
    // changed. The scheme holds for one pulling thread at a time.
    pullSeq_.fetch_add(1);
    pullPass_.store(pass);
    pullOutputFrames_.store(audioConverter_->totalOutputFrames());
    pullSkippedBytes_.store(audioConverter_->totalSkippedBytes());
    pullFrames_.store(buffer->numberOfSamplesPerChannel());
    pulledAt_.store(pulledAt);
    pullSeq_.fetch_add(1);
}
void AVFPlayerHolder::setOutputAudioBufferSize(uint32_t bytes) {
    {
        std::lock_guard<std::mutex> g(propertyLock_);
        outputAudioBufferSize_ = bytes;
    }
    audioConverter_->setOutputBufferSize(bytes);
}
double AVFPlayerHolder::systemSampleRate() {
    std::lock_guard<std::mutex> g(propertyLock_);
    return systemSampleRate_;
}
void AVFPlayerHolder::setSystemSampleRate(double hz) {
    // A rate that is zero, negative or not finite is ignored and the previous one stays.
    if (!std::isfinite(hz) || hz <= 0) return;
    std::lock_guard<std::mutex> g(propertyLock_);
    systemSampleRate_ = hz;
}
