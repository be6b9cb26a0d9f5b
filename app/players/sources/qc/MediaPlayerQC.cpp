/*
 * Plays compositions, and texts or pictures that go through a composition style, on one holder
 * made on demand; other items go to the inherited text player. A load sets composition_, which the
 * render, snapshot, key path and attribute methods read to choose between the holder and the base
 * class. Style loads run on the main thread; from another thread they are posted, and the counters
 * posts_ and loads_ let later calls cancel posted work. While a style load waits, stylePosted_
 * makes loadSnapshot keep the snapshot until the load has run.
 */
#include "app/players/sources/qc/MediaPlayerQC.h"

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/SourceElements.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXPDFFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/players/sources/image/MediaPlayerIMG.h"
#include "app/players/sources/vuo/MediaPlayerVuo.h"
#include "app/render/services/RenderContext.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

// Image items are not listed here: they reach this source only with a composition-scene style,
// which FilePlayer::sourceKindForItem tells from the item and its attributes.
JEXO_REGISTER_SOURCE_KIND(MediaPlayerQC,
                          (SourceKindTraits{.type = SourceType::Text,
                                            .itemTypes = {kxfiletype::QuartzComposer, kxfiletype::Text}}))

Ref<MediaPlayerQC> MediaPlayerQC::make() {
    Ref<MediaPlayerQC> player = makeObject<MediaPlayerQC>();
    player->finishInit();
    return player;
}

MediaPlayerQC::MediaPlayerQC() = default;

void MediaPlayerQC::finishInit() { MediaPlayerText::finishInit(); }

// Every layer has a composition player; only one that gets a composition or a style pays for a
// holder and its GL context.
Ref<QCCompHolder> MediaPlayerQC::madeHolder() {
    // The lambda runs only while no holder is stored. It gives nullptr when there is no shared GL
    // context, so callers must test the result.
    holder_.setIfEmpty([this]() -> Ref<QCCompHolder> {
        Ref<gl::Context> shared = RenderContext::sharedContext();
        Ref<QCCompHolder> holder =
            shared ? QCCompHolder::initWithFile(std::nullopt, QCCompHolder::kSource, shared, {320, 240}) : nullptr;
        if (!holder) return nullptr;
        holder->uiBuilder()->setPads(10, 10, 10, 10);
        // Layer mode, description and size are copied in here because the setters pass them only
        // to a holder that already exists; values set earlier reached the base class alone.
        holder->setLayerMode(layerMode());
        holder->setUIItemDescription(uiItemDescription());
        if (Ref<FilePlayer> fp = filePlayer()) holder->setSize(fp->playerSize());
        return holder;
    });
    return holder_.get();
}

void MediaPlayerQC::prepareToBeDeleted() {
    const Ref<QCCompHolder> holder = holder_.get();
    if (objectDeleted()) return;
    if (holder) holder->prepareToBeDeleted();
    MediaPlayerText::prepareToBeDeleted();
}

bool MediaPlayerQC::textGoesThroughAStyle(const Value& attributes) {
    const Value& stored = attributes.isDictionary() ? attributes["TXTStyleControl"] : Value();
    const Value& chosen = stored["PUB"]["selectedItemName"];
    // A stored, non-empty style dictionary decides alone: with "PUB" / "selectedItemName" set to a
    // string, that is the name; without one the name is empty and the answer is false, with no
    // look at the default. The default style counts only when the dictionary is missing or empty.
    const std::string name = stored.isDictionary() && !stored.asDictionary().empty()
                                 ? (chosen.isString() ? chosen.asString() : std::string())
                                 : UserDefaults::standard().stringForKey("FileDefaultTextStyle");
    const Ref<AssetMgrTXTIMG> library = name.empty() ? nullptr : AssetMgrTXTIMG::mainInstance();
    const Ref<AssetRefTXTIMG> asset = library ? library->assetWithName(name) : nullptr;
    // An unknown name, a style that is not for text and one of another type all give false, and
    // loadFile then takes the inherited text load.
    return asset && asset->isTXT() && asset->type() == AssetRefTXTIMG::kCompositionSceneType;
}

