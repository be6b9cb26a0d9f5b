/*
 * Plays a registered image filter as a source: loading looks the filter up by the item's path, and
 * each render pass runs it into a new frame at the file player's size. The filter holder is shared
 * by loading, snapshots and rendering. It is made late, by loadFile or by a snapshot that carries
 * a panel, and the other methods take their own reference to it and cope with there being none.
 * Ejecting clears the filter but keeps the holder for the next load.
 */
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

void MediaPlayerCI::finishInit() { setUpLocalPresets("FPCI"); }

// Every layer has a filter player; only one that gets a filter pays for a holder and its GL context.
Ref<CIFilterHolder> MediaPlayerCI::madeHolder() {
    holder_.setIfEmpty([this]() -> Ref<CIFilterHolder> {
        Ref<gl::Context> shared = RenderContext::sharedContext();
        // 320 by 240 is only a starting size: with a file player at hand the holder gets that
        // player's size two lines below.
        Ref<CIFilterHolder> holder = shared ? CIFilterHolder::initWithCIFilter(nullptr, shared, {320, 240}) : nullptr;
        if (!holder) return nullptr;
        if (Ref<FilePlayer> fp = filePlayer()) holder->setSize(fp->playerSize());
        return holder;
    });
    return holder_.get();
}

void MediaPlayerCI::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // A holder is torn down only if one was made; asking madeHolder() here would create one just
    // to delete it.
    if (Ref<CIFilterHolder> holder = holder_.get()) holder->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

void MediaPlayerCI::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    Ref<CIFilterHolder> holder = madeHolder();
    if (!holder) return;
    if (item) {
        const std::string name = item->filePath();
        Ref<CIFilter> filter = name.empty() ? nullptr : CIFilter::filterWithName(name);
        if (filter) {
            // The filter goes in before the attributes are loaded, because the stored panel values
            // belong to a panel built from this filter's inputs.
            holder->setFilter(filter);
            loadAttributesFromDictionary(attributes);
            // Attributes without a "playerSize", or that are no dictionary, leave the size as it
            // was, and the file player is given its present size again.
            if (!(attributes.isDictionary() && attributes.has("playerSize")))
                if (Ref<FilePlayer> fp = filePlayer()) fp->setPlayerSize(fp->playerSize());
        } else if (!name.empty()) {
            KXLog("\t\terr: no image filter named %s", name.c_str());
        }
    } else {
        KXLog("\t\terr: ci file was nil");
    }
    // Reached for a nil item and an unknown filter name too; only a deleted player or a missing
    // holder returns before it.
    resetFilePlayerForNewItem();
}

void MediaPlayerCI::eject() {
    Ref<CIFilterHolder> holder = holder_.get();
    if (deleted() || !holder) return;
    resetLocalPresets();
    holder->setFilter(nullptr);
}

void MediaPlayerCI::setPlayerSize(gfx::Size size) {
    Ref<CIFilterHolder> holder = holder_.get();
    if (deleted() || !holder) return;
    holder->setSize(size);
}

Ref<KXFrame> MediaPlayerCI::allocAndRenderFrame() {
    Ref<CIFilterHolder> holder = holder_.get();
    if (deleted() || !holder || !bufferPool_) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    // Without a file player the holder's own size decides how large the depth buffer, and with it
    // the output, becomes.
    const gfx::Size size = fp ? fp->playerSize() : holder->size();
    Ref<KXFrame> frame = KXFrame::make();
    Ref<KXBuffer> fbo = bufferPool_->allocFBO();
    Ref<KXBuffer> depth = bufferPool_->allocDepthSized(size);
    // A frame needs both buffers; if either allocation fails the pass gives no frame at all.
    if (!fbo || !depth) {
        KXLog("\t\tERR: BAIL %s", "-[MediaPlayerCI allocAndRenderFrame]");
        return nullptr;
    }
    frame->setFbo(fbo);
    frame->setDepth(depth);
    // The output takes the depth buffer's size; a filter that gives no picture leaves img empty.
    holder->applyFilterToFrame(*frame);
    return frame;
}

Ref<Object> MediaPlayerCI::objectAtKeyPath(const std::string& keyPath) {
    if (keyPath != "filterHolder.uiBuilder") return nullptr;
    Ref<CIFilterHolder> holder = holder_.get();
    return holder ? holder->uiBuilder() : nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerCI::fileAttributes() {
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("kKXMediaPlayerCILocalPresetItemAttribute", "CIUIBuilder", "uiBuilderCI");
    // Cutting the list to one entry drops the panel's descriptor while there is no filter to build
    // a panel from.
    if (Ref<CIFilterHolder> holder = holder_.get(); !holder || !holder->filter()) list.resize(1);
    return list;
}

Value MediaPlayerCI::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    if (Ref<CIFilterHolder> holder = holder_.get())
        if (Value panel = holder->uiBuilder()->createSnapshot(); !panel.isNull())
            snap.set("uiBuilder", std::move(panel));
    return snap;
}

void MediaPlayerCI::loadSnapshot(const Value& snap) {
    // The base state is restored even when no holder can be had; only the panel part is then left
    // out. A snapshot without a stored panel makes no holder and leaves an existing panel alone.
    if (deleted() || !snap.isDictionary()) return;
    // A stored panel means a filter was played: its holder is made for it.
    Ref<CIFilterHolder> holder = snap["uiBuilder"].isDictionary() ? madeHolder() : holder_.get();
    MediaPlayer::loadSnapshot(snap);
    if (!holder) return;
    if (snap["uiBuilder"].isDictionary()) holder->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
}
