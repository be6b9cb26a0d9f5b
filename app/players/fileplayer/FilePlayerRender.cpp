// FilePlayer: the render pass, the settings (size, rate, clean aperture), the time queries, the
// per-file attributes and the snapshot. Loading and source selection are in FilePlayer.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"

namespace {

// Rounds before clamping, so 0.4 becomes 0 and then 1, and 1919.6 becomes 1920. A NaN would pass
// through std::clamp unchanged, so the caller has to reject non-finite sides first.
gfx::Size clampToTexture(gfx::Size size) {
    const double maxSide = double(MediaPlayer::maxTextureSide());
    auto side = [&](double v) { return std::clamp(std::round(v), 1.0, maxSide); };
    return {side(size.width), side(size.height)};
}

}  // namespace

// ---- render pass ----

Ref<KXFrame> FilePlayer::frameWithLastTexture(const Ref<KXFrame>& into) {
    std::lock_guard lock(lastRenderedTexLock_);
    // With no texture kept, the argument goes back as it came, so a null stays null and the caller
    // must be ready for that.
    if (!lastRenderedTex_) return into;
    // Only the texture: effects that render size their own framebuffer and depth to it.
    Ref<KXFrame> frame = into ? into : KXFrame::make();
    frame->setImg(lastRenderedTex_);
    return frame;
}

// Hands on a size that setPlayerSize could not deliver because renderLock_ was busy; the render
// pass calls it with that lock held. Flag and size are taken together under settingsLock_, which
// is released before the source is called, so a size set meanwhile raises the flag again or waits
// for its own delivery.
void FilePlayer::applyPendingSourceSize() {
    gfx::Size size;
    {
        std::lock_guard lock(settingsLock_);
        if (!sourceSizePending_) return;
        sourceSizePending_ = false;
        size = playerSize_;
    }
    if (Ref<MediaPlayer> source = currentSource()) source->setPlayerSize(size);
}

// Returns a new picture, a frame carrying the last texture, or null. It never waits for
// renderLock_: when a load is under way or the lock is taken, it goes straight to the last
// texture.
Ref<KXFrame> FilePlayer::allocAndRenderFrame() {
    if (deleted_) return nullptr;
    Ref<KXFrame> frame;
    bool isNew = false;
    std::unique_lock lock(renderLock_, std::try_to_lock);
    if (!loading_ && lock.owns_lock()) {
        applyPendingSourceSize();
        const SourceKindTraits* kind = currentKindTraits();
        bool skip = false;
        // The throttler is told of the frame before the source renders, so the time spent
        // rendering counts towards the interval. A skipped pass leaves the frame null and falls
        // through to the last texture below.
        if (kind && kind->throttled) {
            if (!throttler_->isItTimeForAnotherFrame())
                skip = true;
            else
                throttler_->lastFrameOccurredNow();
        }
        // Cleared before the source runs, so the test after it sees a request made by the source
        // on this thread during its render; the recursive lock lets that call in and keeps other
        // threads out. An earlier request has already dropped the last texture, so clearing its
        // flag here does not bring the old picture back.
        quicktimeWantsBlackFrame_ = false;
        if (!skip)
            if (Ref<MediaPlayer> source = currentSource()) frame = source->allocAndRenderFrame();
        // A frame without an image does not count as new: it neither replaces the kept texture nor
        // triggers the first-frame call.
        if (frame && frame->img()) {
            std::lock_guard texLock(lastRenderedTexLock_);
            lastRenderedTex_ = frame->img();
            isNew = true;
        } else if (!ejectButtonUsed_ && !quicktimeWantsBlackFrame_) {
            frame = frameWithLastTexture(frame);
        }
        // Released before the delegate is called below, so a delegate that starts a load or waits
        // on another thread does not do so under this pass's hold.
        lock.unlock();
    } else {
        if (lock.owns_lock()) lock.unlock();
        // Until the new file has shown its first frame this branch returns null instead of the
        // texture kept from before.
        if (renderedNewFileFirstFrame_) frame = frameWithLastTexture(nullptr);
    }
    if (isNew && !renderedNewFileFirstFrame_) {
        // Set before the call, so the delegate is told once and not again until the flag is
        // cleared for another file.
        renderedNewFileFirstFrame_ = true;
        if (Ref<FilePlayerDelegate> d = delegate()) d->filePlayerRenderingFirstFrameOfNewFile();
    }
    return frame;
}

