/*
 * Plays movies, GIFs and PDFs through a time-based holder: the player's own, one lent by a
 * pre-rolled item, or one for picture sequences. loadFile picks the holder, and finishLoadingFile,
 * run at once or when the holder reports back, applies the stored attributes, start time,
 * transport and sound route. Rate, pause, volume and range live in transport_ under stateLock_ and
 * outlast any single holder; setters change them there first and then push them on. renderLock_
 * guards the holder being shown and audioLock_ the one giving sound; code that needs both takes
 * renderLock_ first.
 */
#include "app/players/sources/movie/MediaPlayerAVF.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>
#include <tuple>

#include "app/foundation/menus/KXMenuRep.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXAVFFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/holders/MovieChapters.h"
#include "app/players/sources/movie/PreloadedMovieHolder.h"
#include "app/render/services/RenderContext.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/ContextLock.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerAVF,
                          (SourceKindTraits{.type = SourceType::Movie,
                                            .itemTypes = {kxfiletype::Movie, kxfiletype::GIF, kxfiletype::PDF},
                                            .throttled = false,
                                            .listsPlayerSize = false,
                                            .listsPlayerFPS = false}))

namespace {

// Booleans do not count as numbers, which lets setValueAtKeyPath and the older snapshot values
// tell a switch from a quantity.
bool isNumber(const Value& v) { return v.isInteger() || v.isReal(); }

uint32_t channelsOf(KXAudioOutputNode* node) {
    return node ? node->audioStreamBasicDescription().mChannelsPerFrame : 0;
}

// A time in the stored range form: {"timeValue", "timeScale", "flags", "epoch"}.
Value timeDict(double seconds) {
    // Times are cut down to whole 600ths of a second: 2.5 s is stored as 1500 over 600, and 1.001
    // s (600.6) as 600, which reads back as exactly 1 s.
    const int64_t scale = 600;
    return Value::dictionary({{"timeValue", Value(int64_t(std::trunc(seconds * double(scale))))},
                              {"timeScale", Value(scale)},
                              {"flags", Value(1)},
                              {"epoch", Value(0)}});
}

// Seconds of a stored time when it counts (valid flag, value not negative, timescale above 1).
bool secondsOf(const Value& t, double* seconds) {
    // Reads {"timeValue": 1500, "timeScale": 600} as 2.5. Flags that are absent count as valid,
    // and a scale of 1 or less is refused. On false, *seconds is left as the caller set it.
    if (!t.isDictionary() || !isNumber(t["timeValue"]) || !isNumber(t["timeScale"])) return false;
    const double value = t["timeValue"].toDouble(), scale = t["timeScale"].toDouble();
    const int64_t flags = t["flags"].toInt(1);
    if (!(flags & 1) || value < 0 || !(scale > 1) || !std::isfinite(value / scale)) return false;
    *seconds = value / scale;
    return true;
}

// The audio connection's sender: holds the player weakly, so the connection never keeps it alive.
class MovieAudioSender : public KXAudioConnectionSenderProtocol {
public:
    explicit MovieAudioSender(WeakRef<MediaPlayerAVF> player) : player_(std::move(player)) {}
    void audioConnectionChanged(KXAudioConnection*) override {}
    void audioConnectionWillBeDisconnected(KXAudioConnection* connection) override {
        if (auto p = player_.lock()) p->audioConnectionWillBeDisconnected(connection);
    }
    void audioConnectionIsReadyForMoreData(KXAudioConnection* connection, KXAudioBufferList* buffer) override {
        if (auto p = player_.lock()) p->audioConnectionIsReadyForMoreData(connection, buffer);
    }

private:
    WeakRef<MediaPlayerAVF> player_;
};

}  // namespace

Ref<MediaPlayerAVF> MediaPlayerAVF::make() {
    // The set-up steps run here and not in the constructor, because setUpAudio needs selfRef for
    // its weak references. syncModels comes after makeControls so that there are controls to show
    // the transport in.
    Ref<MediaPlayerAVF> player = makeObject<MediaPlayerAVF>();
    player->setUpAudio();
    player->makeQuantizer();
    player->makeControls();
    player->syncModels();
    player->reloadAVFButtonImagesNotification();
    return player;
}

void MediaPlayerAVF::setUpAudio() {
    WeakRef<MediaPlayerAVF> weak = selfRef<MediaPlayerAVF>();
    audioConnection_ = KXAudioConnection::createConnection();
    audioConnection_->setConvertFormatIfNeeded(true);
    // Stays off until a route gives it a target; routeHolder and audioChannelsMenuUsed switch it
    // on.
    audioConnection_->setEnabled(false);
    audioConnection_->setSender(std::make_shared<MovieAudioSender>(weak));
    auto& center = NotificationCenter::defaultCenter();
    // Both observers capture the player weakly: a strong reference would let the notification
    // center keep the player alive for good.
    devicesObserver_ =
        center.addObserver(KXAudioOutputNodeArrayChangedNotification, nullptr, [weak](const Notification&) {
            if (auto p = weak.lock()) p->updateAudioOutputsMenu();
        });
    defaultsObserver_ = center.addObserver(kQTAudioDefaultsChangedNotification, nullptr, [weak](const Notification&) {
        auto p = weak.lock();
        // A layer on a particular output keeps it.
        if (!p || (p->layerMode() && p->audioPopUps().outputIndex != 0)) return;
        p->audioOutputMenuUsed(nullptr);
        p->audioChannelsMenuUsed(nullptr);
    });
    updateAudioOutputsMenu();
}

MediaPlayerAVF::MediaPlayerAVF() { sourceType_ = SourceType::Movie; }

void MediaPlayerAVF::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (quantizer_) quantizer_->prepareToBeDeleted();
    Ref<AVFPlayerHolder> holder;
    {
        std::lock_guard lock(renderLock_);
        holder = avfHolder_;
    }
    // The holder is copied out under renderLock_ but told outside it, so that a call it makes back
    // into the player cannot meet the lock already held. Without a delegate it no longer reports
    // finished loads here.
    if (holder) holder->setDelegate(nullptr);
    devicesObserver_.reset();
    defaultsObserver_.reset();
    {
        std::lock_guard lock(audioLock_);
        // Cleared before the connection is torn down: an audio request that still arrives finds no
        // holder and returns.
        audioHolder_ = nullptr;
    }
    if (audioConnection_) audioConnection_->prepareToBeDeleted();
    for (const Ref<SliderUIObject>& slider : {timeSlider_, rateSlider_, volumeSlider_, jumpTimeSlider_})
        if (slider) slider->prepareToBeDeleted();
    if (scratchSlider_) scratchSlider_->prepareToBeDeleted();
    for (const Ref<KXUIObject>& model : itemModels())
        if (model) model->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

Ref<TimeBasedMediaPlayerProtocol> MediaPlayerAVF::playerHolder() const {
    std::lock_guard lock(renderLock_);
    return playerHolder_;
}

namespace {
// Gives null for the picture-sequence holder, so synopsis data exists for movies alone.
Ref<AVFPlayerHolder> movieHolder(const Ref<TimeBasedMediaPlayerProtocol>& holder) {
    return holder && holder->isAVFPlayerHolder() ? std::dynamic_pointer_cast<AVFPlayerHolder>(holder) : nullptr;
}
}  // namespace

