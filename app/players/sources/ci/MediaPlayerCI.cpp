#include "app/players/sources/ci/MediaPlayerCI.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerCI,
                          (SourceKindTraits{.type = SourceType::CIGenerator, .itemTypes = {kxfiletype::CIGenerator}}))

Ref<MediaPlayerCI> MediaPlayerCI::make() {
    Ref<MediaPlayerCI> player = makeObject<MediaPlayerCI>();
    player->finishInit();
    return player;
}

MediaPlayerCI::MediaPlayerCI() { sourceType_ = SourceType::CIGenerator; }

void MediaPlayerCI::finishInit() {
    if (Ref<gl::Context> shared = RenderContext::sharedContext())
        holder_ = CIFilterHolder::initWithCIFilter(nullptr, shared, {320, 240});
    setUpLocalPresets("FPCI");
}

void MediaPlayerCI::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (holder_) holder_->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

void MediaPlayerCI::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted() || !holder_) return;
    if (item) {
        const std::string name = item->filePath();
        Ref<CIFilter> filter = name.empty() ? nullptr : CIFilter::filterWithName(name);
        if (filter) {
            holder_->setFilter(filter);
            loadAttributesFromDictionary(attributes);
            if (!(attributes.isDictionary() && attributes.has("playerSize")))
                if (Ref<FilePlayer> fp = filePlayer()) fp->setPlayerSize(fp->playerSize());
        } else if (!name.empty()) {
            KXLog("\t\terr: no image filter named %s", name.c_str());
        }
    } else {
        KXLog("\t\terr: ci file was nil");
    }
    resetFilePlayerForNewItem();
}

void MediaPlayerCI::eject() {
    if (deleted() || !holder_) return;
    resetLocalPresets();
    holder_->setFilter(nullptr);
}

void MediaPlayerCI::setPlayerSize(gfx::Size size) {
    if (deleted() || !holder_) return;
    holder_->setSize(size);
}

Ref<KXFrame> MediaPlayerCI::allocAndRenderFrame() {
    if (deleted() || !holder_ || !bufferPool_) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    const gfx::Size size = fp ? fp->playerSize() : holder_->size();
    Ref<KXFrame> frame = KXFrame::make();
    Ref<KXBuffer> fbo = bufferPool_->allocFBO();
    Ref<KXBuffer> depth = bufferPool_->allocDepthSized(size);
    if (!fbo || !depth) {
        KXLog("\t\tERR: BAIL %s", "-[MediaPlayerCI allocAndRenderFrame]");
        return nullptr;
    }
    frame->setFbo(fbo);
    frame->setDepth(depth);
    // The output takes the depth buffer's size; a filter that gives no picture leaves img empty.
    holder_->applyFilterToFrame(*frame);
    return frame;
}

Ref<Object> MediaPlayerCI::objectAtKeyPath(const std::string& keyPath) {
    if (keyPath == "filterHolder.uiBuilder" && holder_) return holder_->uiBuilder();
    return nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerCI::fileAttributes() {
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("kKXMediaPlayerCILocalPresetItemAttribute", "CIUIBuilder", "uiBuilderCI");
    if (!holder_ || !holder_->filter()) list.resize(1);
    return list;
}

Value MediaPlayerCI::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    if (holder_)
        if (Value panel = holder_->uiBuilder()->createSnapshot(); !panel.isNull()) snap.set("uiBuilder", panel);
    return snap;
}

void MediaPlayerCI::loadSnapshot(const Value& snap) {
    if (deleted() || !holder_ || !snap.isDictionary()) return;
    MediaPlayer::loadSnapshot(snap);
    if (snap["uiBuilder"].isDictionary()) holder_->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
}
