/*
 * Plays a composition, or a text shown through a text-source composition, by keeping one
 * VuoCompHolder at a time and passing the work to it. loadFile and loadText put the holder in
 * place before the stored attributes are applied, because those act on the current holder; frames,
 * key paths, the panel and snapshots then go through it as well. Methods take their own reference
 * with holder() and work on that, so holder_ can be swapped under lock_ while a frame is being
 * rendered. A holder that is replaced or ejected is shut down after the lock is released.
 */
#include "app/players/sources/vuo/MediaPlayerVuo.h"

#include "app/assets/SourceElements.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXPDFFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/players/sources/text/MediaPlayerText.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerVuo,
                          (SourceKindTraits{.type = SourceType::VuoGenerator, .itemTypes = {kxfiletype::VuoGenerator}}))

Ref<MediaPlayerVuo> MediaPlayerVuo::make() {
    Ref<MediaPlayerVuo> player = makeObject<MediaPlayerVuo>();
    player->setUpLocalPresets("FPVu");
    return player;
}

MediaPlayerVuo::MediaPlayerVuo() { sourceType_ = SourceType::VuoGenerator; }

void MediaPlayerVuo::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Ref<VuoCompHolder> holder;
    {
        std::lock_guard lock(lock_);
        // From here on a new render finds no holder and returns nullptr, while one already running
        // keeps its own reference.
        holder = std::move(holder_);
    }
    if (holder) holder->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

Ref<VuoCompHolder> MediaPlayerVuo::holder() const {
    std::lock_guard lock(lock_);
    return holder_;
}

// Returns an existing holder whatever its type, which is why loadText ejects a generator before
// calling this.
Ref<VuoCompHolder> MediaPlayerVuo::madeTextSourceHolder() {
    if (deleted()) return nullptr;
    if (Ref<VuoCompHolder> h = holder()) return h;
    Ref<FilePlayer> fp = filePlayer();
    Ref<VuoCompHolder> made = VuoCompHolder::initWithFile(std::nullopt, VuoCompHolder::kTextSource,
                                                          fp ? fp->playerSize() : gfx::Size{320, 240});
    if (!made) return nullptr;
    made->uiBuilder()->setPads(10, 10, 10, 10);
    made->setFilePlayer(fp);
    made->setLayerMode(fp && fp->layerMode());
    made->setUIItemDescription(uiItemDescription());
    // A composition-scene style chosen in the holder's element plays the text through it.
    WeakRef<FilePlayer> weakPlayer = fp;
    // The holder keeps this callback, so it refers to the file player weakly and does not prolong
    // its life.
    made->setCompositionSceneTextSource([weakPlayer](const Value& style) {
        if (const Ref<FilePlayer> player = weakPlayer.lock())
            player->replayCurrentFileWithStyle(style, "TXTStyleControl");
    });
    std::lock_guard lock(lock_);
    // Two threads can get this far together. The first holder stored is kept, the second is shut
    // down, and both callers receive the same one.
    if (!holder_)
        holder_ = made;
    else
        made->prepareToBeDeleted();
    return holder_;
}

void MediaPlayerVuo::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    // Tested before the path, so a text item without a file path can still be loaded.
    if (item && item->type() == kxfiletype::Text) {
        loadText(item, attributes);
        return;
    }
    const std::string path = item ? item->filePath() : std::string();
    if (path.empty()) {
        KXLog("\t\terr: vuo file was nil");
        return;
    }
    Ref<FilePlayer> fp = filePlayer();
    const gfx::Size size = fp ? fp->playerSize() : gfx::Size{320, 240};
    // The composition decides what it is hosted as.
    const Ref<KXVuoComposition> comp = KXVuoComposition::initWithPath(path);
    // A composition that cannot be opened counts as a generator.
    const bool textSource = comp && comp->conformsToVuoProtocol(KXVuoProtocolTextSource);
    Ref<VuoCompHolder> holder = VuoCompHolder::initWithFile(
        std::nullopt, textSource ? VuoCompHolder::kTextSource : VuoCompHolder::kGenerator, size);
    if (holder) {
        holder->uiBuilder()->setPads(10, 10, 10, 10);
        // A text source's element switches this player's composition.
        holder->setFilePlayer(fp);
        holder->setLayerMode(fp && fp->layerMode());
        // Comes after the size, pads, player and layer mode, so the composition is loaded into a
        // holder that is already set up.
        holder->useFile(path);
    }
    Ref<VuoCompHolder> old;
    {
        std::lock_guard lock(lock_);
        // Swapped even when the new holder is null: a failed load leaves the player without a
        // composition, not with the earlier one.
        old = std::exchange(holder_, holder);
    }
    if (old) old->prepareToBeDeleted();
    const Value text = attributes.isDictionary() ? attributes["TXTString"] : Value();
    // Has to follow the swap, as setFileString writes to the current holder's file element and
    // drops the text when there is none.
    if (text.isString()) setFileString(text.toString());
    loadAttributesFromDictionary(attributes);
    resetFilePlayerForNewItem();
}