Value MediaPlayerAVF::synopsisMetadataKeys() {
    Ref<AVFPlayerHolder> holder = movieHolder(playerHolder());
    return holder ? holder->synopsisMetadataKeys() : Value();
}

Value MediaPlayerAVF::allocSynopsisDataDict() {
    Ref<AVFPlayerHolder> holder = movieHolder(playerHolder());
    Value now = holder ? holder->synopsisDataDict() : Value();
    // Only a usable dictionary replaces the kept one. After an eject the current data is null,
    // while allocLastSynopsisDataDict() still returns that of the last movie.
    if (now.isDictionary()) lastSynopsisDataDict_.set(now);
    return now;
}

Value MediaPlayerAVF::allocLastSynopsisDataDict() { return lastSynopsisDataDict_.get(); }

MediaPlayerAVF::Transport MediaPlayerAVF::transport() const {
    // Copies the whole struct under the lock, so a reader gets a rate, direction and pause state
    // that belong together.
    std::lock_guard lock(stateLock_);
    return transport_;
}

double MediaPlayerAVF::nativeFPS() const {
    std::lock_guard lock(stateLock_);
    return nativeFPS_;
}

// ---- loading ----

void MediaPlayerAVF::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted() || !item) return;
    isLoading_ = true;
    loadFailed_ = false;
    const std::string path = item->filePath();
    // Picture sequences take their own path before any movie holder is chosen.
    if (item->type() == kxfiletype::GIF || item->type() == kxfiletype::PDF) {
        loadPictureSequence(item, attributes);
        return;
    }
    if (item->type() != kxfiletype::Movie) {
        KXLog("\t\terr: no time-based holder plays item type %lld (%s)", (long long)item->type(), path.c_str());
        {
            std::lock_guard lock(renderLock_);
            // With no holder and loadFailed_ set, allocAndRenderFrame asks for a black frame
            // instead of leaving the last picture up.
            playerHolder_ = nullptr;
            std::lock_guard audio(audioLock_);
            audioHolder_ = nullptr;
        }
        isLoading_ = false;
        loadFailed_ = true;
        resetFilePlayerForNewItem();
        return;
    }
    // A movie the item has pre-rolled plays through the item's holder, without a second load.
    auto movieItem = std::dynamic_pointer_cast<KXAVFFile>(item);
    Ref<AVFPlayerHolder> lent;
    // Claims the item's pre-rolled holder by becoming its preload delegate. If the claim succeeds
    // but the holder is of another kind, the claim is given back at once and the movie is loaded
    // in the ordinary way.
    if (movieItem && movieItem->trySetPreloadDelegate(selfRef<MediaPlayerAVF>())) {
        if (auto preloaded = std::dynamic_pointer_cast<PreloadedMovieHolder>(movieItem->playerHolder()))
            lent = preloaded->holder();
        else
            movieItem->trySetPreloadDelegate(nullptr);
    }
    Ref<AVFPlayerHolder> holder;
    {
        std::lock_guard lock(renderLock_);
        if (lent) {
            lent->setDelegate(selfRef<MediaPlayerAVF>());
            lent->resetReverseFlag();
            holder = lent;
            // Remembers whose holder this is, which is how eject() knows to hand it back instead
            // of unloading it.
            lentBy_ = item;
        } else {
            // The player's own holder is made once and reused for later loads, so messages from
            // two successive movies can come from the same object.
            if (!avfHolder_) {
                avfHolder_ = AVFPlayerHolder::init();
                avfHolder_->setDelegate(selfRef<MediaPlayerAVF>());
            }
            holder = avfHolder_;
            lentBy_ = nullptr;
        }
        playerHolder_ = holder;
        std::lock_guard audio(audioLock_);
        audioHolder_ = holder;
    }
    {
        std::lock_guard lock(fileLock_);
        // File and attributes are in place before the load starts, as is playerHolder_ above: the
        // completion message is checked against the file and holder, and finishLoadingFile takes
        // the attributes.
        currentFile_ = item;
        attribDictForFileBeingLoaded_ = attributes;
    }
    if (lent) {
        // A lent movie is already loaded and will send no completion message, so the finish runs
        // right here. Otherwise the item's asset is loaded if it has one, else the file at its
        // path, and isLoading_ stays set until the holder reports back.
        finishLoadingFile();
    } else if (Ref<media::MediaAsset> asset = movieItem ? movieItem->avAsset() : nullptr;
               !(asset ? holder->loadAsset(asset) : holder->loadFileAtPath(path))) {
        // Nothing of the previous movie stays: empty holder, black, no load pending.
        holder->unload();
        {
            std::lock_guard lock(stateLock_);
            // With a duration of 0, seeks and selections made after the failure all clamp to 0.
            durationInSeconds_ = 0;
        }
        loadFailed_ = true;
        isLoading_ = false;
        KXLog("\t\terr: couldn't load the movie %s: %s", path.c_str(), holder->lastError().c_str());
    }
    if (Ref<FilePlayer> fp = filePlayer()) {
        fp->setCleanApertureSettings(holder->cleanApertureSettings());
        fp->setRenderedNewFileFirstFrame(false);
    }
}

void MediaPlayerAVF::avfPlayerHolderFinishedLoadingFileAtPath(Object* holder, const std::string& path) {
    if (deleted()) return;
    {
        std::lock_guard lock(renderLock_);
        // A message from a holder that has since been replaced is dropped. Both sides are compared
        // as Object pointers, since the same object may have different addresses through different
        // base classes.
        if (!holder || dynamic_cast<Object*>(playerHolder_.get()) != holder) return;
    }
    std::string current;
    {
        std::lock_guard lock(fileLock_);
        if (currentFile_) current = currentFile_->filePath();
    }
    // The holder check cannot catch a late message when the player's own holder is reused. If
    // a.mov is followed by b.mov, the message for a.mov passes that check, but its path differs
    // from the current one and it is dropped here. After an eject the current path is empty, so
    // nothing matches.
    if (path.empty() || current != path) {
        KXLog("\t\terr: finished loading an avf file (%s) that i'm not playing back (am playing back %s)", path.c_str(),
              current.c_str());
        return;
    }
    finishLoadingFile();
}

