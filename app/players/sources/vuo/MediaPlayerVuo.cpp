#include "app/players/sources/vuo/MediaPlayerVuo.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerVuo,
                          (SourceKindTraits{.type = SourceType::VuoGenerator, .itemTypes = {kxfiletype::VuoGenerator}}))

Ref<MediaPlayerVuo> MediaPlayerVuo::make() { return makeObject<MediaPlayerVuo>(); }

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
    if (holder) holder->useFile(path);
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