void MediaPlayerQC::postStyleLoad(const Ref<KXFile>& item, const Value& attributes, bool text) {
    // Raised before the block is queued, so isLoading reports the load and loadSnapshot starts
    // keeping snapshots from this moment.
    stylePosted_ = true;
    // Drops a snapshot kept for an earlier posted load, which would otherwise be applied to this
    // item.
    postedSnapshot_.set(Value());
    WeakRef<MediaPlayerQC> weak = selfRef<MediaPlayerQC>();
    // Captures the value of posts_ at posting time. If it is 5 here and an eject raises it to 6
    // before the block runs, the block returns without loading. It leaves stylePosted_ alone then,
    // since the later call has already set the flag for itself.
    dispatch::async(dispatch::main(), [weak, item, attributes, text, post = posts_.load()] {
        const Ref<MediaPlayerQC> self = weak.lock();
        if (!self || self->deleted() || self->posts_.load() != post) return;
        self->loadThroughStyle(item, attributes, text);
        // Must be cleared before the kept snapshot is loaded: with the flag still up, loadSnapshot
        // would only store the snapshot again instead of applying it.
        self->stylePosted_ = false;
        if (const Value snap = self->postedSnapshot_.get(); snap.isDictionary()) self->loadSnapshot(snap);
        self->postedSnapshot_.set(Value());
        // The source tab shows the style's controls now.
        if (Ref<FilePlayer> fp = self->filePlayer(); fp && fp->currentSource() == self)
            NotificationCenter::defaultCenter().post(kFilePlayerSourceChangedNotification, fp);
    });
}

void MediaPlayerQC::loadThroughStyle(const Ref<KXFile>& item, const Value& attributes, bool text) {
    const Ref<QCCompHolder> holder = madeHolder();
    if (!holder) return;
    // Stays up until the end of the method, so isLoading covers the whole style load and not just
    // the time it waited in the queue.
    compositionLoading_ = true;
    sizeFilePlayer(attributes);
    // Calls the base eject on purpose. The override would raise posts_ and, with a composition
    // loaded, take the file player from the holder and unload its file.
    MediaPlayerText::eject();
    Ref<FilePlayer> fp = filePlayer();
    // The type chosen here steers later calls: allocAndRenderFrame feeds a picture only for an
    // image source, fileAttributes lists the matching style element, and eject picks the thread
    // for the unload.
    holder->setType(text ? QCCompHolder::kTextSource : QCCompHolder::kImageSource);
    holder->setFilePlayer(fp);
    composition_ = true;
    Ref<ElementBox> element;
    if (text) {
        // The default style only while the holder has no text yet; its text stays in the file
        // element through the style's load.
        if (!holder->fileElement()) holder->loadDefaultTXTSrc();
        element = holder->txtSrcElement();
        // A Vuo style hands the text to the Vuo source, at the size the style was drawn at.
        WeakRef<FilePlayer> weakPlayer = fp;
        // The holder keeps this callback beyond the load, so it captures the file player weakly
        // and returns nullptr once that is gone.
        holder->setVuoTextSource([weakPlayer](gfx::Size size) -> Ref<VuoCompHolder> {
            const Ref<FilePlayer> player = weakPlayer.lock();
            if (!player) return nullptr;
            player->useSourceType(SourceType::VuoGenerator);
            player->setPlayerSize(size);
            auto vuo = std::dynamic_pointer_cast<MediaPlayerVuo>(player->sourcePlayer(SourceType::VuoGenerator));
            const Ref<VuoCompHolder> host = vuo ? vuo->madeTextSourceHolder() : nullptr;
            // The source tab shows the Vuo source's controls once its style is loaded.
            dispatch::async(dispatch::main(), [weakPlayer] {
                if (const Ref<FilePlayer> p = weakPlayer.lock())
                    NotificationCenter::defaultCenter().post(kFilePlayerSourceChangedNotification, p);
            });
            return host;
        });
        if (Ref<FileElement> file = holder->createTXTFileElement()) {
            // A string stored in the attributes wins over the item's own file, even an empty one,
            // since only its kind is tested. The file is read only when no string is stored and
            // the item is a text file that has a string value.
            const Value& given = attributes.isDictionary() ? attributes["TXTString"] : Value();
            if (given.isString())
                file->setContentsFromString(given.asString());
            else if (auto textFile = std::dynamic_pointer_cast<KXTextFile>(item); textFile && textFile->stringValue())
                file->loadFile(textFile);
        }
    } else {
        // The picture is the image source's, handed to the style at each render; the entry
        // without a style gives the picture back to the image source, which shows that entry
        // too (the switch lets the composition go).
        if (Ref<MediaPlayerIMG> images = fp ? fp->srcIMG() : nullptr) images->prepareBufferForFile(item);
        // An image element the holder already has is used again; one is created only when there is
        // none.
        element = holder->imgSrcElement() ? holder->imgSrcElement() : holder->createIMGSrcElement();
        WeakRef<FilePlayer> weakPlayer = fp;
        WeakRef<ElementBox> weakElement = element;
        // The element's snapshot is taken when the callback runs, not now, so the replay carries
        // the choice standing in the element at that time. Both captures are weak, and the
        // callback does nothing once either object is gone.
        holder->setDirectPlayback([weakPlayer, weakElement] {
            const Ref<FilePlayer> player = weakPlayer.lock();
            const Ref<ElementBox> chosen = weakElement.lock();
            if (player && chosen) player->replayCurrentFileWithStyle(chosen->createSnapshot(), "IMGStyleControl");
        });
    }
    // Chooses the first style when none is, and has the holder load the chosen one.
    SourceElement::loadStoredChoice(
        element, attributes.isDictionary() ? attributes[text ? "TXTStyleControl" : "IMGStyleControl"] : Value());
    styleLoading_ = true;
    // Follows the style choice because the attributes can hold stored values for the holder's
    // panel, whose items come from the inputs of the loaded composition.
    loadAttributesFromDictionary(attributes);
    styleLoading_ = false;
    resetFilePlayerForNewItem();
    compositionLoading_ = false;
}