void MediaPlayerAVF::finishLoadingFile() {
    if (deleted()) return;
    if (quantizer_) quantizer_->resetForLoad();
    Value attributes;
    Ref<KXFile> item;
    {
        std::lock_guard lock(fileLock_);
        // Taken out and cleared in one go, so these attributes are applied to a single load and
        // never to the next movie.
        attributes = std::move(attribDictForFileBeingLoaded_);
        attribDictForFileBeingLoaded_ = Value();
        item = currentFile_;
    }
    Ref<TimeBasedMediaPlayerProtocol> holder = playerHolder();
    if (!holder) {
        isLoading_ = false;
        return;
    }
    const double length = std::max(0.0, holder->durationInSeconds());
    {
        std::lock_guard lock(stateLock_);
        durationInSeconds_ = length;
        nativeFPS_ = holder->fps();
        // The range starts out as the whole movie, so a selection from the previous one cannot
        // limit this one; a stored range narrows it again below.
        transport_.inTime = 0;
        transport_.outTime = length;
    }
    // The time slider spans the new movie before the stored attributes place anything in it.
    if (item) timeSlider_->setSliderName(item->fileName());
    // Rounds to a whole frame rate for the slider's time code: 29.97 becomes 30 and 23.976 becomes
    // 24.
    timeSlider_->setSMPTEFPS(std::round(holder->fps()));
    syncModels();
    // The movie's own chapter markers unless the item brings its list.
    {
        Ref<AVFPlayerHolder> movie = std::dynamic_pointer_cast<AVFPlayerHolder>(holder);
        setChapters(movie ? moviechapters::chaptersValue(movie->chapters()) : Value::array());
    }
    // Needs the new duration to be set already, because seekToTime and setSelection clamp to it;
    // with the old length a stored range could be cut short.
    loadMovieAttributes(attributes);
    Transport t = transport();
    // A movie that will run backwards starts at its end: with a length of 10 and a rate of -1 the
    // start is 10. A paused one has a holder rate of 0 and so starts at 0, whatever its direction.
    // A stored start replaces either.
    double start = holderRate(t) < 0 ? length : 0;
    if (attributes.isDictionary() && isNumber(attributes["start"]) && std::isfinite(attributes["start"].toDouble()))
        start = attributes["start"].toDouble();
    // Keeps the start within the range: 12 in a range of 2 to 8 becomes 8. The max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    start = std::clamp(start, t.inTime, std::max(t.inTime, t.outTime));
    {
        std::lock_guard lock(renderLock_);
        holder->seekToTime(start);
    }
    {
        std::lock_guard lock(stateLock_);
        transport_.time = start;
    }
    // The new holder knows nothing of the player's settings yet, so loop mode, rate and volume are
    // all pushed, after the seek.
    applyTransport(holder);
    syncModels();
    // Routes the sound of the new holder; the previous routing was applied to whichever holder was
    // there before.
    audioOutputMenuUsed(nullptr);
    isLoading_ = false;
}

void MediaPlayerAVF::eject() {
    if (deleted()) return;
    {
        std::lock_guard lock(fileLock_);
        // Cleared first, so a load that completes during the eject no longer matches a file.
        currentFile_ = nullptr;
        attribDictForFileBeingLoaded_ = Value();
    }
    Ref<KXFile> lender;
    {
        std::lock_guard lock(renderLock_);
        if (playerHolder_ && avfHolder_ && playerHolder_.get() == avfHolder_.get()) {
            avfHolder_->unload();
        } else if (playerHolder_ && pictureHolder_ && playerHolder_.get() == pictureHolder_.get()) {
            pictureHolder_->setPlayerItem(nullptr);
        } else if (playerHolder_ && lentBy_) {
            // Ready again for the item's next user, and handed back.
            playerHolder_->preroll();
            // The holder must stop calling this player before another user gets it.
            playerHolder_->setDelegate(nullptr);
            lender = std::move(lentBy_);
        }
        playerHolder_ = nullptr;
        lentBy_ = nullptr;
        std::lock_guard audio(audioLock_);
        audioHolder_ = nullptr;
    }
    // The claim is given up after renderLock_ is released, so the item's code does not run under
    // it. For holders that were not lent, lender is null and nothing happens.
    if (auto movieItem = std::dynamic_pointer_cast<KXAVFFile>(lender)) movieItem->trySetPreloadDelegate(nullptr);
    {
        std::lock_guard lock(stateLock_);
        durationInSeconds_ = 0;
        transport_.time = transport_.inTime = transport_.outTime = 0;
    }
    syncModels();
}

// ---- render ----

Ref<KXFrame> MediaPlayerAVF::allocAndRenderFrame() {
    if (deleted()) return nullptr;
    // Does not wait: while a load, seek or eject holds the lock, this pass gets no frame and a
    // later one tries again.
    std::unique_lock lock(renderLock_, std::try_to_lock);
    if (!lock.owns_lock()) return nullptr;
    Ref<TimeBasedMediaPlayerProtocol> holder = playerHolder_;
    Ref<FilePlayer> fp = filePlayer();
    if (!holder) {
        // A failed load shows nothing rather than the previous movie's last picture.
        if (loadFailed_ && fp) fp->setQuicktimeWantsBlackFrame();
        return nullptr;
    }
    if (!bufferPool_) return nullptr;
    if (!textureCache_) textureCache_ = media::TextureCache::globalTextureCache();
    if (!textureCache_) return nullptr;
    Ref<KXBuffer> image;
    // Fetching the image needs a current GL context. A thread that has one uses it; otherwise a
    // context sharing with the render context is made once, kept, and bound for the fetch. If
    // binding fails, the pass ends without an image.
    if (gl::Context::current()) {
        image = holder->allocBufferWithTexCache(textureCache_);
    } else {
        if (!fetchContext_) fetchContext_ = gl::Context::create(RenderContext::sharedContext());
        gl::ContextLock bind(fetchContext_);
        if (bind.bound()) image = holder->allocBufferWithTexCache(textureCache_);
    }
    if (!image) {
        // No image alone does not mean black; the file player is told to go black just when the
        // holder asks for it.
        if (holder->wantsBlackFrame() && fp) fp->setQuicktimeWantsBlackFrame();
        return nullptr;
    }
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(image);
    frame->setDepth(bufferPool_->allocDepthSized(image->size()));
    frame->setFbo(bufferPool_->allocFBO());
    return frame;
}

void MediaPlayerAVF::renderUpkeep() {
    if (deleted()) return;
    double time = 0;
    {
        std::lock_guard lock(renderLock_);
        if (!playerHolder_) return;
        playerHolder_->renderUpkeep();
        // Runs under renderLock_, so the holder whose loop is checked is the one whose time is
        // read next.
        checkMovieLoopAndForceOutput(false);
        time = playerHolder_->currentTime();
    }
    {
        std::lock_guard lock(stateLock_);
        // A time that is not finite is ignored, leaving the last good one for the slider and the
        // remaining-time figures.
        if (std::isfinite(time)) transport_.time = time;
    }
    // The time slider follows the movie without sending its action; the other models change only
    // through the player's setters, which show them.
    syncTimeSlider();
}

void MediaPlayerAVF::playerDidReachEnd(Object*) {
    if (deleted()) return;
    std::string name;
    if (Ref<FilePlayer> fp = filePlayer())
        if (Ref<FilePlayerDelegate> d = fp->delegate()) name = d->layerName();
    // The layer name is added only if the file player has a delegate with a non-empty name, so
    // observers must cope with a null payload.
    NotificationCenter::defaultCenter().post(kKXMovieEndedNotification, nullptr,
                                             name.empty() ? Value() : Value::dictionary({{"layerName", Value(name)}}));
}

// ---- transport ----

double MediaPlayerAVF::holderRate(const Transport& t) const {
    if (t.paused) return 0;
    // A negative rate and the reverse switch cancel out: -1 reversed plays forward at 1. The
    // quantizing factor scales the result, so 2 reversed with a factor of 0.5 gives -1.
    return (t.reversed ? -t.rate : t.rate) * quantizedRateFactor(t);
}

