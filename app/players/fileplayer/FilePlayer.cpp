#include "app/players/fileplayer/FilePlayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/basics/WeakRefList.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {

// Never destroyed: a player may go on another thread while the process exits.
std::mutex& liveLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::vector<WeakRef<FilePlayer>>& livePlayers() {
    static auto* players = new std::vector<WeakRef<FilePlayer>>;
    return *players;
}

// A clip plays its media item; anything else plays itself.
Ref<KXFile> resolveClip(const Ref<KXFile>& item) {
    if (!item || item->type() != kxfiletype::Clip) return item;
    auto clip = std::dynamic_pointer_cast<KXFileClip>(item);
    return clip ? clip->mediaFile() : nullptr;
}

}  // namespace

Ref<FilePlayer> FilePlayer::make() {
    observeButtonRedraws();
    Ref<FilePlayer> player = makeObject<FilePlayer>();
    player->finishInit();
    return player;
}

FilePlayer::FilePlayer() : playerSize_(RenderContext::canvasSize()), throttler_(FPSThrottler::make()) {
    throttler_->setFPS(0);
    throttler_->start();
}

void FilePlayer::finishInit() {
    Ref<FilePlayer> self = selfRef<FilePlayer>();
    for (const sourcekinds::Entry& kind : sourcekinds::all()) sources_.push_back({kind, nullptr});
    defaultSourceFiles_ = KXFileManager::limitedBuiltInSourceFiles();
    for (const Ref<KXFile>& dir : defaultSourceFiles_) dir->addDelegate(self, false);
    // Empty until read: the menu is built then.
    sourcesPopUp_ = PopUpButtonUIObject::make();
    bindModelAction(sourcesPopUp_, self,
                    [](FilePlayer& player, PopUpButtonUIObject& popUp) { player.sourcesPopUpUsed(popUp); });
    setLayerMode(false);
    ejectButton_ = ButtonUIObject::make();
    bindModelAction(ejectButton_, self, [](FilePlayer& player, ButtonUIObject&) { player.ejectButtonUsed(); });
    showEjectEnabled();
    WeakRef<FilePlayer> weak = self;
    reloadImagesObserver_ = NotificationCenter::defaultCenter().addObserver(
        kReloadFPButtonImagesNotification, nullptr, [weak](const Notification&) {
            if (Ref<FilePlayer> p = weak.lock()) p->reloadFPButtonImagesNotification();
        });
    reloadFPButtonImagesNotification();
    std::lock_guard lock(liveLock());
    livePlayers().push_back(self);
}

void FilePlayer::installLayerPlayerMaker() {
    LayerSrcController::filePlayerMaker.install([](const Ref<LayerSrcController>& controller) {
        Ref<FilePlayer> player = FilePlayer::make();
        player->setDelegate(controller);
        player->setLayerMode(true);
        return Ref<LayerFrameSource>(player);
    });
}

std::vector<Ref<FilePlayer>> FilePlayer::liveFilePlayers() {
    std::vector<Ref<FilePlayer>> live;
    std::lock_guard lock(liveLock());
    for (const WeakRef<FilePlayer>& weak : livePlayers())
        if (Ref<FilePlayer> player = weak.lock()) live.push_back(player);
    return live;
}

FilePlayer::~FilePlayer() { joinLoader(); }

void FilePlayer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    deleted_ = true;
    if (loading_) KXLog("\t\terr: file player was loading on delete");
    // The loader bails at its next check; a source load under way ends first.
    joinLoader();
    Ref<Object> self;
    try {
        self = selfRef<FilePlayer>();
    } catch (const std::bad_weak_ptr&) {
        // The last reference is going: the items hold their delegates weakly and drop us.
    }
    if (Ref<KXFile> current = currentFile(); current && self) current->removeDelegate(self, true);
    // Every player is a delegate of the same source folders: at the quit the entries expire with
    // the players, where leaving one by one would walk each folder's list once for every layer.
    if (self && !basics::FinalTeardown::underway())
        for (const Ref<KXFile>& dir : defaultSourceFiles_) dir->removeDelegate(self, false);
    KXFileManager::defaultManager()->purgeFiles(defaultSourceFiles_);
    {
        std::lock_guard lock(menuLock_);
        sourcesMenuObserver_ = nullptr;  // it may hold the view that holds this player
    }
    if (uiView_) {
        // The view goes with the player, from its superview on the main thread.
        dispatch::asyncMainOrNow([view = std::exchange(uiView_, nullptr)] {
            view->removeFromSuperview();
            view->prepareToBeDeleted();
        });
    }
    if (sourcesPopUp_) sourcesPopUp_->prepareToBeDeleted();
    reloadImagesObserver_.reset();
    if (ejectButton_) ejectButton_->prepareToBeDeleted();
    for (const Ref<MediaPlayer>& source : madeSources()) source->prepareToBeDeleted();
    {
        std::lock_guard lock(liveLock());
        weakrefs::erase(livePlayers(), this);
    }
    Ref<KXFile> pending;
    {
        std::lock_guard lock(pendingLock_);
        pending = std::move(pendingFile_);
        pendingFile_ = nullptr;
    }
    if (pending && self) pending->removeDelegate(self, true);
    Object::prepareToBeDeleted();
}