void MediaPlayerQC::setValueForAttributeKey(const Value& value, const std::string& key) {
    // A style load has chosen its style already; outside one the value changes it.
    if (styleLoading_ && (key == "TXTStyleControl" || key == "IMGStyleControl")) return;
    if (composition_) {
        // Goes straight to MediaPlayer and so passes over the text player's handling of the key,
        // which applies only while no composition is loaded.
        MediaPlayer::setValueForAttributeKey(value, key);
        return;
    }
    MediaPlayerText::setValueForAttributeKey(value, key);
}

void MediaPlayerQC::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    Ref<QCCompHolder> holder = holder_.get();
    if (deleted()) return;
    // Raising loads_ cancels an unload that an earlier eject posted, and raising posts_ cancels a
    // style load still in the queue. Both happen before any branch, so a load by any road cancels
    // them.
    ++loads_;
    ++posts_;
    stylePosted_ = false;
    // A null item counts as Base, matches no style and ends in the inherited text load.
    const int64_t type = item ? item->type() : kxfiletype::Base;
    // A picture comes here only through a composition-scene image style; another is not played.
    const bool styledImage =
        type == kxfiletype::Image && FilePlayer::sourceKindForItem(item, attributes) == SourceType::Text;
    // madeHolder comes last in the condition, so a plain text item never causes a holder to be
    // made. When a holder is needed but cannot be had, the item falls through to the inherited
    // text load below.
    if ((styledImage || (type == kxfiletype::Text && textGoesThroughAStyle(attributes))) && madeHolder()) {
        if (dispatch::isMainThread())
            loadThroughStyle(item, attributes, type == kxfiletype::Text);
        else
            postStyleLoad(item, attributes, type == kxfiletype::Text);
        return;
    }
    if (!item || item->type() != kxfiletype::QuartzComposer) {
        // A text item leaves no composition behind it.
        if (composition_.exchange(false) && holder) holder->useFile(std::nullopt);
        MediaPlayerText::loadFile(item, attributes);
        return;
    }
    compositionLoading_ = true;
    sizeFilePlayer(attributes);
    const std::string path = item->filePath();
    holder = madeHolder();
    if (!path.empty() && holder) {
        MediaPlayerText::eject();
        // The type and the file player are set before useFile, so the holder has both when it
        // takes the path. The type also replaces one left by an earlier style load.
        holder->setType(QCCompHolder::kSource);
        holder->setFilePlayer(filePlayer());
        holder->useFile(path);
        // Raised only after useFile: coming from a text item, a render in between still takes the
        // text road instead of asking the holder for a composition it has not been given yet.
        composition_ = true;
        loadAttributesFromDictionary(attributes);
        resetFilePlayerForNewItem();
    } else if (!holder) {
        KXLog("\t\terr: no composition host for %s in %s", path.c_str(), "-[MediaPlayerQC loadFile:withAttributes:]");
    }
    compositionLoading_ = false;
}