void MediaPlayerAVF::applyTransport(const Ref<TimeBasedMediaPlayerProtocol>& holder) {
    if (!holder) return;
    const Transport t = transport();
    holder->setLoopMode(t.loopMode);
    holder->setRate(holderRate(t));
    // Muting sends 0 to the holder but leaves the stored volume alone, so unmuting brings the old
    // level back.
    holder->setVolume(t.muted ? 0 : t.volume);
}

// Changes the transport under its lock, then hands what changed to the holder the player has now.
void MediaPlayerAVF::editTransport(const std::function<void(Transport&)>& edit, Pushed pushed) {
    if (deleted()) return;
    Transport t;
    {
        std::lock_guard lock(stateLock_);
        // The edit runs with stateLock_ held, so it should just set fields and not call the
        // player's own accessors, which take the same lock. The copy made next is what gets pushed
        // once the lock is released.
        edit(transport_);
        t = transport_;
    }
    syncModels();
    Ref<TimeBasedMediaPlayerProtocol> holder = playerHolder();
    // Without a holder the change still stays in transport_, and applyTransport hands it over when
    // the next movie has loaded.
    if (!holder) return;
    if (pushed == Pushed::Rate) holder->setRate(holderRate(t));
    if (pushed == Pushed::LoopMode) holder->setLoopMode(t.loopMode);
    if (pushed == Pushed::Volume) holder->setVolume(t.muted ? 0 : t.volume);
}

void MediaPlayerAVF::setRate(double rate) {
    // NaN has to be refused before the clamp, since it would pass through std::clamp and reach the
    // holder.
    if (!std::isfinite(rate)) return;
    editTransport([&](Transport& t) { t.rate = std::clamp(rate, -kMaxRate, kMaxRate); }, Pushed::Rate);
}
double MediaPlayerAVF::rate() const { return transport().rate; }

void MediaPlayerAVF::setPaused(bool paused) {
    editTransport([&](Transport& t) { t.paused = paused; }, Pushed::Rate);
}
bool MediaPlayerAVF::paused() const { return transport().paused; }

void MediaPlayerAVF::setReversed(bool reversed) {
    editTransport([&](Transport& t) { t.reversed = reversed; }, Pushed::Rate);
}
bool MediaPlayerAVF::reversed() const { return transport().reversed; }

void MediaPlayerAVF::setLoopMode(int64_t mode) {
    // An unknown mode turns into plain looping instead of being rejected, so a bad stored value
    // still leaves a valid mode.
    if (mode < kLoopModeCutToBlack || mode > kLoopModeReversingLoop) mode = kLoopModeLoop;
    editTransport([&](Transport& t) { t.loopMode = mode; }, Pushed::LoopMode);
}
int64_t MediaPlayerAVF::loopMode() const { return transport().loopMode; }

void MediaPlayerAVF::setVolume(double volume) {
    if (!std::isfinite(volume)) return;
    editTransport([&](Transport& t) { t.volume = std::clamp(volume, 0.0, 1.0); }, Pushed::Volume);
}
double MediaPlayerAVF::volume() const { return transport().volume; }

void MediaPlayerAVF::setMuted(bool muted) {
    editTransport([&](Transport& t) { t.muted = muted; }, Pushed::Volume);
}
bool MediaPlayerAVF::muted() const { return transport().muted; }

void MediaPlayerAVF::seekToTime(double seconds) {
    if (deleted() || !std::isfinite(seconds)) return;
    double length;
    {
        std::lock_guard lock(stateLock_);
        length = durationInSeconds_;
    }
    // Clamps to the whole movie and not to the selected range, so a seek may land outside the in
    // and out points.
    seconds = std::clamp(seconds, 0.0, std::max(0.0, length));
    {
        std::lock_guard lock(renderLock_);
        if (playerHolder_) playerHolder_->seekToTime(seconds);
    }
    {
        std::lock_guard lock(stateLock_);
        transport_.time = seconds;
    }
    syncModels();
}

void MediaPlayerAVF::setSelection(double inTime, double outTime) {
    if (deleted() || !std::isfinite(inTime) || !std::isfinite(outTime)) return;
    double lo, hi;
    {
        std::lock_guard lock(stateLock_);
        const double length = std::max(0.0, durationInSeconds_);
        // The two times may come in either order and beyond the movie: (8, 2) in a movie of length
        // 10 gives 2 to 8, and (-1, 12) gives 0 to 10.
        lo = std::clamp(std::min(inTime, outTime), 0.0, length);
        hi = std::clamp(std::max(inTime, outTime), 0.0, length);
        transport_.inTime = lo;
        transport_.outTime = hi;
    }
    {
        std::lock_guard lock(renderLock_);
        if (playerHolder_) {
            // The end is sent twice so that the pair also arrives at a holder that checks one
            // bound against the other. Going from 0-2 to 5-8, the start 5 would lie past the old
            // end unless 8 went first; going from 5-8 to 0-2, the end 2 fits only after the start
            // has moved to 0.
            playerHolder_->setEndTime(hi);
            playerHolder_->setStartTime(lo);
            playerHolder_->setEndTime(hi);
        }
    }
    syncModels();
}

bool MediaPlayerAVF::selection(double* inTime, double* outTime) const {
    // With no holder there is no selection, and the two outputs are left unwritten.
    if (!playerHolder()) return false;
    const Transport t = transport();
    *inTime = t.inTime;
    *outTime = t.outTime;
    return true;
}

// ---- time ----

double MediaPlayerAVF::duration() {
    std::lock_guard lock(stateLock_);
    return durationInSeconds_;
}
double MediaPlayerAVF::currentTime() { return deleted() ? 0 : transport().time; }
double MediaPlayerAVF::timeRemaining() {
    if (deleted()) return 0;
    const Transport t = transport();
    // Counted in movie time up to the out point, without regard to the rate, and 0 once the time
    // is past it.
    return std::max(0.0, t.outTime - t.time);
}
double MediaPlayerAVF::normalizedAdjustedCurrentTime() {
    if (deleted()) return 0;
    const Transport t = transport();
    const double span = t.outTime - t.inTime;
    // The position within the selected range: time 4 in a range of 2 to 10 gives 0.25. An empty
    // range gives 0, which avoids dividing by zero.
    return span > 0 ? std::clamp((t.time - t.inTime) / span, 0.0, 1.0) : 0;
}

