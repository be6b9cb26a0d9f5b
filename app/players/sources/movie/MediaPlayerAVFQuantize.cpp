// Clock-quantised playback of the movie player: the rate scaled to whole measures of a clock,
// the drift correction on the render pass and the sync to the clock's phase.
#include <cmath>

#include "app/players/sources/movie/MediaPlayerAVF.h"

void MediaPlayerAVF::makeQuantizer() {
    quantizer_ = MovieQuantizer::make();
    // The quantizer belongs to this player and keeps the callback, so a strong reference would
    // form a cycle and neither would be freed. Once the player is gone the callback does nothing.
    WeakRef<MediaPlayerAVF> weak = weakSelf<MediaPlayerAVF>();
    quantizer_->setTempoChanged([weak] {
        if (Ref<MediaPlayerAVF> self = weak.lock()) self->pushRate();
    });
}

double MediaPlayerAVF::quantizedRateFactor(const Transport& t) const {
    return quantizer_ ? quantizer_->rateFactor(t.outTime - t.inTime) : 1.0;
}

void MediaPlayerAVF::pushRate() {
    // The edit itself changes nothing; it goes through editTransport only to have the rate pushed
    // again after the factor may have changed.
    editTransport([](Transport&) {}, Pushed::Rate);
}

void MediaPlayerAVF::setQuantizedPlayback(bool on) {
    if (deleted() || !quantizer_) return;
    quantizer_->setEnabled(on);
    pushRate();
}

void MediaPlayerAVF::setQuantizeClockName(const std::string& name) {
    if (deleted() || !quantizer_) return;
    quantizer_->setDesiredClockName(name);
    pushRate();
}

void MediaPlayerAVF::setDurationInMeasures(double measures) {
    if (deleted() || !quantizer_ || std::isnan(measures)) return;
    quantizer_->setDurationInMeasures(measures);
    pushRate();
}

// The signed speed of the playhead: 0 when paused, negative while the holder runs a loop
// backwards. A rate of 1 with a factor of 0.9 gives -0.9 on the backward leg.
double MediaPlayerAVF::actualRate() const {
    const Transport t = transport();
    if (t.paused) return 0;
    Ref<TimeBasedMediaPlayerProtocol> holder = playerHolder();
    const double r = holder && holder->loopReverseFlag() ? -t.rate : t.rate;
    return r * quantizedRateFactor(t);
}

void MediaPlayerAVF::checkMovieLoopAndForceOutput(bool force) {
    if (deleted() || !quantizer_ || !quantizer_->enabled()) return;
    // loadPictureSequence replaces playerHolder_ under this lock, so holding it through the seek
    // applies the correction to the holder it was measured on.
    std::lock_guard lock(renderLock_);
    Ref<TimeBasedMediaPlayerProtocol> holder = playerHolder_;
    if (!holder) return;
    const std::optional<double> target =
        quantizer_->driftTarget(actualRate(), holder->currentTime(), holder->startTime(), holder->endTime(),
                                holder->idealCurrentTimeInSeconds(), force);
    // No target means no seek, so playback is left alone on that pass.
    if (target) holder->seekToTime(*target);
}

void MediaPlayerAVF::quantizeSyncButtonUsed() {
    if (deleted() || !quantizer_) return;
    Ref<TimeBasedMediaPlayerProtocol> holder = playerHolder();
    if (!holder) return;
    // Without a sync position neither the rate nor the playhead is touched. Otherwise the rate is
    // pushed first and the seek follows.
    const std::optional<double> t = quantizer_->syncPosition(holder->startTime(), holder->endTime(), actualRate());
    if (!t) return;
    pushRate();
    seekToTime(*t);
}