void MediaPlayerQC::eject() {
    const Ref<QCCompHolder> holder = holder_.get();
    if (deleted()) return;
    ++posts_;  // a posted style load is dropped
    stylePosted_ = false;
    // Taken now so that the posted unload below can tell whether a load came after this eject.
    const uint64_t load = loads_.load();
    // The exchange lets only the first eject after a composition reach the holder; a repeated one
    // finds false and goes to the text player.
    if (!composition_.exchange(false)) {
        MediaPlayerText::eject();
        return;
    }
    resetLocalPresets();
    if (!holder) return;
    // A style chosen in the holder's element from now on (a stored style being applied late)
    // loads nothing; the next load through a style gives the holder its player back.
    holder->setFilePlayer(nullptr);
    const int64_t type = holder->type();
    // A plain composition is unloaded at once on any thread. One played through a style is
    // unloaded here only on the main thread and is posted there otherwise.
    if ((type != QCCompHolder::kTextSource && type != QCCompHolder::kImageSource) || dispatch::isMainThread()) {
        holder->useFile(std::nullopt);
        return;
    }
    // A style's composition is let go on the main thread, unless a load came meanwhile (this
    // does not wait: the caller may hold the file player's lock, which the main thread takes).
    WeakRef<MediaPlayerQC> weak = selfRef<MediaPlayerQC>();
    // The block holds the holder strongly and the player weakly. With loads_ at 3 here, a loadFile
    // before the block runs makes it 4, and the block leaves the newly loaded file in place.
    dispatch::async(dispatch::main(), [weak, holder, load] {
        if (const Ref<MediaPlayerQC> self = weak.lock(); self && !self->deleted() && self->loads_.load() == load)
            holder->useFile(std::nullopt);
    });
}

void MediaPlayerQC::setPlayerSize(gfx::Size size) {
    const Ref<QCCompHolder> holder = holder_.get();
    if (deleted()) return;
    // Without a holder the size is not lost: madeHolder reads the file player's size when it makes
    // one.
    if (holder) holder->setSize(size);
    MediaPlayerText::setPlayerSize(size);
}

Ref<KXFrame> MediaPlayerQC::allocAndRenderFrame() {
    const Ref<QCCompHolder> holder = holder_.get();
    if (deleted()) return nullptr;
    if (!composition_) return MediaPlayerText::allocAndRenderFrame();
    if (!holder) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    if (holder->type() == QCCompHolder::kImageSource && fp) {
        // The image source's picture of this moment goes to the style's image input.
        const std::optional<std::string> input = holder->portNames().imgSrcFile;
        Ref<MediaPlayerIMG> images = input ? fp->srcIMG() : nullptr;
        // The picture has to be handed over before the holder renders below, or the style would
        // work on the one from an earlier render. With no picture the input is left as it was.
        if (Ref<KXFrame> picture = images ? images->allocAndRenderFrame() : nullptr; picture && picture->img())
            holder->setBufferForInputKey(picture->img(), *input);
    }
    // The file player's size is read at every render, so a change shows in the next frame; the
    // scene's own size serves only when there is no file player.
    Ref<KXFrame> frame = holder->allocAndRenderFrameSized(fp ? fp->playerSize() : holder->scene()->size());
    if (frame && frame->img()) KXBufferPool::timestampThisBuffer(frame->img());
    return frame;
}

void MediaPlayerQC::setLayerMode(bool flag) {
    const Ref<QCCompHolder> holder = holder_.get();
    MediaPlayerText::setLayerMode(flag);
    if (holder) holder->setLayerMode(flag);
}

void MediaPlayerQC::setUIItemDescription(const std::string& description) {
    const Ref<QCCompHolder> holder = holder_.get();
    MediaPlayerText::setUIItemDescription(description);
    if (holder) holder->setUIItemDescription(description);
}

Value MediaPlayerQC::valueAtKeyPath(const std::string& keyPath) {
    if (!composition_) return MediaPlayerText::valueAtKeyPath(keyPath);
    const Ref<QCCompHolder> holder = holder_.get();
    // While a composition is loaded, the text is the one value offered here; any other key path,
    // or a missing holder, gives a null value.
    return keyPath == kFileStringKeyPath && holder ? wholeTextOf(holder->fileElement()) : Value();
}