void MediaPlayerAVF::resetToDefault() {
    if (deleted()) return;
    {
        std::lock_guard lock(stateLock_);
        // A default-constructed Transport supplies the defaults. Time, in and out points are not
        // copied from it, so a reset keeps the position and the range.
        const Transport fresh;
        transport_.rate = fresh.rate;
        transport_.paused = fresh.paused;
        transport_.reversed = fresh.reversed;
        transport_.loopMode = fresh.loopMode;
        transport_.volume = fresh.volume;
        transport_.muted = fresh.muted;
    }
    jumps_.reset();
    chapters_.clear();
    showChapterMarks();
    {
        // The routing pop-ups show the default without re-applying it.
        std::lock_guard lock(popUpsLock_);
        popUps_.outputIndex = popUps_.outputs.empty() ? -1 : 0;
        popUps_.channelIndex = popUps_.channels.empty() ? -1 : 0;
        popUps_.channelsEnabled = false;
    }
    // The slider models lose what they store besides the value (receivers, senders, presets).
    for (const Ref<SliderUIObject>& slider : {timeSlider_, rateSlider_, volumeSlider_, jumpTimeSlider_})
        slider->resetToDefaultAndOutput(false);
    for (const Ref<PopUpButtonUIObject>& popUp :
         {loopModePopUpButton_, jumpTimeUnitButton_, clockPickerButton_, audioOutputsPopUpButton_})
        popUp->resetToDefaultAndOutput(false);
    for (const Ref<ButtonUIObject>& button : {playPauseButton_, reverseButton_, jumpFwdButton_, jumpBackButton_})
        button->resetToDefaultAndOutput(false);
    if (layerMode()) muteButton_->resetToDefaultAndOutput(false);
    // The fields were set directly, without the setters that push them one by one, so the holder
    // gets the whole transport here.
    applyTransport(playerHolder());
    syncModels();
}

void MediaPlayerAVF::setLayerMode(bool flag) {
    if (deleted()) return;
    MediaPlayer::setLayerMode(flag);
    // Changing the mode throws away the settings made so far, so a caller that wants to keep them
    // has to restore them afterwards.
    resetToDefault();
}

// ---- attributes and snapshot ----

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerAVF::fileAttributes() {
    // The three helpers differ in the kind they pass: 2 for a plain value, 3 for a control with
    // its own snapshot, and 1 for a group holding one of both.
    auto value = [](const char* key, const char* path, const char* name) {
        return FileAttributeDescriptor::attributeWithKey(key, path, name, 2, {});
    };
    auto control = [](const char* key, const char* path, const char* name) {
        return FileAttributeDescriptor::attributeWithKey(key, path, name, 3, {});
    };
    auto group = [](const char* key, const char* path, const char* name, Ref<FileAttributeDescriptor> member,
                    Ref<FileAttributeDescriptor> memberControl, int64_t view) {
        return FileAttributeDescriptor::attributeWithKey(key, path, name, 1,
                                                         {std::move(member), std::move(memberControl)}, view);
    };
    std::vector<Ref<FileAttributeDescriptor>> list;
    // The preview is offered outside layer mode and with a movie loaded; eject and a failed load
    // set the duration to 0 and so hide it.
    if (!layerMode() && duration() > 0)
        list.push_back(FileAttributeDescriptor::attributeWithKey("movControls", "self", "Movie Preview", 1, {}, 0));
    for (Ref<FileAttributeDescriptor> d :
         {value("movRange", "self.selection", "Movie Range"),
          group("TimeGroup", "timeSlider", "Movie Start Time", value("start", "timeSlider.rangedValue", "Start"),
                control("timeControl", "timeSlider", "Time Slider"), 1),
          value("chapters", "chapters", "Chapter Markers"),
          group("RateGroup", "rateSlider", "Rate", value("rate", "rateSlider.rangedValue", "Rate"),
                control("rateControl", "rateSlider", "Rate Slider"), 1),
          group("PauseGroup", "playPauseButton", "Pause", value("pause", "playPauseButton.intValue", "Paused State"),
                control("pauseControl", "playPauseButton", "Pause Button"), 2),
          group("AudioGroup", "volumeSlider", "Volume", value("volume", "volumeSlider.rangedValue", "Volume Level"),
                control("volumeControl", "volumeSlider", "Volume Slider"), 1),
          group("MuteGroup", "muteButton", "Mute", value("mute", "muteButton.intValue", "Muted"),
                control("muteControl", "muteButton", "Mute Button"), 2),
          group("LoopModeGroup", "loopModePopUpButton", "Loop Mode",
                value("loop", "loopModePopUpButton.selectedItemIndex", "Loop Mode"),
                control("loopControl", "loopModePopUpButton", "Loop Mode Menu"), 3),
          group("QPGroup", "quantizedPlaybackButton", "Quantized Playback",
                value("qp", "quantizedPlaybackButton.intValue", "Quantized Playback"),
                control("qpControl", "quantizedPlaybackButton", "Quantized Playback button"), 2),
          group("QPClockGroup", "clockPickerButton", "Quantized Clock",
                value("qpClock", "clockPickerButton.selectedItemIndex", "Quantized Clock"),
                control("qpClockControl", "clockPickerButton", "Quantized Clock Pop-Up"), 3),
          FileAttributeDescriptor::attributeWithKey("durInBars", "durationInMeasures", "Duration In Measures", 2, {},
                                                    0)})
        list.push_back(std::move(d));
    return list;
}

Value MediaPlayerAVF::valueAtKeyPath(const std::string& keyPath) {
    const Transport t = transport();
    if (keyPath == "self.selection") {
        if (!playerHolder()) return Value();
        // The range is stored as start and length, not start and end: in 2 and out 5 become 1200
        // and 1800 over 600. setValueAtKeyPath adds the two up again.
        return Value::dictionary({{"start", timeDict(t.inTime)}, {"duration", timeDict(t.outTime - t.inTime)}});
    }
    if (keyPath == "timeSlider.rangedValue") return Value(t.time);
    if (keyPath == "rateSlider.rangedValue") return Value(t.rate);
    if (keyPath == "playPauseButton.intValue") return Value(int64_t(t.paused));
    if (keyPath == "volumeSlider.rangedValue") return Value(t.volume);
    if (keyPath == "muteButton.intValue") return Value(int64_t(t.muted));
    if (keyPath == "loopModePopUpButton.selectedItemIndex") return Value(t.loopMode);
    if (keyPath == "chapters") return chapters();
    if (keyPath == "quantizedPlaybackButton.intValue") return Value(int64_t(quantizer_ && quantizer_->enabled()));
    if (keyPath == "durationInMeasures") return quantizer_ ? Value(quantizer_->durationInMeasures()) : Value();
    if (keyPath == "clockPickerButton.selectedItemIndex") return Value(int64_t(clockPickerIndex()));
    return Value();
}