void MediaPlayerVuo::loadText(const Ref<KXFile>& item, const Value& attributes) {
    if (!dispatch::isMainThread()) {
        // Loaded again on the main thread; the file player's next load waits meanwhile.
        textPosted_ = true;
        WeakRef<MediaPlayerVuo> weak = selfRef<MediaPlayerVuo>();
        // The weak reference lets the player go away while the load is queued. The flag is lowered
        // only once the load has run, or was skipped because the player had been deleted.
        dispatch::async(dispatch::main(), [weak, item, attributes] {
            const Ref<MediaPlayerVuo> self = weak.lock();
            if (!self) return;
            if (!self->deleted()) self->loadText(item, attributes);
            self->textPosted_ = false;
        });
        return;
    }
    Ref<VuoCompHolder> h = holder();
    // Only a text source can take the text, so a generator left by an earlier file is ejected and
    // a new holder made below.
    if (h && h->type() != VuoCompHolder::kTextSource) {
        eject();
        h = nullptr;
    }
    if (!h) h = madeTextSourceHolder();
    if (!h) return;
    h->setType(VuoCompHolder::kTextSource);
    // Loaded only when there is no file element yet, so loading another text keeps the composition
    // already in use.
    if (!h->fileElement()) h->loadDefaultTXTSrc();
    // The text first: the style's load carries it into the element its panel makes.
    const Ref<FileElement> file = h->fileElement() ? h->fileElement() : h->createTXTFileElement();
    const Value& given = attributes.isDictionary() ? attributes["TXTString"] : Value();
    // Stored text wins over the item's own: with a TXTString of "Hello" the text file is not
    // loaded into the element at all.
    if (given.isString()) {
        setFileString(given.asString());
    } else if (auto text = std::dynamic_pointer_cast<KXTextFile>(item); file && text && text->stringValue()) {
        file->loadFile(text);
    }
    // The stored style is chosen without output, then loaded once by the bang.
    SourceElement::loadStoredChoice(h->txtSrcElement(),
                                    attributes.isDictionary() ? attributes["TXTStyleControl"] : Value());
    // Raised for this one call, in which setValueForAttributeKey skips TXTStyleControl; otherwise
    // the style chosen just above would be applied a second time. The other attributes pass
    // through as usual.
    styleLoading_ = true;
    loadAttributesFromDictionary(attributes);
    styleLoading_ = false;
    resetFilePlayerForNewItem();
}

void MediaPlayerVuo::setValueForAttributeKey(const Value& value, const std::string& key) {
    // A text's load has chosen its style already; outside one the value changes it.
    if (styleLoading_ && key == "TXTStyleControl") return;
    MediaPlayer::setValueForAttributeKey(value, key);
}

// Leaves the player itself usable, unlike prepareToBeDeleted: loadText calls this in the middle of
// a load and then makes a new holder.
void MediaPlayerVuo::eject() {
    if (deleted()) return;
    resetLocalPresets();
    Ref<VuoCompHolder> old;
    {
        std::lock_guard lock(lock_);
        old = std::move(holder_);
    }
    if (old) old->prepareToBeDeleted();
}

void MediaPlayerVuo::setPlayerSize(gfx::Size size) {
    if (Ref<VuoCompHolder> h = holder()) h->setSize(size);
}