// ---- queries ----

Ref<KXFile> FilePlayer::currentFile() const {
    std::lock_guard lock(currentLock_);
    return currentFile_;
}

Ref<MediaPlayer> FilePlayer::currentSource() const {
    std::lock_guard lock(currentLock_);
    return currentSource_;
}

std::string FilePlayer::currentFileName() const {
    Ref<KXFile> file = currentFile();
    return file ? file->fileName() : std::string();
}

namespace {
// The current source while it is a movie (nullptr otherwise).
Ref<MediaPlayer> playingMovie(const FilePlayer& player) {
    if (player.objectDeleted() || player.currentMediaSourceType() != SourceType::Movie) return nullptr;
    return player.currentSource();
}
}  // namespace

Value FilePlayer::synopsisMetadataKeys() {
    std::lock_guard lock(renderLock_);
    Ref<MediaPlayer> movie = playingMovie(*this);
    return movie ? movie->synopsisMetadataKeys() : Value();
}

Value FilePlayer::allocSynopsisDataDict() {
    std::lock_guard lock(renderLock_);
    Ref<MediaPlayer> movie = playingMovie(*this);
    return movie ? movie->allocSynopsisDataDict() : Value();
}

Value FilePlayer::allocLastSynopsisDataDict() {
    std::lock_guard lock(renderLock_);
    Ref<MediaPlayer> movie = playingMovie(*this);
    return movie ? movie->allocLastSynopsisDataDict() : Value();
}

SourceType FilePlayer::sourceType() const {
    Ref<MediaPlayer> source = currentSource();
    return source ? source->sourceType() : SourceType::None;
}

namespace {
// The composition players put a style's own elements on a layer's panel.
const std::vector<SourceType> kLayerModeKinds{SourceType::Movie, SourceType::Text, SourceType::VuoGenerator};

bool takesLayerMode(SourceType type) {
    return std::find(kLayerModeKinds.begin(), kLayerModeKinds.end(), type) != kLayerModeKinds.end();
}
}  // namespace

Ref<MediaPlayer> FilePlayer::makeSource(const Source& slot) const {
    Ref<MediaPlayer> player = sourcekinds::make(slot.kind);
    if (!player) return nullptr;
    Ref<FilePlayer> self = const_cast<FilePlayer*>(this)->selfRef<FilePlayer>();
    player->filePlayer_ = self;
    player->resetFilePlayer_ = [weak = WeakRef<FilePlayer>(self)] {
        if (Ref<FilePlayer> fp = weak.lock()) {
            fp->setCleanApertureSettings(gfx::Rect(0, 0, 1, 1));
            fp->setRenderedNewFileFirstFrame(false);
        }
    };
    return player;
}

// The source of that kind, made on first use (none once the player is deleted). It is made and
// given the player's layer mode and description outside the lock, which guards only the slots;
// a mode or description changed meanwhile is given again before the source is kept.
Ref<MediaPlayer> FilePlayer::sourcePlayer(SourceType type) const {
    const Source* found = slotOf(type);
    if (!found) return nullptr;
    const Source& slot = *found;
    bool mode = false;
    std::string description;
    {
        std::lock_guard lock(sourcesLock_);
        if (slot.player || deleted_) return slot.player;
        description = sourcesDescription_;
    }
    const Ref<MediaPlayer> made = makeSource(slot);
    if (!made) return nullptr;
    for (;;) {
        mode = layerMode_;
        if (takesLayerMode(type)) made->setLayerMode(mode);
        if (!description.empty()) made->setUIItemDescription(description);
        std::lock_guard lock(sourcesLock_);
        if (slot.player || deleted_) break;
        if (mode == layerMode_ && description == sourcesDescription_) {
            slot.player = made;
            return made;
        }
        description = sourcesDescription_;
    }
    // Another thread made it first, or the player is being deleted.
    made->prepareToBeDeleted();
    std::lock_guard lock(sourcesLock_);
    return slot.player;
}