bool MediaPlayerAVF::setValueAtKeyPath(const Value& value, const std::string& keyPath) {
    if (keyPath == "self.selection") {
        if (!value.isDictionary()) return false;
        double length;
        {
            std::lock_guard lock(stateLock_);
            length = durationInSeconds_;
        }
        double start = 0, span = 0;
        const bool startCounts = secondsOf(value["start"], &start);
        const bool spanCounts = secondsOf(value["duration"], &span);
        // A missing or invalid start counts as 0, and a missing length means up to the end of the
        // movie. Start 2 with length 3 selects 2 to 5; start 2 alone selects from 2 to the end.
        setSelection(startCounts ? start : 0, spanCounts ? (startCounts ? start : 0) + span : length);
        return true;
    }
    if (keyPath == "chapters") {
        if (!value.isArray()) return false;
        setChapters(value);
        return true;
    }
    // The remaining paths all take numbers, so this one check keeps booleans, strings and
    // non-finite values from the setters below.
    if (!isNumber(value) || !std::isfinite(value.toDouble())) return false;
    const double v = value.toDouble();
    if (keyPath == "timeSlider.rangedValue")
        seekToTime(v);
    else if (keyPath == "rateSlider.rangedValue")
        setRate(v);
    else if (keyPath == "playPauseButton.intValue")
        setPaused(v != 0);
    else if (keyPath == "volumeSlider.rangedValue")
        setVolume(v);
    else if (keyPath == "muteButton.intValue")
        setMuted(v != 0);
    else if (keyPath == "loopModePopUpButton.selectedItemIndex")
        setLoopMode(int64_t(v));
    else if (keyPath == "quantizedPlaybackButton.intValue")
        setQuantizedPlayback(v != 0);
    else if (keyPath == "durationInMeasures")
        setDurationInMeasures(v);
    else if (keyPath == "clockPickerButton.selectedItemIndex")
        selectClockPickerIndex(long(v));
    return true;
}

Value MediaPlayerAVF::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    if (deleted()) return snap;
    // The snapshot is read from the control models and not from transport_, so they are brought up
    // to date first.
    refreshControlModels();
    // Most controls are stored only when they differ from their default.
    auto unlessDefault = [&snap](const char* key, auto& control) {
        if (!control.defaultState()) snap.set(key, control.createSnapshot());
    };
    // A pop-up that always shows an item is at its default on that item (or, without items, on
    // none) with nothing else stored.
    auto unlessAt = [&snap](const char* key, PopUpButtonUIObject& popUp, const std::string& title) {
        // Compares with what an untouched pop-up would store: just its first title, or an empty
        // dictionary if it has no items. Anything more makes the snapshot differ, and it is
        // stored.
        const Value fresh =
            title.empty() ? Value::dictionary() : Value::dictionary({{"selectedItemName", Value(title)}});
        if (Value item = popUp.createSnapshot(); item != fresh) snap.set(key, item);
    };
    auto firstTitle = [](const PopUpButtonUIObject& popUp) {
        // The shared lock keeps the menu from being rebuilt while its first title is read.
        std::shared_lock lock(popUp.menuLock());
        const Ref<KXMenuRep> menu = popUp.buttonMenuRep();
        const Ref<KXMenuItemRep> item = menu && menu->numberOfItems() > 0 ? menu->itemAtIndex(0) : nullptr;
        return item ? item->title().value_or("") : std::string();
    };
    unlessDefault("timeSlider", *timeSlider_);
    unlessDefault("jumpTimeSlider", *jumpTimeSlider_);
    unlessAt("jumpTimeUnitButton", *jumpTimeUnitButton_, jumpTimeUnitTitles()[kJumpSeconds]);
    unlessDefault("jumpFwdButton", *jumpFwdButton_);
    unlessDefault("jumpBackButton", *jumpBackButton_);
    unlessDefault("rateSlider", *rateSlider_);
    // A rate beyond the rate slider's range travels as the plain value too.
    if (std::abs(rate()) > kRateSliderRange) snap.set("rate", Value(rate()));
    unlessDefault("playPauseButton", *playPauseButton_);
    unlessDefault("reverseButton", *reverseButton_);
    unlessDefault("volumeSlider", *volumeSlider_);
    unlessDefault("muteButton", *muteButton_);
    unlessAt("audioOutputsPopUpButton", *audioOutputsPopUpButton_, firstTitle(*audioOutputsPopUpButton_));
    unlessAt("audioChannelsPopUpButton", *audioChannelsPopUpButton_, firstTitle(*audioChannelsPopUpButton_));
    // Loop mode and the clock picker are stored even at their defaults, unlike the controls around
    // them.
    snap.set("loopMode", loopModePopUpButton_->createSnapshot());
    unlessDefault("scratchSlider", *scratchSlider_);
    snap.set("clockPickerButton", clockPickerButton_->createSnapshot());
    for (const auto& [key, button] : {std::pair{"clockSyncButton", clockSyncButton_.get()},
                                      {"quantizedPlaybackButton", quantizedPlaybackButton_.get()},
                                      {"setInBtn", setInBtn_.get()},
                                      {"resetInBtn", resetInBtn_.get()},
                                      {"setOutBtn", setOutBtn_.get()},
                                      {"resetOutBtn", resetOutBtn_.get()}})
        unlessDefault(key, *button);
    const std::string clockName = quantizer_ ? quantizer_->desiredClockName() : std::string();
    if (!clockName.empty()) snap.set("desiredClockName", Value(clockName));
    return snap;
}

// Returns true only if the plain value was there with the right type and was applied. The button
// loop in loadSnapshot relies on this to decide between the plain value and the button's own
// snapshot.
bool MediaPlayerAVF::loadOlderTransportValue(const Value& snap, const char* key) {
    const Value& v = snap[key];
    const std::string k = key;
    if (k == "rate" && isNumber(v))
        setRate(v.toDouble());
    else if (k == "volume" && isNumber(v))
        setVolume(v.toDouble());
    else if (k == "pause" && v.isBool())
        setPaused(v.toBool());
    else if (k == "reverse" && v.isBool())
        setReversed(v.toBool());
    else if (k == "mute" && v.isBool())
        setMuted(v.toBool());
    else
        return false;
    return true;
}

bool MediaPlayerAVF::loadButtonSnapshot(ButtonUIObject& button, const Value& snap,
                                        void (*apply)(MediaPlayerAVF&, bool on)) {
    const bool stored = snap.isDictionary();
    if (stored)
        button.loadSnapshotAndOutput(snap, false);
    else
        button.resetToDefaultAndOutput(false);
    // The button was restored without output, so its value is passed on to the player here, also
    // when it went back to its default. Buttons that stand for no state pass a null apply.
    if (apply) apply(*this, button.boolValue());
    return stored;
}

void MediaPlayerAVF::loadRoutingSnapshot(const Ref<PopUpButtonUIObject>& popUp, const Value& snap) {
    // Refreshed first so that the pop-up lists the present outputs or channel pairs, and the
    // stored title can be found among them.
    refreshControlModels();
    // A title the pop-up does not list leaves the routing as it was.
    if (snap.isDictionary()) {
        popUp->loadSnapshotAndOutput(snap, true);
    } else {
        popUp->resetToDefaultAndOutput(false);
        // The reset is silent, and this selection then sends its action once, so the default route
        // is really applied and not merely shown.
        popUp->selectItemAtIndex(0, true);
    }
    refreshControlModels();
}

