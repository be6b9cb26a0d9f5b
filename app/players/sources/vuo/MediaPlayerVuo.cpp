#include "app/players/sources/vuo/MediaPlayerVuo.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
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
        holder = std::move(holder_);
    }
    if (holder) holder->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

Ref<VuoCompHolder> MediaPlayerVuo::holder() const {
    std::lock_guard lock(lock_);
    return holder_;
}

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
    std::lock_guard lock(lock_);
    if (!holder_)
        holder_ = made;
    else
        made->prepareToBeDeleted();
    return holder_;
}

void MediaPlayerVuo::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    const std::string path = item ? item->filePath() : std::string();
    if (path.empty()) {
        KXLog("\t\terr: vuo file was nil");
        return;
    }
    Ref<FilePlayer> fp = filePlayer();
    const gfx::Size size = fp ? fp->playerSize() : gfx::Size{320, 240};
    // The composition decides what it is hosted as.
    const Ref<KXVuoComposition> comp = KXVuoComposition::initWithPath(path);
    const bool textSource = comp && comp->conformsToVuoProtocol(KXVuoProtocolTextSource);
    Ref<VuoCompHolder> holder = VuoCompHolder::initWithFile(
        std::nullopt, textSource ? VuoCompHolder::kTextSource : VuoCompHolder::kGenerator, size);
    if (holder) {
        holder->uiBuilder()->setPads(10, 10, 10, 10);
        // A text source's element switches this player's composition.
        holder->setFilePlayer(fp);
        holder->setLayerMode(fp && fp->layerMode());
        holder->useFile(path);
    }
    Ref<VuoCompHolder> old;
    {
        std::lock_guard lock(lock_);
        old = std::exchange(holder_, holder);
    }
    if (old) old->prepareToBeDeleted();
    const Value text = attributes.isDictionary() ? attributes["TXTString"] : Value();
    if (text.isString()) setFileString(text.toString());
    loadAttributesFromDictionary(attributes);
    resetFilePlayerForNewItem();
}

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
    return h->allocAndRenderFrameSized(fp ? fp->playerSize() : h->scene()->size());
}

Ref<Object> MediaPlayerVuo::objectAtKeyPath(const std::string& keyPath) {
    Ref<VuoCompHolder> h = holder();
    if (!h) return nullptr;
    if (keyPath == "filterHolder.uiBuilder") return h->uiBuilder();
    if (keyPath == "filterHolder.fileElement") return h->fileElement();
    return nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerVuo::fileAttributes() {
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("vuoLclPrestAttrib", "VuoUIBuilder", "uiBuilderVUO");
    Ref<VuoCompHolder> h = holder();
    // A panel still being made takes what is stored (it keeps a snapshot loaded meanwhile).
    if (!h || !h->uiBuilder() || (h->uiBuilder()->keys().empty() && !h->uiBuilder()->rebuildPending())) list.resize(1);
    // A text source's stepper (its unit and loop modes) sits between the presets and the panel.
    if (h && h->type() == VuoCompHolder::kTextSource && h->fileElement()) {
        auto file = FileAttributeDescriptor::attributeWithKey("TXTFileElement", "filterHolder.fileElement",
                                                              "Text String", 3, {});
        list.insert(list.begin() + 1, FileAttributeDescriptor::attributeWithKey(
                                          "txtFileElementGroup", "filterHolder.fileElement", "Player Controls", 1,
                                          {file}, FileAttributeDescriptor::ByKey));
    }
    return list;
}

Value MediaPlayerVuo::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    if (Ref<VuoCompHolder> h = holder()) {
        if (h->uiBuilder())
            if (Value panel = h->uiBuilder()->createSnapshot(); !panel.isNull()) snap.set("uiBuilder", panel);
        if (Value own = h->createSnapshot(); own.isDictionary()) snap.set("builtInUIItems", own);
    }
    return snap;
}

void MediaPlayerVuo::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    MediaPlayer::loadSnapshot(snap);
    Ref<VuoCompHolder> h = holder();
    if (!h) return;
    if (h->uiBuilder() && snap["uiBuilder"].isDictionary()) h->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
    // After the panel: a text source's choice loads its composition with the panel's values.
    if (snap["builtInUIItems"].isDictionary()) h->loadSnapshot(snap["builtInUIItems"]);
}