namespace {
// What a fresh source of a kind stores, in and out of layer mode: taken once from a source of its
// own, so that a player whose source is not made yet stores what it would.
Value freshSourceState(const sourcekinds::Entry& kind, bool layerMode) {
    // Never destroyed: loading threads restore players while the process exits.
    static std::mutex& lock = *new std::mutex;
    static auto& taken = *new std::map<std::pair<int, bool>, Value>;
    std::lock_guard guard(lock);
    const auto key = std::make_pair(int(kind.traits->type), layerMode);
    if (auto found = taken.find(key); found != taken.end()) return found->second;
    Value state;
    if (Ref<MediaPlayer> source = sourcekinds::make(kind)) {
        if (takesLayerMode(kind.traits->type)) source->setLayerMode(layerMode);
        state = source->createSnapshot();
        source->prepareToBeDeleted();
    }
    return taken[key] = state;
}
}  // namespace

const FilePlayer::Source* FilePlayer::slotOf(SourceType type) const {
    const auto found = std::find_if(sources_.begin(), sources_.end(),
                                    [type](const Source& source) { return source.kind.traits->type == type; });
    return found == sources_.end() ? nullptr : &*found;
}

Value FilePlayer::storedSourceState(SourceType type) const {
    const Source* slot = slotOf(type);
    if (!slot || deleted_) return Value();
    if (!hasSource(type)) return freshSourceState(slot->kind, layerMode_);
    const Ref<MediaPlayer> source = sourcePlayer(type);
    return source ? source->createSnapshot() : Value();
}

void FilePlayer::loadStoredSourceState(SourceType type, const Value& state) {
    const Source* slot = slotOf(type);
    if (!slot || !state.isDictionary() || deleted_) return;
    // A fresh source would load its own state to no effect.
    if (!hasSource(type) && state == freshSourceState(slot->kind, layerMode_)) return;
    if (const Ref<MediaPlayer> source = sourcePlayer(type)) source->loadSnapshot(state);
}

bool FilePlayer::hasSource(SourceType type) const {
    std::lock_guard lock(sourcesLock_);
    for (const Source& source : sources_)
        if (source.kind.traits->type == type) return bool(source.player);
    return false;
}

std::vector<Ref<MediaPlayer>> FilePlayer::madeSources(const std::vector<SourceType>& types) const {
    std::lock_guard lock(sourcesLock_);
    std::vector<Ref<MediaPlayer>> made;
    for (const Source& source : sources_)
        if (source.player &&
            (types.size() == 0 || std::find(types.begin(), types.end(), source.kind.traits->type) != types.end()))
            made.push_back(source.player);
    return made;
}

const SourceKindTraits* FilePlayer::currentKindTraits() const {
    const SourceType type = currentMediaSourceType();
    for (const Source& source : sources_)
        if (source.kind.traits->type == type) return source.kind.traits.get();
    return nullptr;
}

void FilePlayer::setDelegate(const Ref<FilePlayerDelegate>& delegate) { delegate_ = delegate; }

void FilePlayer::setLayerMode(bool flag) {
    layerMode_ = flag;
    // Those made later take the mode when they are made.
    for (const Ref<MediaPlayer>& source : madeSources(kLayerModeKinds)) source->setLayerMode(flag);
}

// ---- loading ----

void FilePlayer::loadFile(const Ref<KXFile>& item, bool retrigger) { requestLoad(item, retrigger, false); }

// The current item's load again once its contents have come (its load or change notice): not
// when another item was asked for since, which would lose that later request.
void FilePlayer::reloadCurrentFile(const Ref<KXFile>& item) { requestLoad(item, true, true); }

void FilePlayer::requestLoad(const Ref<KXFile>& item, bool retrigger, bool onlyIfLastAsked) {
    if (deleted_) return;
    ejectButtonUsed_ = false;
    if (!item) {
        eject();
        return;
    }
    // A missing item waits in layer mode. The missing flag is the current item's, set when an
    // item becomes current: set here, a change notice of the item still playing would load that
    // one again in place of this.
    if (item->status() == kxfilestatus::Missing && layerMode()) return;
    const Ref<KXFile> current = currentFile();
    Ref<KXFile> replaced;
    bool start = false;
    {
        // One section: the slot and the decision to start a loader cannot come apart.
        std::lock_guard lock(pendingLock_);
        if (onlyIfLastAsked && lastAsked_.lock() != item) return;
        if (!retrigger && (item == current || item == pendingFile_)) return;
        lastAsked_ = item;
        if (pendingFile_ && pendingFile_ != item) replaced = pendingFile_;
        pendingFile_ = item;
        if (!loaderRunning_) start = loaderRunning_ = true;
        if (start) loading_ = true;
    }
    if (replaced) replaced->removeDelegate(selfRef<FilePlayer>(), true);
    if (!start) return;
    std::lock_guard lock(loaderLock_);
    // The last loader has cleared loaderRunning_: it has ended or is ending.
    if (loader_.joinable()) loader_.join();
    if (deleted_) {
        // Teardown has joined the loaders already: none starts after it.
        std::lock_guard guard(pendingLock_);
        loaderRunning_ = false;
        loading_ = false;
        return;
    }
    // The thread keeps the player alive until its last load is done, then lets go on a global
    // queue: the last hold may not go on the thread that the teardown joins.
    loader_ = std::thread([self = selfRef<FilePlayer>()]() mutable {
        self->threadedLoadNextFile();
        dispatch::async(dispatch::global(), [held = std::move(self)] {});
    });
}