void MediaPlayerAVF::loadSnapshot(const Value& whole) {
    if (deleted() || !whole.isDictionary()) return;
    // Accepts the settings either nested under "qtSourceController" or at the top level.
    const Value& snap = whole["qtSourceController"].isDictionary() ? whole["qtSourceController"] : whole;
    // A missing time slider is left as it is, while the controls below fall back to their
    // defaults.
    if (snap["timeSlider"].isDictionary()) loadSliderSnapshot(timeSlider_, snap["timeSlider"]);
    if (snap["jumpTimeUnitButton"].isDictionary()) {
        // A title it does not list leaves the unit as it was.
        jumpTimeUnitButton_->loadSnapshotAndOutput(snap["jumpTimeUnitButton"], false);
        jumpTimeUnitButtonUsed(jumpTimeUnitButton_->selectedItemIndex());
    } else {
        jumpTimeUnitButton_->resetToDefaultAndOutput(false);
        jumpTimeUnitButtonUsed(kJumpSeconds);
    }
    syncModels();
    loadSliderSnapshot(jumpTimeSlider_, snap["jumpTimeSlider"]);
    loadButtonSnapshot(*jumpFwdButton_, snap["jumpFwdButton"], nullptr);
    loadButtonSnapshot(*jumpBackButton_, snap["jumpBackButton"], nullptr);
    // A control missing from the snapshot goes back to its default; a plain value (the older
    // layout, or a rate beyond the slider) wins over the control.
    loadSliderSnapshot(rateSlider_, snap["rateSlider"]);
    loadSliderSnapshot(volumeSlider_, snap["volumeSlider"]);
    loadOlderTransportValue(snap, "rate");
    loadOlderTransportValue(snap, "volume");
    using Apply = void (*)(MediaPlayerAVF&, bool);
    const std::tuple<const char*, const char*, const Ref<ButtonUIObject>&, Apply> buttons[] = {
        {"playPauseButton", "pause", playPauseButton_, [](MediaPlayerAVF& p, bool on) { p.setPaused(on); }},
        {"reverseButton", "reverse", reverseButton_, [](MediaPlayerAVF& p, bool on) { p.setReversed(on); }},
        {"muteButton", "mute", muteButton_, [](MediaPlayerAVF& p, bool on) { p.setMuted(on); }}};
    for (const auto& [key, older, button, apply] : buttons) {
        if (!loadOlderTransportValue(snap, older))
            loadButtonSnapshot(*button, snap[key], apply);
        else if (snap[key].isDictionary())
            button->loadSnapshotAndOutput(snap[key], false);  // its receivers; the value shows the plain one
    }
    // The channel pairs are those of the output just chosen.
    loadRoutingSnapshot(audioOutputsPopUpButton_, snap["audioOutputsPopUpButton"]);
    loadRoutingSnapshot(audioChannelsPopUpButton_, snap["audioChannelsPopUpButton"]);
    if (snap["loopMode"].isDictionary()) {
        // A title the pop-up does not list leaves the mode as it was.
        loopModePopUpButton_->loadSnapshotAndOutput(snap["loopMode"], false);
        // The index is -1 when nothing is selected; passing that on would make setLoopMode fall
        // back to plain looping.
        const int32_t index = loopModePopUpButton_->selectedItemIndex();
        if (index >= 0) setLoopMode(index);
        syncModels();
    } else if (snap["loopMode"].isInteger())
        setLoopMode(snap["loopMode"].toInt());
    if (snap["scratchSlider"].isDictionary())
        scratchSlider_->loadSnapshotAndOutput(snap["scratchSlider"], false);
    else
        scratchSlider_->resetToDefaultAndOutput(false);
    loadButtonSnapshot(*clockSyncButton_, snap["clockSyncButton"], nullptr);
    if (const Value& picker = snap["clockPickerButton"]; picker.isDictionary()) {
        refreshControlModels();
        clockPickerButton_->loadSnapshotAndOutput(picker, false);
        if (picker["selectedItemName"].isString()) selectClockPickerIndex(clockPickerButton_->selectedItemIndex());
    }
    // Read after the picker, so a stored clock name has the last word when both are present.
    // Quantized playback is switched on after that, with its clock already chosen.
    if (snap["desiredClockName"].isString()) setQuantizeClockName(snap["desiredClockName"].toString());
    loadButtonSnapshot(*quantizedPlaybackButton_, snap["quantizedPlaybackButton"],
                       [](MediaPlayerAVF& p, bool on) { p.setQuantizedPlayback(on); });
    for (const auto& [key, button] : {std::pair{"setInBtn", setInBtn_.get()},
                                      {"resetInBtn", resetInBtn_.get()},
                                      {"setOutBtn", setOutBtn_.get()},
                                      {"resetOutBtn", resetOutBtn_.get()}})
        loadButtonSnapshot(*button, snap[key], nullptr);
    refreshControlModels();
}

// ---- sound routing ----

Ref<AVFPlayerHolder> MediaPlayerAVF::soundHolder() const {
    // Uses audioLock_ and not renderLock_, so asking for the sound holder does not wait for a
    // render pass.
    std::lock_guard lock(audioLock_);
    return audioHolder_;
}

MovieAudioPopUps MediaPlayerAVF::audioPopUps() const {
    std::lock_guard lock(popUpsLock_);
    return popUps_;
}

std::string MediaPlayerAVF::lastSelectedAudioOutput() const {
    std::lock_guard lock(popUpsLock_);
    return lastSelectedAudioOutput_;
}

void MediaPlayerAVF::selectAudioOutputAtIndex(int index) {
    {
        std::lock_guard lock(popUpsLock_);
        // An index outside the list becomes -1, meaning nothing selected, and the routing is still
        // run with it.
        popUps_.outputIndex = index >= 0 && size_t(index) < popUps_.outputs.size() ? index : -1;
    }
    audioOutputMenuUsed(nullptr);
}

void MediaPlayerAVF::selectAudioChannelsAtIndex(int index) {
    {
        std::lock_guard lock(popUpsLock_);
        popUps_.channelIndex = index >= 0 && size_t(index) < popUps_.channels.size() ? index : -1;
    }
    audioChannelsMenuUsed(nullptr);
}

void MediaPlayerAVF::updateAudioOutputsMenu() {
    if (deleted()) return;
    // The default output comes first and a blank separator second, so the first device sits at
    // index 2.
    std::vector<MovieAudioPopUps::Item> items = {{kKXAudioDefaultOutputName, ""}, {"", ""}};
    for (const Ref<KXAudioOutputNode>& node : KXAudioOutputNode::outputNodesMatchingType(1))
        items.push_back({node->name(), node->UIDString()});
    std::string last;
    {
        std::lock_guard lock(popUpsLock_);
        last = lastSelectedAudioOutput_;
        // The item of the last particular output chosen, else the one selected before, else the default.
        const std::string keep = last.empty() ? popUps_.selectedTitle() : last;
        popUps_.outputs = std::move(items);
        // If the remembered device is gone, the index stays -1 and the name is kept, so the device
        // is selected again when it reappears. With no remembered name the start is the default,
        // 0. The check for an empty title in the loop keeps the separator from matching.
        popUps_.outputIndex = last.empty() ? 0 : -1;
        for (size_t i = 0; i < popUps_.outputs.size(); ++i)
            if (!keep.empty() && popUps_.outputs[i].title == keep) popUps_.outputIndex = int(i);
    }
    updateAudioChannelsMenu();
    if (!last.empty()) audioChannelsMenuUsed(nullptr);
}

