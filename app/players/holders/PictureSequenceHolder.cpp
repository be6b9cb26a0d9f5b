/*
 * Plays a sequence of timed pictures against a playback clock. A load makes a decoded item,
 * installs it and resets the clock to its length. Each render pass then compares the clock time
 * with the range of the last frame, and either hands out that frame's buffer again, asks the item
 * for a new one, or asks for black. The same pass counts arrivals at the end and tells the
 * delegate. Subclasses choose the item kind and the delegate call. The holder's locks are taken
 * one after another, not nested, and the property lock is not recursive, so code holding it must
 * not call the public getters.
 */
#include "app/players/holders/PictureSequenceHolder.h"

#include <cmath>

#include "kits/glkit/KXGLKitClock.h"
#include "platform/foundation/Log.h"

namespace {

// Cuts seconds to whole ticks toward zero, so 0.126 s (75.6) gives 75. NaN, infinity and
// magnitudes of 1e15 ticks or more give 0, which keeps the integer cast in range.
int64_t ticks(double seconds) {
    const double v = seconds * double(KXPictureSequenceItem::kTimescale);
    return std::isfinite(v) && std::fabs(v) < 1e15 ? int64_t(std::trunc(v)) : 0;
}

}  // namespace

// Pictures are placed at the instant the canvas pass shows them, as a movie's frames are.
PictureSequenceHolder::PictureSequenceHolder() : timeCalc_(KXMoviePlaybackTimeCalc::make(KXGLKitClock::frames())) {
    // Start equal to end is an empty range, which renderUpkeep() does not count as an end, so an
    // empty holder reports nothing in the stopping modes.
    timeCalc_->setStartTime(0);
    timeCalc_->setEndTime(0);
}

void PictureSequenceHolder::prepareToBeDeleted() {
    // The delegate goes first, so a render pass still running finds none when it looks it up
    // afterwards.
    setDelegate(nullptr);
    {
        std::lock_guard render(renderLock_);
        playerItem_ = nullptr;
    }
    {
        std::lock_guard g(propertyLock_);
        lastFrame_ = nullptr;
    }
    Object::prepareToBeDeleted();
}