void FilePlayer::joinLoader() {
    std::thread loader;
    {
        std::lock_guard lock(loaderLock_);
        if (!loader_.joinable() || loader_.get_id() == std::this_thread::get_id()) return;
        loader = std::move(loader_);
    }
    loader.join();
}

void FilePlayer::threadedLoadNextFile() {
    for (;;) {
        if (deleted_) {
            KXLog("\t\t\terr: file player delete bail 1");
            break;
        }
        for (int i = 0; i < 30 && !deleted_; ++i) {
            Ref<MediaPlayer> source = currentSource();
            if (!source || !source->isLoading()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (deleted_) {
            KXLog("\t\t\terr: file player delete bail 2");
            break;
        }
        Ref<KXFile> item;
        {
            std::lock_guard lock(pendingLock_);
            item = std::move(pendingFile_);
            pendingFile_ = nullptr;
        }
        if (Ref<KXFile> current = currentFile(); current && item && item != current)
            item->removeDelegate(selfRef<FilePlayer>(), false);
        if (item) {
            reallyLoadFile(item);
            // The pop-up shows the built-in source chosen for this load, or nothing.
            std::optional<std::string> chosen;
            {
                std::lock_guard lock(menuSelectStringLock_);
                chosen = std::exchange(mediaPlayerMenuSelectString_, std::nullopt);
            }
            selectSourcesMenuPath(chosen.value_or(std::string()));
        }
        std::lock_guard lock(pendingLock_);
        if (!pendingFile_ || deleted_) {
            loaderRunning_ = false;
            loading_ = false;
            return;
        }
    }
    std::lock_guard lock(pendingLock_);
    loaderRunning_ = false;
    loading_ = false;
}

std::optional<SourceType> FilePlayer::sourceKindForItem(const Ref<KXFile>& media) {
    return sourcekinds::forItemType(media ? media->type() : kxfiletype::Base);
}

namespace {
// The style chosen in an item's text or image style element, as stored in its attributes.
std::string storedStyleName(const Value& attributes, const char* key) {
    const Value& name = attributes.isDictionary() ? attributes[key]["PUB"]["selectedItemName"] : Value();
    return name.isString() ? name.asString() : std::string();
}

bool hasExtension(std::string name, const char* extension) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.ends_with(extension);
}
}  // namespace

std::optional<SourceType> FilePlayer::sourceKindForItem(const Ref<KXFile>& media, const Value& attributes) {
    const int64_t type = media ? media->type() : kxfiletype::Base;
    const bool scenesOff = CIQCWarningView::warningType() == kCIQCWarningDisabled;
    if (type == kxfiletype::Text) {
        // A text plays on the Vuo source with a Vuo style (a library asset of that kind, else a
        // name with that extension), and whenever composition scenes are off.
        const std::string style = storedStyleName(attributes, "TXTStyleControl");
        if (scenesOff) return SourceType::VuoGenerator;
        const Ref<AssetMgrTXTIMG> library = style.empty() ? nullptr : AssetMgrTXTIMG::mainInstance();
        if (const Ref<AssetRefTXTIMG> asset = library ? library->assetWithName(style) : nullptr;
            asset && asset->isTXT())
            return asset->type() == AssetRefTXTIMG::kVuoType ? SourceType::VuoGenerator : SourceType::Text;
        return hasExtension(style, ".vuo") ? SourceType::VuoGenerator : SourceType::Text;
    }
    if (type == kxfiletype::Image && !scenesOff) {
        const std::string style = storedStyleName(attributes, "IMGStyleControl");
        // A composition-scene image source of the library (a user's copy keeps its own name),
        // else a name with that extension.
        const Ref<AssetMgrTXTIMG> library = style.empty() ? nullptr : AssetMgrTXTIMG::mainInstance();
        if (const Ref<AssetRefTXTIMG> asset = library ? library->assetWithName(style) : nullptr)
            return asset->isIMG() && asset->type() == AssetRefTXTIMG::kCompositionSceneType ? SourceType::Text
                                                                                            : sourceKindForItem(media);
        if (hasExtension(style, ".qtz")) return SourceType::Text;
    }
    return sourceKindForItem(media);
}

Hook<void(FilePlayer&, const Ref<KXFile>&)> FilePlayer::statusReadWindow("FilePlayer::statusReadWindow");

namespace {
// Whether a player must wait for the library to load the item first (nullopt: its state says
// nothing of that, and the player's flag stays).
std::optional<bool> waitsForLibrary(KXFile& item) {
    // A clip named before its page was read (a project restores its layers first) has no media
    // yet: it plays once the page gives it its media.
    if (item.type() == kxfiletype::Clip && !item.isEmptyFile())
        if (auto* clip = dynamic_cast<KXFileClip*>(&item); clip && !clip->mediaFile()) return true;
    switch (item.status()) {
        case kxfilestatus::Missing: return true;
        case kxfilestatus::NotLoaded:
        case kxfilestatus::WaitingToLoad:
        case kxfilestatus::WaitingToCache:
        case kxfilestatus::WaitingToLoadAndCache:
        case kxfilestatus::Loading:
        case kxfilestatus::LoadingAndCaching:
            if (item.isDiskBased()) return true;
            return std::nullopt;
        case kxfilestatus::Changed:
        case kxfilestatus::Loaded:
        case kxfilestatus::LoadedAndCached: return false;
        default: return std::nullopt;
    }
}
}  // namespace

void FilePlayer::reallyLoadFile(const Ref<KXFile>& item) {
    if (deleted_) return;
    if (!item) {
        KXLog("\t\terr: passed nil file %s", "-[FilePlayer _reallyLoadFile:]");
        return;
    }
    Ref<FilePlayer> self = selfRef<FilePlayer>();
    {
        // Held from the eject to the source's load, so the current item and source agree.
        std::unique_lock lock(renderLock_);
        const Ref<KXFile> media = resolveClip(item);
        const Ref<KXFile> current = currentFile();
        const Ref<KXFile> currentMedia = resolveClip(current);
        const Value triggered = Value(item->attributes());
        bool swap = true;
        if (media && currentMedia && media->type() == currentMedia->type()) {
            const int64_t type = media->type();
            if (type == kxfiletype::Image || type == kxfiletype::Text)
                swap = sourceKindForItem(media, triggered) != currentMediaSourceType();
            else
                swap = false;
        }
        if (current) {
            if (item == current) {
                std::lock_guard guard(currentLock_);
                reloadedFile_ = item;
            }
            ejectAndSwapUI(swap);
        }

        {
            std::lock_guard guard(currentLock_);
            currentFile_ = item;
            reloadedFile_ = nullptr;
        }
        if (!item->addDelegate(self, true)) {
            std::lock_guard guard(currentLock_);
            currentFile_ = nullptr;
        }
        showEjectEnabled();
        const std::optional<bool> waits = waitsForLibrary(*item);
        statusReadWindow(*this, item);
        if (waits) fileWasMissing_.store(*waits);
        // The library may have finished loading the item after its state was read: its notice then
        // found no waiting player. Whoever takes the flag back (here or fileDidLoad) plays the item.
        if (fileWasMissing_.load() && waitsForLibrary(*item) == false && !fileWasMissing_.exchange(false)) return;
        if (fileWasMissing_ && layerMode()) return;
        Value attributes = media ? triggered : Value();
        if (deleted_) {
            KXLog("\t\terr: deleted during file load but after becoming delegate!");
            item->removeDelegate(self, true);
            return;
        }
        ejectButtonUsed_ = false;
        if (const std::optional<SourceType> kind = sourceKindForItem(media, attributes)) _useSourceType(*kind);
        throttler_->start();
        if (Ref<FilePlayerDelegate> d = delegate()) d->filePlayerWillLoadFile(item);
        Value restored;
        if (media) restoreSourcesOf(item, attributes, restored);
        if (Ref<MediaPlayer> source = currentSource()) {
            source->loadFile(media, attributes);
            if (restored.isDictionary()) source->loadSnapshot(restored);
        }
    }
    if (deleted_) {
        KXLog("\t\terr: deleted after file load but before exiting load thread!");
        item->removeDelegate(self, true);
        return;
    }
    if (Ref<FilePlayerDelegate> d = delegate()) d->filePlayerLoadedNewFile(*this);
    postSourceChanged();
}

// The state a restore stored with the item goes back into the movie and web players before
// the item loads (a load after an eject starts from their defaults otherwise).
void FilePlayer::restoreSourcesOf(const Ref<KXFile>& item, Value& attributes, Value& current) {
    Value state;
    {
        std::lock_guard guard(pendingLock_);
        if (restoredItem_.lock() != item) return;
        restoredItem_.reset();
        state = std::exchange(restoredSources_, Value());
    }
    if (!state.isDictionary()) return;
    loadStoredSourceState(SourceType::Movie, state["srcAVF"].isDictionary() ? state["srcAVF"] : state["srcQT"]);
    loadStoredSourceState(SourceType::Web, state["srcWeb"]);
    if (state["currentSource"].isDictionary()) current = state["currentSource"];
    // Where it was and whether it was paused: the load starts there.
    if (state["playState"].isDictionary()) {
        if (!attributes.isDictionary()) attributes = Value::dictionary();
        for (const auto& [key, value] : state["playState"].asDictionary()) attributes.set(key, value);
    }
}

void FilePlayer::postSourceChanged() {
    WeakRef<FilePlayer> weak = weakSelf<FilePlayer>();
    dispatch::asyncMainOrNow([weak] {
        if (Ref<FilePlayer> player = weak.lock(); player && !player->deleted_)
            NotificationCenter::defaultCenter().post(kFilePlayerSourceChangedNotification, player);
    });
}

void FilePlayer::showEjectEnabled() {
    if (ejectButton_) ejectButton_->setEnabled(currentFile() != nullptr);
}

Ref<ui::View> FilePlayer::uiView(double width) {
    if (deleted_ || !dispatch::isMainThread()) return nullptr;
    if (!uiView_) uiView_ = FilePlayerSourceView::initWithPlayer(selfRef<FilePlayer>(), width);
    return uiView_;
}

void FilePlayer::eject() {
    if (deleted_) return;
    {
        std::lock_guard lock(pendingLock_);
        lastAsked_.reset();
        restoredItem_.reset();
        restoredSources_ = Value();
    }
    ejectAndSwapUI(true);
    {
        std::lock_guard lock(menuSelectStringLock_);
        mediaPlayerMenuSelectString_.reset();
    }
    selectSourcesMenuPath({});
    postSourceChanged();
}

void FilePlayer::ejectAndSwapUI(bool swap) {
    if (deleted_) return;
    std::lock_guard lock(renderLock_);
    Ref<KXFile> old;
    bool reloaded;
    {
        std::lock_guard guard(currentLock_);
        old = std::move(currentFile_);
        currentFile_ = nullptr;
        reloaded = old && old == reloadedFile_;
    }
    showEjectEnabled();
    // A reload takes the item back at once: letting go would have the library unload it meanwhile.
    if (old && !reloaded) old->removeDelegate(selfRef<FilePlayer>(), true);
    Ref<FilePlayerDelegate> d = delegate();
    Ref<MediaPlayer> source = currentSource();
    if (d && source && !source->isLoading()) d->filePlayerWillEjectFile(old);
    if (swap) {
        _useSourceType(SourceType::None);
        postEjected(old);
    } else {
        if (source) source->eject();
        if (d) {
            if (ejectButtonUsed_)
                d->filePlayerUserEjectedFile();
            else
                d->filePlayerDidEjectFile(old);
        }
    }
}

void FilePlayer::postEjected(const Ref<KXFile>& item) {
    NotificationCenter::defaultCenter().post(kKXFileEjectedNotification, item);
}

void FilePlayer::ejectButtonUsed() {
    {
        std::lock_guard lock(renderLock_);
        ejectButtonUsed_ = true;
    }
    {
        std::lock_guard lock(lastRenderedTexLock_);
        lastRenderedTex_ = nullptr;
    }
    eject();
}

void FilePlayer::replayCurrentFileWithStyle(const Value& style, const std::string& key) {
    const Ref<KXFile> item = currentFile();
    if (deleted_ || !item) return;
    item->setAttribute(style, key);
    WeakRef<FilePlayer> weak = weakSelf<FilePlayer>();
    dispatch::async(dispatch::main(), [weak, item] {
        if (const Ref<FilePlayer> player = weak.lock(); player && player->currentFile() == item) player->loadFile(item);
    });
}

void FilePlayer::useSourceType(SourceType type) {
    std::lock_guard lock(renderLock_);
    _useSourceType(type);
}

void FilePlayer::_useSourceType(SourceType type) {
    if (deleted_) return;
    currentMediaSourceType_ = type;
    Ref<MediaPlayer> next = sourcePlayer(type);
    Ref<MediaPlayer> old = currentSource();
    if (old == next) return;
    if (old) {
        const Ref<KXFile> current = currentFile();
        if (Ref<FilePlayerDelegate> d = delegate()) {
            if (!old->isLoading()) d->filePlayerWillEjectFile(current);
            old->eject();
            if (ejectButtonUsed_)
                d->filePlayerUserEjectedFile();
            else
                d->filePlayerDidEjectFile(current);
        } else {
            old->eject();
        }
    }
    {
        std::lock_guard guard(currentLock_);
        currentSource_ = next;
    }
    // A size set while another thread held the lock reaches the new source now.
    if (next) next->setPlayerSize(playerSize());
}

void FilePlayer::loadFiles(const std::vector<Ref<KXFile>>& items) {
    if (deleted_) return;
    eject();
    if (items.empty()) return;
    if (items.size() == 1) {
        loadFile(items.front());
        return;
    }
    const Ref<KXFile> first = resolveClip(items.front());
    const int64_t type = first ? first->type() : kxfiletype::Base;
    const std::string path = first ? first->filePath() : std::string();
    bool samePaths = true;
    for (const Ref<KXFile>& each : items) {
        const Ref<KXFile> media = resolveClip(each);
        if ((media ? media->filePath() : std::string()) != path) samePaths = false;
        if ((media ? media->type() : kxfiletype::Base) != type) {
            if (!samePaths)
                if (Ref<FilePlayerDelegate> d = delegate()) d->filePlayerLoadedNewFile(*this);
            return;
        }
    }
    {
        std::lock_guard lock(renderLock_);
        const std::optional<SourceType> source =
            type == kxfiletype::Image ? SourceType::Image : sourceKindForItem(first);
        if (source) _useSourceType(*source);
    }
    if (samePaths || type == kxfiletype::Text) {
        if (currentSource()) loadFile(items.front());
    } else if (Ref<FilePlayerDelegate> d = delegate()) {
        d->filePlayerLoadedNewFile(*this);
    }
}

// ---- item callbacks ----

void FilePlayer::fileDidLoad(const Ref<KXFile>& item) {
    if (item && item == currentFile() && fileWasMissing_.exchange(false)) {
        reloadCurrentFile(item);
        return;
    }
    fileDidChange(item);
}

void FilePlayer::fileDidChange(const Ref<KXFile>& item) {
    if (deleted_ || !item) return;
    if (item == currentFile()) {
        if (fileWasMissing_.exchange(false)) {
            reloadCurrentFile(item);
        } else if (item->status() == kxfilestatus::Missing) {
            fileWasMissing_ = true;
        } else if (Ref<FilePlayerDelegate> d = delegate()) {
            d->filePlayerLoadedNewFile(*this);
        }
    }
    if (std::find(defaultSourceFiles_.begin(), defaultSourceFiles_.end(), item) != defaultSourceFiles_.end())
        markSourcesMenuStale();
}

void FilePlayer::fileWillBeDeleted(const Ref<KXFile>& item) {
    if (deleted_ || !item) return;
    if (item == currentFile()) {
        std::lock_guard lock(renderLock_);
        {
            std::lock_guard guard(currentLock_);
            currentFile_ = nullptr;
        }
        showEjectEnabled();
        _useSourceType(SourceType::None);
        return;
    }
    {
        std::lock_guard lock(pendingLock_);
        if (item == pendingFile_) {
            pendingFile_ = nullptr;
            return;
        }
    }
    markSourcesMenuStale();
}

int64_t FilePlayer::statusForFile(const Ref<KXFile>& item) {
    if (deleted_ || !item) return kxfilestatus::NotLoaded;
    {
        std::lock_guard lock(currentLock_);
        if (item != currentFile_ && item != reloadedFile_) return kxfilestatus::NotLoaded;
    }
    const int64_t type = item->type();
    using namespace kxfiletype;
    return type == LiveInput || type == BlackMagicInput || type == DisplayInput ? kxfilestatus::LoadedAndCached
                                                                                : kxfilestatus::Loaded;
}

std::string FilePlayer::fileDelegateDisplayName(const Ref<KXFile>&) {
    if (!layerMode()) return {};
    Ref<FilePlayerDelegate> d = delegate();
    return d ? d->layerName() : std::string();
}

// ---- sources menu ----

Ref<KXMenuRep> FilePlayer::sourcesMenu() {
    if (deleted_) return nullptr;
    std::lock_guard build(menuBuildLock_);
    // Cleared before the build: a change while it runs marks the new menu stale again.
    if (menuStale_.exchange(false)) {
        Ref<KXMenuRep> menu = KXFileManager::menuRepForFiles(defaultSourceFiles_, 3);
        std::lock_guard lock(menuLock_);
        sourcesMenu_ = std::move(menu);
    }
    std::lock_guard lock(menuLock_);
    return sourcesMenu_;
}

std::string FilePlayer::sourcesMenuSelection() const {
    std::lock_guard lock(menuLock_);
    return sourcesMenuSelection_;
}

void FilePlayer::setSourcesMenuObserver(std::function<void()> observer) {
    std::lock_guard lock(menuLock_);
    sourcesMenuObserver_ = std::move(observer);
}

// Coalesced until the next read: the observer hears of the first change only, queued even on
// the main thread, since the library calls in while it works on the item.
void FilePlayer::markSourcesMenuStale() {
    if (deleted_ || menuStale_.exchange(true)) return;
    dispatch::async(dispatch::main(), [weak = WeakRef<FilePlayer>(selfRef<FilePlayer>())] {
        if (Ref<FilePlayer> player = weak.lock()) player->notifySourcesMenuObserver();
    });
}

void FilePlayer::selectSourcesMenuPath(std::string path) {
    {
        std::lock_guard lock(menuLock_);
        if (sourcesMenuSelection_ == path) return;
        sourcesMenuSelection_ = std::move(path);
    }
    showSourcesSelectionInPopUp();
    notifySourcesMenuObserver();
}

Ref<PopUpButtonUIObject> FilePlayer::sourcesPopUpButton() {
    if (deleted_ || !sourcesPopUp_) return sourcesPopUp_;
    Ref<KXMenuRep> menu = sourcesMenu();
    bool changed;
    {
        std::lock_guard lock(popUpFillLock_);
        changed = menu && menu != popUpMenu_;
        if (changed) {
            // Items that stay keep their receivers.
            sourcesPopUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
            popUpMenu_ = menu;
        }
    }
    if (changed) showSourcesSelectionInPopUp();
    return sourcesPopUp_;
}

Ref<KXMenuItemRep> FilePlayer::sourcesPopUpItemForPath(const std::string& path) const {
    if (path.empty() || !sourcesPopUp_) return nullptr;
    std::shared_lock lock(sourcesPopUp_->menuLock());
    Ref<KXMenuRep> menu = sourcesPopUp_->buttonMenuRep();
    for (long i = 0; menu && i < menu->hierNumberOfItems(); ++i) {
        Ref<KXMenuItemRep> item = menu->hierItemAtIndex(i);
        auto entry = item ? std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject()) : nullptr;
        if (entry && entry->path() == path) return item;
    }
    return nullptr;
}