void MediaPlayerAVF::updateAudioChannelsMenu() {
    if (deleted()) return;
    const MovieAudioPopUps ui = audioPopUps();
    Ref<KXAudioOutputNode> node =
        ui.selectedTitle().empty() ? nullptr : KXAudioOutputNode::findOutputNamed(ui.selectedTitle());
    if (!node) node = KXAudioOutputNode::defaultOutputNode();
    std::vector<std::string> pairs =
        channelPairTitles(node ? node->audioStreamBasicDescription().mChannelsPerFrame : 0);
    const Ref<AVFPlayerHolder> holder = soundHolder();
    // Two channels make a pair, so an offset of 2 is pair 1; -1 stands for no holder.
    const int holderPair = holder ? int(holder->audioChannelOffset() / 2) : -1;
    // Taken after the calls above are done: soundHolder() needs audioLock_ and audioPopUps() needs
    // this very lock.
    std::lock_guard lock(popUpsLock_);
    const std::string previous = popUps_.channelIndex >= 0 && size_t(popUps_.channelIndex) < popUps_.channels.size()
                                     ? popUps_.channels[size_t(popUps_.channelIndex)]
                                     : std::string();
    popUps_.channels = std::move(pairs);
    // The pair is chosen by title first, since the new output may list other pairs, then by the
    // holder's current offset, and finally as the first one. An output without channels leaves -1.
    popUps_.channelIndex = -1;
    for (size_t i = 0; i < popUps_.channels.size(); ++i)
        if (popUps_.channels[i] == previous) popUps_.channelIndex = int(i);
    if (popUps_.channelIndex < 0 && holderPair >= 0 && size_t(holderPair) < popUps_.channels.size())
        popUps_.channelIndex = holderPair;
    if (popUps_.channelIndex < 0 && !popUps_.channels.empty()) popUps_.channelIndex = 0;
    popUps_.channelsEnabled = popUps_.outputIndex >= 1;
}

// Called with audioLock_ held, so the audio callback cannot pull from the holder while its formats
// change. A null node detaches the connection, and a connection already on this node is left in
// place.
void MediaPlayerAVF::routeHolder(AVFPlayerHolder& holder, const Ref<KXAudioOutputNode>& node,
                                 const MovieAudioRoute& route) {
    if (!node) {
        audioConnection_->setEnabled(false);
        audioConnection_->setTarget(nullptr);
    } else if (audioConnection_->target() != std::static_pointer_cast<KXAudioConnectionTargetProtocol>(node)) {
        // Switched off before it moves to another output, so no data is requested in a
        // half-changed format; the end of the method turns it on again if the route wants it.
        audioConnection_->setEnabled(false);
        audioConnection_->setTarget(nullptr);
        node->addConnection(audioConnection_);
        audioConnection_->setInputAudioStreamBasicDescription(node->audioStreamBasicDescription());
        audioConnection_->setInputBufferSize(node->bufferSize());
    }
    if (node) {
        // Done even if the target has not changed, because the holder may be a new one that was
        // never given this format.
        holder.setOutputAudioBufferSize(node->bufferSize());
        holder.setAudioStreamBasicDescription(node->audioStreamBasicDescription());
    }
    applyMovieAudioRoute(holder, route);
    // The sound leaves the holder's own output only for a connection with a target.
    audioConnection_->setEnabled(route.connectionEnabled && audioConnection_->target() != nullptr);
}

void MediaPlayerAVF::audioOutputMenuUsed(Object*) {
    if (deleted()) return;
    const MovieAudioPopUps ui = audioPopUps();
    if (layerMode() && ui.outputIndex != 0) {
        std::lock_guard lock(popUpsLock_);
        // Only layer mode remembers a chosen output; updateAudioOutputsMenu looks for this name
        // when it rebuilds the list.
        lastSelectedAudioOutput_ = ui.selectedTitle();
    }
    const MovieAudioOutputChoice choice = chooseMovieAudioOutput(layerMode(), ui.outputIndex, ui.selectedUID(),
                                                                 ui.channelIndex, UserDefaults::standard());
    {
        std::lock_guard lock(audioLock_);
        if (Ref<AVFPlayerHolder> holder = audioHolder_) {
            if (Ref<KXAudioOutputNode> def = KXAudioOutputNode::defaultOutputNode())
                holder->setSystemSampleRate(def->audioStreamBasicDescription().mSampleRate);
            Ref<KXAudioOutputNode> node =
                choice.deviceUID.empty() ? nullptr : KXAudioOutputNode::findOutputNamed(choice.deviceUID);
            // A chosen device that is gone leaves the routing as it is.
            if (node || choice.deviceUID.empty())
                routeHolder(*holder, node, resolveMovieAudioRoute(choice, channelsOf(node.get())));
        }
    }
    // Called after audioLock_ is released, because it asks soundHolder(), which takes that lock.
    // The pairs depend on the output, so they are rebuilt before one of them is applied.
    updateAudioChannelsMenu();
    audioChannelsMenuUsed(nullptr);
}

void MediaPlayerAVF::audioChannelsMenuUsed(Object*) {
    if (deleted()) return;
    const MovieAudioPopUps ui = audioPopUps();
    const MovieAudioOutputChoice choice = chooseMovieAudioOutput(layerMode(), ui.outputIndex, ui.selectedUID(),
                                                                 ui.channelIndex, UserDefaults::standard());
    std::lock_guard lock(audioLock_);
    Ref<AVFPlayerHolder> holder = audioHolder_;
    if (!holder) return;
    const Ref<KXAudioConnectionTargetProtocol> target = audioConnection_->target();
    // The route is fitted to the channels of the output the connection has now, or 0 without one.
    // This method does not change the target; routeHolder does.
    const MovieAudioRoute route =
        resolveMovieAudioRoute(choice, target ? channelsOf(dynamic_cast<KXAudioOutputNode*>(target.get())) : 0);
    applyMovieAudioRoute(*holder, route);
    audioConnection_->setEnabled(route.connectionEnabled && target != nullptr);
}

void MediaPlayerAVF::audioConnectionWillBeDisconnected(KXAudioConnection* connection) {
    if (deleted() || connection != audioConnection_.get()) return;
    connection->setEnabled(false);
    // Back to the holder's own output while the menus follow the device list.
    {
        std::lock_guard lock(audioLock_);
        if (audioHolder_) audioHolder_->setUseDefaultAudioDevice(true);
    }
    // The menus are rebuilt on the main thread, with a weak reference in case the player is gone
    // by the time the block runs.
    dispatch::asyncMainOrNow([weak = WeakRef<MediaPlayerAVF>(selfRef<MediaPlayerAVF>())] {
        if (auto p = weak.lock()) p->updateAudioOutputsMenu();
    });
}

void MediaPlayerAVF::audioConnectionIsReadyForMoreData(KXAudioConnection* connection, KXAudioBufferList* buffer) {
    // The audio callback must not block, so it tries the lock once and otherwise leaves the buffer
    // untouched. Holding the lock through the write keeps the holder from being swapped halfway.
    std::unique_lock lock(audioLock_, std::try_to_lock);
    // A routing change or a load holds the lock: this cycle gets nothing.
    if (!lock.owns_lock() || connection != audioConnection_.get() || !audioHolder_) return;
    audioHolder_->writeOutputToAudioBuffer(buffer);
}