void MediaPlayerVuo::setFileString(const std::string& text) {
    Ref<VuoCompHolder> h = holder();
    Ref<FileElement> file = h ? h->fileElement() : nullptr;
    // The element tells the holder, whose next render sends the first unit.
    if (file) file->setContentsFromString(text);
}

Ref<KXFrame> MediaPlayerVuo::allocAndRenderFrame() {
    Ref<VuoCompHolder> h = holder();
    if (deleted() || !h) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    // The size is read for every frame, so a resized file player takes effect with the next one.
    // Without a file player the scene keeps its own size.
    return h->allocAndRenderFrameSized(fp ? fp->playerSize() : h->scene()->size());
}

// Answers exactly these three paths and nullptr for any other, whereas valueAtKeyPath passes
// unknown paths on to MediaPlayer.
Ref<Object> MediaPlayerVuo::objectAtKeyPath(const std::string& keyPath) {
    Ref<VuoCompHolder> h = holder();
    if (!h) return nullptr;
    if (keyPath == "filterHolder.uiBuilder") return h->uiBuilder();
    if (keyPath == "filterHolder.fileElement") return h->fileElement();
    if (keyPath == "filterHolder.txtSrcElement") return h->txtSrcElement();
    return nullptr;
}

Value MediaPlayerVuo::valueAtKeyPath(const std::string& keyPath) {
    const Ref<VuoCompHolder> h = holder();
    return keyPath == MediaPlayerText::kFileStringKeyPath && h ? MediaPlayerText::wholeTextOf(h->fileElement())
                                                               : MediaPlayer::valueAtKeyPath(keyPath);
}

bool MediaPlayerVuo::setValueAtKeyPath(const Value& value, const std::string& keyPath) {
    if (keyPath != MediaPlayerText::kFileStringKeyPath) return MediaPlayer::setValueAtKeyPath(value, keyPath);
    const Ref<VuoCompHolder> h = holder();
    // A write without a holder is not passed to the base class as a read is: setWholeTextOf gets a
    // null element and decides the result.
    return MediaPlayerText::setWholeTextOf(h ? h->fileElement() : nullptr, value);
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerVuo::fileAttributes() {
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("vuoLclPrestAttrib", "VuoUIBuilder", "uiBuilderVUO");
    // The first descriptor is the presets and is kept in any case. The panel's is cut off when
    // there is no panel, or when it has no keys and no rebuild is pending.
    Ref<VuoCompHolder> h = holder();
    // A panel still being made takes what is stored (it keeps a snapshot loaded meanwhile).
    if (!h || !h->uiBuilder() || (h->uiBuilder()->keys().empty() && !h->uiBuilder()->rebuildPending())) list.resize(1);
    // A text source's text, stepper (its unit and loop modes) and style sit between the presets
    // and the panel.
    if (h && h->type() == VuoCompHolder::kTextSource && h->fileElement()) {
        const std::vector<Ref<FileAttributeDescriptor>> text = MediaPlayerText::textDescriptors();
        // Inserted right after the presets, so the order is presets, text, panel, or presets and
        // text when the panel was cut off.
        list.insert(list.begin() + 1, text.begin(), text.end());
    }
    return list;
}

Value MediaPlayerVuo::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    // An entry with nothing to store is left out, and loadSnapshot leaves the matching part alone
    // when its entry is missing.
    if (Ref<VuoCompHolder> h = holder()) {
        if (h->uiBuilder())
            if (Value panel = h->uiBuilder()->createSnapshot(); !panel.isNull())
                snap.set("uiBuilder", std::move(panel));
        if (Value own = h->createSnapshot(); own.isDictionary()) snap.set("builtInUIItems", own);
    }
    return snap;
}

void MediaPlayerVuo::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    MediaPlayer::loadSnapshot(snap);
    // Fetched after the base class has loaded its part, so the panel values go to whichever holder
    // is current by then.
    Ref<VuoCompHolder> h = holder();
    if (!h) return;
    if (h->uiBuilder() && snap["uiBuilder"].isDictionary()) h->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
    // After the panel: a text source's choice loads its composition with the panel's values.
    if (snap["builtInUIItems"].isDictionary()) h->loadSnapshot(snap["builtInUIItems"]);
}