// Without output: the pop-up shows the source, nothing is loaded again.
void FilePlayer::showSourcesSelectionInPopUp() {
    if (deleted_ || !sourcesPopUp_) return;
    {
        std::lock_guard lock(popUpFillLock_);
        if (!popUpMenu_) return;  // not filled yet: shown when it is
    }
    Ref<KXMenuItemRep> item = sourcesPopUpItemForPath(sourcesMenuSelection());
    if (item != sourcesPopUp_->selectedItem()) sourcesPopUp_->selectItem(item, false);
}

void FilePlayer::sourcesPopUpUsed(PopUpButtonUIObject& popUp) {
    if (deleted_) return;
    Ref<KXMenuItemRep> item = popUp.selectedItem();
    if (item) mediaPlayerMenuUsed(item->representedObject());
}

void FilePlayer::notifySourcesMenuObserver() {
    {
        std::lock_guard lock(menuLock_);
        if (!sourcesMenuObserver_) return;
    }
    dispatch::asyncMainOrNow([weak = WeakRef<FilePlayer>(selfRef<FilePlayer>())] {
        Ref<FilePlayer> player = weak.lock();
        if (!player || player->deleted_) return;
        std::function<void()> observer;
        {
            std::lock_guard lock(player->menuLock_);
            observer = player->sourcesMenuObserver_;
        }
        if (observer) observer();
    });
}