void FilePlayer::renderUpkeep() {
    if (deleted_ || loading_) return;
    // A load, eject or switch on another thread holds the lock: this pass goes without upkeep.
    std::unique_lock lock(renderLock_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (Ref<MediaPlayer> source = currentSource()) source->renderUpkeep();
}

// Unlike the render pass this waits for renderLock_, so a pass running on another thread finishes
// first and cannot put its texture back after the clear. renderLock_ is taken before
// lastRenderedTexLock_, the same order as in allocAndRenderFrame; keep it.
void FilePlayer::setQuicktimeWantsBlackFrame() {
    std::lock_guard lock(renderLock_);
    quicktimeWantsBlackFrame_ = true;
    std::lock_guard texLock(lastRenderedTexLock_);
    lastRenderedTex_ = nullptr;
}

// ---- settings ----

gfx::Size FilePlayer::playerSize() const {
    std::lock_guard lock(settingsLock_);
    return playerSize_;
}

// The clamped size is stored first and then delivered or left pending, so playerSize() is right at
// once even while a load holds the renderer. A request of 0 by 480.4 is stored as 1 by 480, and
// repeating it is no change for the delegate, though the source still gets the size again.
void FilePlayer::setPlayerSize(gfx::Size requested) {
    if (deleted_) return;
    if (!std::isfinite(requested.width) || !std::isfinite(requested.height)) return;
    const gfx::Size size = clampToTexture(requested);
    bool changed;
    {
        std::lock_guard lock(settingsLock_);
        changed = !(size == playerSize_);
        playerSize_ = size;
    }
    // Sources get the size only while nothing renders or loads through them; otherwise the next
    // render pass hands it on.
    std::unique_lock lock(renderLock_, std::try_to_lock);
    if (lock.owns_lock()) {
        {
            std::lock_guard guard(settingsLock_);
            // This call delivers the size itself, so an older pending delivery is dropped.
            sourceSizePending_ = false;
        }
        if (Ref<MediaPlayer> source = currentSource()) source->setPlayerSize(size);
        lock.unlock();
    } else {
        std::lock_guard guard(settingsLock_);
        sourceSizePending_ = true;
    }
    // The delegate is called after this function has let go of both locks, so it may read the
    // settings back.
    if (changed)
        if (Ref<FilePlayerDelegate> d = delegate()) d->filePlayerSizeChanged(*this);
}

// Writes the form that setPlayerSizeString reads, for example "{1920, 1080}".
std::string FilePlayer::playerSizeString() const {
    const gfx::Size size = playerSize();
    char text[64];
    std::snprintf(text, sizeof text, "{%g, %g}", size.width, size.height);
    return text;
}

void FilePlayer::setPlayerSizeString(const std::string& string) {
    double w = 0, h = 0;
    char close = 0;
    // Blanks in the pattern match any amount of white space, even none, so "{640,480}" and "{ 640
    // , 480 }" both parse. Asking for three conversions makes the closing brace compulsory: "{640,
    // 480" yields two and is ignored. Non-finite numbers are left to setPlayerSize to refuse.
    if (std::sscanf(string.c_str(), " { %lf , %lf %c", &w, &h, &close) == 3 && close == '}') setPlayerSize({w, h});
}

// The rate to show: 0 while a receiver source plays, else the source's own rate if it has one,
// else the throttler's. renderFPS skips the source and gives the throttler's rate, so the two can
// differ.
double FilePlayer::playerFPS() const {
    if (deleted_ || !throttler_) return 1;
    Ref<MediaPlayer> source = currentSource();
    if (currentMediaSourceType() == SourceType::Receiver && source) return 0;
    if (const std::optional<double> own = source ? source->ownFPS() : std::nullopt) return *own;
    return throttler_->fps();
}

double FilePlayer::renderFPS() const { return deleted_ || !throttler_ ? 1 : throttler_->fps(); }

void FilePlayer::setPlayerFPS(double fps) {
    if (deleted_ || !throttler_ || !std::isfinite(fps) || fps < 0) return;
    // Capped before the comparison, so asking for 5000 when the rate is already 1000 changes
    // nothing and the delegate is not called. A rate of 0 is accepted.
    fps = std::min(fps, kMaxPlayerFPS);
    if (fps == throttler_->fps()) return;
    throttler_->setFPS(fps);
    // Rate changes reach the delegate through the same call as size changes.
    if (Ref<FilePlayerDelegate> d = delegate()) d->filePlayerSizeChanged(*this);
}

gfx::Rect FilePlayer::cleanApertureSettings() const {
    std::lock_guard lock(settingsLock_);
    return cleanApertureSettings_;
}

void FilePlayer::setCleanApertureSettings(gfx::Rect rect) {
    bool changed;
    {
        std::lock_guard lock(settingsLock_);
        changed = !(rect.origin.x == cleanApertureSettings_.origin.x &&
                    rect.origin.y == cleanApertureSettings_.origin.y && rect.size == cleanApertureSettings_.size);
        cleanApertureSettings_ = rect;
    }
    // Called outside settingsLock_, which is not recursive, so the delegate can read the new
    // rectangle through cleanApertureSettings().
    if (changed)
        if (Ref<FilePlayerDelegate> d = delegate()) d->filePlayerApertureSettingsChanged(*this);
}

// ---- time ----

double FilePlayer::duration() const {
    // The local reference keeps the source alive through the call even if another thread switches
    // sources. With no source the answer is -1, so it can be told from a real length of 0; the
    // other time queries give 0.
    Ref<MediaPlayer> source = currentSource();
    return deleted_ || !source ? -1 : source->duration();
}
double FilePlayer::currentTime() const {
    Ref<MediaPlayer> source = currentSource();
    return deleted_ || !source ? 0 : source->currentTime();
}
double FilePlayer::timeRemaining() const {
    Ref<MediaPlayer> source = currentSource();
    return deleted_ || !source ? 0 : source->timeRemaining();
}
double FilePlayer::normalizedAdjustedCurrentTime() const {
    Ref<MediaPlayer> source = currentSource();
    return deleted_ || !source ? 0 : source->normalizedAdjustedCurrentTime();
}

void FilePlayer::setUIItemDescription(const std::string& description) {
    if (deleted_) return;
    if (sourcesPopUp_) sourcesPopUp_->setUIItemDescription(description + " -> 'Use Source'");
    if (ejectButton_) ejectButton_->setUIItemDescription(description);
    {
        std::lock_guard lock(sourcesLock_);
        // Stored before the made sources are listed, so a source created in between is not left
        // with the old description.
        sourcesDescription_ = description;
    }
    for (const Ref<MediaPlayer>& source : madeSources()) source->setUIItemDescription(description);
}

// Resets the sources of these three kinds; the player's own size, rate and aperture are not
// touched here.
void FilePlayer::resetToDefault() {
    if (deleted_) return;
    // A source not made yet is at its defaults.
    for (const Ref<MediaPlayer>& player : madeSources({SourceType::Movie, SourceType::Web, SourceType::Flash}))
        player->resetToDefault();
}

// ---- attributes ----

std::vector<Ref<FileAttributeDescriptor>> FilePlayer::fileAttributes() {
    std::vector<Ref<FileAttributeDescriptor>> list;
    Ref<MediaPlayer> source = currentSource();
    if (deleted_ || !source) return list;
    const SourceKindTraits* kind = currentKindTraits();
    std::vector<Ref<FileAttributeDescriptor>> own = source->fileAttributes();
    // The source's own attributes are nested under a single entry, which is left out when the
    // source lists none.
    if (!own.empty())
        list.push_back(
            FileAttributeDescriptor::attributeWithKey("mediaPlayerKey", "currentSource", "Playback Controls", 0, own));
    if (kind && kind->listsPlayerSize)
        list.push_back(
            FileAttributeDescriptor::attributeWithKey("playerSize", "playerSizeString", "Render Size", 2, {}, 4));
    if (kind && kind->listsPlayerFPS)
        list.push_back(FileAttributeDescriptor::attributeWithKey("fps", "playerFPS", "Render FPS", 2, {}, 7));
    return list;
}

// Get and set go by the same rules as the list without building it: the source answers first
// (a source that lists nothing answers nothing), then the player's own settings.
Value FilePlayer::valueForAttributeKey(const std::string& key) {
    Ref<MediaPlayer> source = currentSource();
    if (deleted_ || !source) return Value();
    Value answer = source->valueForAttributeKey(key);
    if (!answer.isNull()) return answer;
    const SourceKindTraits* kind = currentKindTraits();
    // The player's own keys answer just for kinds that list them, so "fps" gives a null value
    // elsewhere.
    if (key == "playerSize" && kind && kind->listsPlayerSize) return Value(playerSizeString());
    if (key == "fps" && kind && kind->listsPlayerFPS) return Value(playerFPS());
    return Value();
}

void FilePlayer::setValueForAttributeKey(const Value& value, const std::string& key) {
    Ref<MediaPlayer> source = currentSource();
    if (deleted_ || !source) return;
    // Values that arrive while a layer's source still loads would land in the old item.
    if (!(source->isLoading() && layerMode())) source->setValueForAttributeKey(value, key);
    const SourceKindTraits* kind = currentKindTraits();
    if (key == "playerSize" && kind && kind->listsPlayerSize) {
        if (value.isString())
            setPlayerSizeString(value.asString());
        else
            MediaPlayer::logWrongAttributeType(key);
    } else if (key == "fps" && kind && kind->listsPlayerFPS) {
        // Booleans are refused by name, so true is never taken as a rate of 1.
        if (value.isNumber() && !value.isBool())
            setPlayerFPS(value.toDouble());
        else
            MediaPlayer::logWrongAttributeType(key);
    }
}

void FilePlayer::loadAttributesFromDictionary(const Value& dict) { MediaPlayer::loadAttributes(*this, dict); }

// ---- snapshot ----

Value FilePlayer::createSnapshot() {
    if (deleted_) return Value();
    Value snap = Value::dictionary();
    if (Value s = storedSourceState(SourceType::Movie); s.isDictionary()) snap.set("srcAVF", std::move(s));
    if (Value s = storedSourceState(SourceType::Web); s.isDictionary()) snap.set("srcWeb", std::move(s));
    const SourceType type = currentMediaSourceType();
    if (Ref<MediaPlayer> source = currentSource(); source && type != SourceType::Movie && type != SourceType::Web) {
        Value s = source->createSnapshot();
        if (s.isDictionary()) snap.set("currentSource", std::move(s));
    }
    // The movie's place and pause, so a reopened show goes on from the frame it was saved at.
    if (Ref<MediaPlayer> source = currentSource(); source && type == SourceType::Movie) {
        Value state = Value::dictionary();
        for (const char* key : {"start", "pause"})
            if (Value v = source->valueForAttributeKey(key); !v.isNull()) state.set(key, std::move(v));
        if (!state.empty()) snap.set("playState", std::move(state));
    }
    if (Ref<KXFile> item = currentFile()) {
        const std::string path = item->filePath();
        // An item without a path adds none of these keys, so a restore finds no "path" and ends
        // ejected.
        if (!path.empty()) {
            snap.set("path", Value(path));
            snap.set("type", Value(int64_t(item->type())));
            Value paths = Value::array();
            // These are the fallback loadSnapshot tries when the item is not at its original path.
            for (const std::string& p : item->localizedPaths()) paths.push_back(Value(p));
            snap.set("lPaths", std::move(paths));
            if (item->type() == kxfiletype::Text) {
                Value text = valueForAttributeKey("TXTString");
                if (!text.isNull()) snap.set("TXTString", std::move(text));
            }
        }
    }
    if (sourcesPopUp_) {
        Value s = sourcesPopUp_->createSnapshot();
        if (s.isDictionary()) snap.set("sourcesPopUpButton", std::move(s));
    }
    // Left out at its default state; loadSnapshot answers the missing key by resetting the button.
    if (ejectButton_ && !ejectButton_->defaultState()) {
        Value s = ejectButton_->createSnapshot();
        if (s.isDictionary()) snap.set("ejectButton", std::move(s));
    }
    return snap;
}

// Ejects, clears the waiting request, restores the controls and the stored source states, then
// finds the item and loads it. The order matters: the item's state must be recorded before its
// load starts, and the text can go in only once the right source is current.
void FilePlayer::loadSnapshot(const Value& snap) {
    if (deleted_) return;
    // A stored pop-up needs its items for their receivers: filled before the render lock is
    // taken, since building the menu asks the library.
    Ref<PopUpButtonUIObject> popUp =
        snap.isDictionary() && snap["sourcesPopUpButton"].isDictionary() ? sourcesPopUpButton() : nullptr;
    // One recursive hold for the whole restore: no loader can slip its item in between.
    std::lock_guard lock(renderLock_);
    eject();
    Ref<KXFile> pending;
    {
        std::lock_guard guard(pendingLock_);
        // Takes away a request that no loader has picked up yet, so it cannot replace the restored
        // item later. The delegate link is undone after pendingLock_ is released, keeping the call
        // into the item outside that lock.
        pending = std::move(pendingFile_);
        pendingFile_ = nullptr;
    }
    if (pending) pending->removeDelegate(selfRef<FilePlayer>(), true);
    if (!snap.isDictionary()) {
        ejectButtonUsed();
        return;
    }
    if (popUp) popUp->loadSnapshotAndOutput(snap["sourcesPopUpButton"], false);
    // Restored quietly: the restore has ejected already.
    if (ejectButton_) {
        if (snap["ejectButton"].isDictionary())
            ejectButton_->loadSnapshotAndOutput(snap["ejectButton"], false);
        else
            ejectButton_->resetToDefaultAndOutput(false);
    }
    // Reads "srcQT" when "srcAVF" is not a dictionary; createSnapshot writes just the latter.
    loadStoredSourceState(SourceType::Movie, snap["srcAVF"].isDictionary() ? snap["srcAVF"] : snap["srcQT"]);
    loadStoredSourceState(SourceType::Web, snap["srcWeb"]);
    const Value& pathValue = snap["path"];
    if (!pathValue.isString()) {
        ejectButtonUsed();
        return;
    }
    // Without a stored type the lookup goes by path alone.
    const int64_t type = snap["type"].isInteger() ? snap["type"].toInt() : kxfiletype::Base;
    auto lookUp = [type](const std::string& path) {
        return type != kxfiletype::Base ? KXFileManager::fileAtPathOfType(path, type) : KXFileManager::fileAtPath(path);
    };
    Ref<KXFile> item = lookUp(pathValue.asString());
    const Value& lPaths = snap["lPaths"];
    // The alternatives are tried when the lookup gave nothing or an item marked missing. The first
    // file found supplies the path, and the item is looked up again with the stored type; if that
    // fails, the item is null and the restore ends ejected.
    if (lPaths.isArray() && (!item || item->status() == kxfilestatus::Missing)) {
        std::vector<std::string> paths;
        for (const Value& p : lPaths.asArray())
            if (p.isString()) paths.push_back(p.asString());
        std::vector<Ref<KXFile>> found = KXFileManager::filesAtPaths(paths);
        if (!found.empty() && found.front()) {
            const std::string local = found.front()->filePath();
            KXLog(
                "err: File could not be found at original path on file player loadSnapshot; Using localized file at "
                "path: %s",
                local.c_str());
            item = lookUp(local);
        }
    }
    if (item) {
        // The restored item is the one last asked for: its reload, once the library has it, plays.
        {
            // All three change under one hold of pendingLock_, so a loader never sees the new item
            // with an older item's state. Recording comes before reallyLoadFile because the load
            // takes the state from here.
            std::lock_guard guard(pendingLock_);
            lastAsked_ = item;
            restoredItem_ = item;
            restoredSources_ = Value::dictionary();
            for (const char* key : {"srcAVF", "srcQT", "srcWeb", "playState", "currentSource"})
                if (snap[key].isDictionary()) restoredSources_.set(key, snap[key]);
        }
        // The source's own state (a composition's inputs) loads with the item: at once, or when an
        // item that waits for the library (a media-bin clip) is loaded.
        reallyLoadFile(item);
    } else {
        // With no item to load, the stored state goes to the current source, if there still is
        // one.
        ejectButtonUsed();
        if (Ref<MediaPlayer> source = currentSource(); source && snap["currentSource"].isDictionary())
            source->loadSnapshot(snap["currentSource"]);
    }
    // The text goes to whichever source plays it now.
    if (snap["TXTString"].isString())
        if (Ref<MediaPlayer> source = currentSource()) source->setValueForAttributeKey(snap["TXTString"], "TXTString");
}