bool MediaPlayerQC::setValueAtKeyPath(const Value& value, const std::string& keyPath) {
    if (!composition_) return MediaPlayerText::setValueAtKeyPath(value, keyPath);
    const Ref<QCCompHolder> holder = holder_.get();
    // Another key path or a missing holder returns true with nothing written. Only the text key
    // path with a holder present reaches setWholeTextOf and returns its result.
    return keyPath != kFileStringKeyPath || !holder || setWholeTextOf(holder->fileElement(), value);
}

Ref<Object> MediaPlayerQC::objectAtKeyPath(const std::string& keyPath) {
    const Ref<QCCompHolder> holder = holder_.get();
    if (!composition_) return MediaPlayerText::objectAtKeyPath(keyPath);
    if (!holder) return nullptr;
    // These paths must match the ones the attribute descriptors name, such as
    // "filterHolder.imgSrcElement" in fileAttributes; an unknown path gives nullptr.
    if (keyPath == "filterHolder.uiBuilder") return holder->uiBuilder();
    if (keyPath == "filterHolder.fileElement") return holder->fileElement();
    if (keyPath == "filterHolder.txtSrcElement") return holder->txtSrcElement();
    if (keyPath == "filterHolder.imgSrcElement") return holder->imgSrcElement();
    return nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerQC::fileAttributes() {
    const Ref<QCCompHolder> holder = holder_.get();
    if (!composition_) return MediaPlayerText::fileAttributes();
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("kKXMediaPlayerQCLocalPresetItemAttribute", "QCUIBuilder", "uiBuilderQC");
    // Keeps the presets entry alone when the panel has no items, so no empty source controls are
    // listed.
    if (!holder || holder->uiBuilder()->keys().empty()) list.resize(1);
    // A style's own elements, between the presets and the source controls.
    using Desc = FileAttributeDescriptor;
    std::vector<Ref<FileAttributeDescriptor>> style;
    if (holder && holder->type() == QCCompHolder::kTextSource) {
        style = textDescriptors();
    } else if (holder && holder->type() == QCCompHolder::kImageSource) {
        Ref<Desc> chosen =
            Desc::attributeWithKey("IMGStyleControl", "filterHolder.imgSrcElement", "Image Player - QC", 3, {});
        style = {Desc::attributeWithKey("imgSrcElementGroup", "filterHolder.imgSrcElement", "Image Player - QC", 1,
                                        {chosen})};
    }
    // The style entries go in at index 1, giving presets, style, source controls. The min keeps
    // the position inside the list should it be empty.
    list.insert(list.begin() + std::min<size_t>(1, list.size()), style.begin(), style.end());
    return list;
}

Value MediaPlayerQC::createSnapshot() {
    const Ref<QCCompHolder> holder = holder_.get();
    if (!composition_) return MediaPlayerText::createSnapshot();
    Value snap = MediaPlayer::createSnapshot();
    if (holder) {
        // A part with nothing to store is left out; loadSnapshot tests for each key and leaves
        // that part of the holder as it is.
        if (Value panel = holder->uiBuilder()->createSnapshot(); !panel.isNull())
            snap.set("uiBuilder", std::move(panel));
        if (Value own = holder->createSnapshot(); own.isDictionary()) snap.set("builtInUIItems", own);
    }
    return snap;
}

void MediaPlayerQC::loadSnapshot(const Value& snap) {
    const Ref<QCCompHolder> holder = holder_.get();
    if (deleted() || !snap.isDictionary()) return;
    if (stylePosted_) {
        // Only the latest snapshot is kept: a second one arriving before the posted load runs
        // replaces the first.
        postedSnapshot_.set(snap);  // the posted load applies it once it has run
        return;
    }
    if (!composition_) {
        MediaPlayerText::loadSnapshot(snap);
        return;
    }
    // Matches createSnapshot, which also starts from MediaPlayer's part and not the text player's
    // while a composition is loaded.
    MediaPlayer::loadSnapshot(snap);
    if (!holder) return;
    if (snap["uiBuilder"].isDictionary()) holder->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
    if (snap["builtInUIItems"].isDictionary()) holder->loadSnapshot(snap["builtInUIItems"]);
}