void PictureSequenceHolder::setDelegate(const Ref<Object>& delegate) {
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

// ---- loading

bool PictureSequenceHolder::loadFileAtURL(const std::string& url) {
    // An empty URL leaves the present item installed, while a file without frames empties the
    // holder further down.
    if (url.empty()) return false;
    gfx::Size bound;
    {
        // The bound is copied and the lock released before the item is made, so decoding the file
        // does not hold up a render pass that needs the render lock.
        std::lock_guard render(renderLock_);
        bound = maxPictureSize_;
    }
    Ref<KXPictureSequenceItem> item = _makeItem(pathFromFileURL(url), bound);
    if (item && item->frameCount() == 0) {
        {
            // Saved before the holder is emptied. setPlayerItem() clears lastError_ only when it
            // gets an item, so the reason survives the call below.
            std::lock_guard g(propertyLock_);
            lastError_ = item->lastError();
        }
        setPlayerItem(nullptr);
        return false;
    }
    return loadPlayerItem(item);
}

bool PictureSequenceHolder::loadPlayerItem(const Ref<Object>& item) {
    // Null skips the kind check and empties the holder; an item of the wrong kind leaves the
    // present one in place.
    if (item && !_accepts(item)) return false;
    Ref<KXPictureSequenceItem> picture = std::dynamic_pointer_cast<KXPictureSequenceItem>(item);
    setPlayerItem(picture);
    // Read back under the lock: the answer is false if another thread has installed a different
    // item meanwhile.
    return playerItem() == picture;
}

void PictureSequenceHolder::setPlayerItem(const Ref<KXPictureSequenceItem>& item) {
    {
        std::lock_guard render(renderLock_);
        playerItem_ = item;
        if (item) {
            // The bound must be set before the preload, because decoding uses it. For an item from
            // _makeItem() the preload has already run and returns at once.
            if (maxPictureSize_.width > 0) item->setMaxPictureSize(maxPictureSize_);
            item->doPreload();
        }
    }
    const double length = item ? item->durationInSeconds() : 0;
    {
        std::lock_guard g(propertyLock_);
        wantsBlackFrame_ = !item;
        // The old frame belongs to the previous item. Its range could contain the new time 0, and
        // the old picture would then be handed out again.
        lastFrame_ = nullptr;
        if (item) lastError_.clear();
        timeCalc_->setStartTime(0);
        timeCalc_->setEndTime(length);
        timeCalc_->seekToTime(0);
        endReported_ = false;
        // Done after the clock is reset, so that the change of clock values is not taken for a
        // loop that was played.
        _rebaseEnd();
    }
    if (!item) return;
    Ref<Object> delegate;
    {
        // A strong reference is taken under the lock and used after it: the delegate stays alive
        // during the call and may itself call setDelegate().
        std::lock_guard g(delegateLock_);
        delegate = delegate_.lock();
    }
    if (delegate) _tellLoaded(delegate.get(), item->fileURL());
}

Ref<KXPictureSequenceItem> PictureSequenceHolder::playerItem() {
    std::lock_guard render(renderLock_);
    return playerItem_;
}

void PictureSequenceHolder::setMaxPictureSize(gfx::Size size) {
    std::lock_guard render(renderLock_);
    maxPictureSize_ = size;
    // The frame already kept is not remade; the new bound shows once the time leaves its range.
    if (playerItem_ && size.width > 0 && size.height > 0) playerItem_->setMaxPictureSize(size);
}

std::string PictureSequenceHolder::lastError() {
    std::lock_guard g(propertyLock_);
    return lastError_;
}

// ---- frames

bool PictureSequenceHolder::wantsBlackFrame() {
    std::lock_guard g(propertyLock_);
    return wantsBlackFrame_;
}

Ref<KXBuffer> PictureSequenceHolder::allocBufferWithTexCache(const Ref<media::TextureCache>&) {
    const double c = timeCalc_->currentTime(), start = timeCalc_->startTime(), end = timeCalc_->endTime();
    const double r = timeCalc_->rate();
    const int64_t m = timeCalc_->loopMode();
    const int64_t tv = ticks(c), ev = ticks(end), sv = ticks(start);
    bool fetch = false;
    Ref<KXBuffer> reused;
    {
        std::lock_guard g(propertyLock_);
        bool black = false;
        if (!lastFrame_) {
            fetch = true;
        } else {
            const PictureTimeRange range = lastFrame_->timeRange();
            // Ranges are half open. With PDF pages of 75 ticks, tick 74 reuses page 0 and tick 75
            // needs page 1.
            if (range.contains(tv)) {
                // The in or out point may lie inside a frame, such as an end of 60 ticks within a
                // range of 0 to 75. A rate of 0 matches at both ends, so a clock paused there is
                // black too.
                black = m == kLoopModeCutToBlack && ((tv == ev && r >= 0) || (tv == sv && r <= 0));
            } else if (range.start + range.duration == ev && ev == tv) {
                // The end tick lies just outside the last range: for two pages the range starts at
                // 75, lasts 75, and the end is 150. The frame is held or cut to black here instead
                // of being fetched again.
                black = m == kLoopModeCutToBlack && r >= 0;
            } else if (range.start == sv && sv == tv) {
                black = m == kLoopModeCutToBlack && r <= 0;
            } else {
                fetch = true;
            }
            if (!fetch && !black) reused = lastFrame_->buffer();
            // A frame can come without a buffer when there was no buffer pool, so it is asked for
            // again on the next pass.
            if (!fetch && !black && !reused) fetch = true;
        }
        if (black) {
            wantsBlackFrame_ = true;
            return nullptr;
        }
        if (!fetch) wantsBlackFrame_ = false;
    }
    if (fetch) {
        Ref<KXPictureFrame> frame;
        {
            std::lock_guard render(renderLock_);
            if (playerItem_) frame = playerItem_->frameForTime(double(tv) / double(KXPictureSequenceItem::kTimescale));
        }
        // The render lock is released by now; making a picture can be slow, and the clock getters
        // need only the property lock.
        std::lock_guard g(propertyLock_);
        wantsBlackFrame_ = !frame;
        lastFrame_ = frame;
        reused = frame ? frame->buffer() : nullptr;
    }
    // Called with no lock held, since it takes the property lock itself and may call the delegate.
    renderUpkeep();
    return reused;
}

// ---- ends

void PictureSequenceHolder::_rebaseEnd() { loopCount_ = timeCalc_->calculateLoopCount(); }

void PictureSequenceHolder::renderUpkeep() {
    bool report = false;
    {
        std::lock_guard g(propertyLock_);
        const double r = timeCalc_->rate();
        const uint64_t count = timeCalc_->calculateLoopCount();
        const int64_t mode = timeCalc_->loopMode();
        if (mode == kLoopModeCutToBlack || mode == kLoopModeHoldOnEnd) {
            // The clock stays at the end: one report per arrival there.
            // A pause keeps the state: resuming at the end is no new end.
            const double t = timeCalc_->currentTime();
            // With a range of 0 to 0.25 s and rate 1, a time of 0.25 is an end; running backwards,
            // the start is the end.
            const bool atEnd = timeCalc_->endTime() > timeCalc_->startTime() &&
                               ((r > 0 && t >= timeCalc_->endTime()) || (r < 0 && t <= timeCalc_->startTime()));
            if (!atEnd && r != 0) endReported_ = false;
            report = atEnd && !endReported_;
            if (report) endReported_ = true;
        } else {
            // Several wraps between two passes make one report: a count going from 3 to 5 calls
            // the delegate once.
            report = r != 0 && count > loopCount_;
        }
        // Stored in each mode, also while paused, so a later change of mode or rate does not
        // report old loops.
        loopCount_ = count;
    }
    // Both locks are free during the call, so the delegate may seek, change the rate or load
    // another file from it.
    if (!report) return;
    Ref<Object> delegate;
    {
        std::lock_guard g(delegateLock_);
        delegate = delegate_.lock();
    }
    if (auto* d = dynamic_cast<TimeBasedMediaPlayerDelegateProtocol*>(delegate.get())) d->playerDidReachEnd(this);
}

// ---- clock

double PictureSequenceHolder::currentTime() {
    std::lock_guard g(propertyLock_);
    return timeCalc_->currentTime();
}
void PictureSequenceHolder::seekToTime(double seconds) {
    std::lock_guard g(propertyLock_);
    timeCalc_->seekToTime(seconds);
    // Without this, a loop count raised by the seek would look like an end reached by playing. The
    // setters below that change the clock do the same.
    _rebaseEnd();
}
double PictureSequenceHolder::startTime() {
    std::lock_guard g(propertyLock_);
    return timeCalc_->startTime();
}
void PictureSequenceHolder::setStartTime(double seconds) {
    std::lock_guard g(propertyLock_);
    timeCalc_->setStartTime(seconds);
    _rebaseEnd();
}
double PictureSequenceHolder::endTime() {
    std::lock_guard g(propertyLock_);
    return timeCalc_->endTime();
}
void PictureSequenceHolder::setEndTime(double seconds) {
    std::lock_guard g(propertyLock_);
    timeCalc_->setEndTime(seconds);
    _rebaseEnd();
}
int64_t PictureSequenceHolder::loopMode() {
    std::lock_guard g(propertyLock_);
    return timeCalc_->loopMode();
}
void PictureSequenceHolder::setLoopMode(int64_t mode) {
    std::lock_guard g(propertyLock_);
    timeCalc_->setLoopMode(mode);
    _rebaseEnd();
}
double PictureSequenceHolder::rate() {
    std::lock_guard g(propertyLock_);
    return timeCalc_->rate();
}
void PictureSequenceHolder::setRate(double rate) {
    std::lock_guard g(propertyLock_);
    timeCalc_->setRate(rate);
    _rebaseEnd();
}
double PictureSequenceHolder::idealNormalizedCurrentTime() {
    std::lock_guard g(propertyLock_);
    return timeCalc_->calculateNormalizedCurrentTime();
}
double PictureSequenceHolder::idealCurrentTimeInSeconds() {
    std::lock_guard g(propertyLock_);
    return timeCalc_->calculateCurrentTimeInSeconds();
}
bool PictureSequenceHolder::loopReverseFlag() {
    std::lock_guard g(propertyLock_);
    return timeCalc_->calculateLoopReverseFlag();
}

// ---- item queries

media::MediaTime PictureSequenceHolder::duration() {
    const double length = durationInSeconds();
    // Rounds to the nearest tick, where ticks() truncates, so a length that falls just short of a
    // whole tick as a double does not lose one.
    return media::MediaTime{int64_t(std::llround(length * double(KXPictureSequenceItem::kTimescale))),
                            int32_t(KXPictureSequenceItem::kTimescale)};
}
double PictureSequenceHolder::durationInSeconds() {
    std::lock_guard render(renderLock_);
    return playerItem_ ? playerItem_->durationInSeconds() : 0;
}
double PictureSequenceHolder::fps() {
    std::lock_guard render(renderLock_);
    return playerItem_ ? playerItem_->fps() : 0;
}
gfx::Size PictureSequenceHolder::presentationSize() {
    std::lock_guard render(renderLock_);
    // An empty holder answers 16 by 9, so a ratio taken from it does not divide by zero.
    return playerItem_ ? playerItem_->presentationSize() : gfx::Size{16, 9};
}

// ---- the two kinds

Ref<GIFPlayerHolder> GIFPlayerHolder::init() { return makeObject<GIFPlayerHolder>(); }
Ref<GIFPlayerHolder> GIFPlayerHolder::initWithURL(const std::string& url) {
    Ref<GIFPlayerHolder> holder = init();
    // The result is dropped: after a failure the caller gets an empty holder and finds the reason
    // in lastError(). No delegate is set yet, so none hears of this load.
    if (!url.empty()) holder->loadFileAtURL(url);
    return holder;
}
Ref<KXPictureSequenceItem> GIFPlayerHolder::_makeItem(const std::string& path, gfx::Size bound) {
    return KXGIFPlayerItem::playerItemWithURL(path, bound);
}
bool GIFPlayerHolder::_accepts(const Ref<Object>& item) const {
    // Keeps a PDF item out of a GIF holder, although both share the base class that
    // setPlayerItem() takes.
    return std::dynamic_pointer_cast<KXGIFPlayerItem>(item) != nullptr;
}
void GIFPlayerHolder::_tellLoaded(Object* delegate, const std::string& path) {
    if (auto* d = dynamic_cast<GIFPlayerHolderDelegate*>(delegate))
        d->gifPlayerHolderFinishedLoadingFileAtPath(this, path);
}

Ref<PDFPlayerHolder> PDFPlayerHolder::init() { return makeObject<PDFPlayerHolder>(); }
Ref<PDFPlayerHolder> PDFPlayerHolder::initWithURL(const std::string& url) {
    Ref<PDFPlayerHolder> holder = init();
    if (!url.empty()) holder->loadFileAtURL(url);
    return holder;
}
Ref<KXPictureSequenceItem> PDFPlayerHolder::_makeItem(const std::string& path, gfx::Size bound) {
    // Opens the document and renders its first page before returning, so a broken file shows up as
    // an item with no frames.
    return KXPDFPlayerItem::playerItemWithURL(path, bound);
}
bool PDFPlayerHolder::_accepts(const Ref<Object>& item) const {
    return std::dynamic_pointer_cast<KXPDFPlayerItem>(item) != nullptr;
}
void PDFPlayerHolder::_tellLoaded(Object* delegate, const std::string& path) {
    if (auto* d = dynamic_cast<PDFPlayerHolderDelegate*>(delegate))
        d->pdfPlayerHolderFinishedLoadingFileAtPath(this, path);
}