void FilePlayer::mediaPlayerMenuUsed(const Ref<Object>& representedObject) {
    if (deleted_ || !representedObject) return;
    auto entry = std::dynamic_pointer_cast<KXFilePathObject>(representedObject);
    if (!entry) {
        std::lock_guard lock(menuSelectStringLock_);
        mediaPlayerMenuSelectString_.reset();
        return;
    }
    mediaPlayerMenuUsed(entry->path());
}

void FilePlayer::mediaPlayerMenuUsed(const std::string& path) {
    if (deleted_) return;
    {
        std::lock_guard lock(menuSelectStringLock_);
        mediaPlayerMenuSelectString_ = path;
    }
    if (path.empty()) return;
    if (Ref<KXFile> item = KXFileManager::fileAtPath(path)) loadFile(item, true);
}

void FilePlayer::sourcesPopUpEntryChosen(const Ref<Object>& representedObject) {
    auto entry = std::dynamic_pointer_cast<KXFilePathObject>(representedObject);
    Ref<PopUpButtonUIObject> popUp = sourcesPopUpButton();
    if (!entry || !popUp) return;
    // The pop-up does not act on its selected item again; a choice of it plays it again.
    Ref<KXMenuItemRep> item = sourcesPopUpItemForPath(entry->path());
    if (item && item != popUp->selectedItem())
        popUp->itemChosen(item, true);
    else
        mediaPlayerMenuUsed(representedObject);
}
