#include "app/players/sources/qc/MediaPlayerQC.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/render/services/RenderContext.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"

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

// Every layer has a composition player; only one that gets a composition pays for a holder and
// its GL context.
Ref<QCCompHolder> MediaPlayerQC::madeHolder() {
    holder_.setIfEmpty([this]() -> Ref<QCCompHolder> {
        Ref<gl::Context> shared = RenderContext::sharedContext();
        Ref<QCCompHolder> holder =
            shared ? QCCompHolder::initWithFile(std::nullopt, QCCompHolder::kSource, shared, {320, 240}) : nullptr;
        if (!holder) return nullptr;
        holder->uiBuilder()->setPads(10, 10, 10, 10);
        holder->setLayerMode(layerMode());
        holder->setUIItemDescription(uiItemDescription());
        if (Ref<FilePlayer> fp = filePlayer()) holder->setSize(fp->playerSize());
        return holder;
    });
    return holder_.get();
}

void MediaPlayerQC::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (Ref<QCCompHolder> holder = holder_.get()) holder->prepareToBeDeleted();
    MediaPlayerText::prepareToBeDeleted();
}

void MediaPlayerQC::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    if (!item || item->type() != kxfiletype::QuartzComposer) {
        // A text item leaves no composition behind it.
        if (Ref<QCCompHolder> holder = holder_.get(); composition_.exchange(false) && holder)
            holder->useFile(std::nullopt);
        MediaPlayerText::loadFile(item, attributes);
        return;
    }
    compositionLoading_ = true;
    sizeFilePlayer(attributes);
    const std::string path = item->filePath();
    Ref<QCCompHolder> holder = madeHolder();
    if (!path.empty() && holder) {
        MediaPlayerText::eject();
        holder->setType(QCCompHolder::kSource);
        holder->setFilePlayer(filePlayer());
        holder->useFile(path);
        composition_ = true;
        loadAttributesFromDictionary(attributes);
        resetFilePlayerForNewItem();
    } else if (!holder) {
        KXLog("\t\terr: no composition host for %s in %s", path.c_str(), "-[MediaPlayerQC loadFile:withAttributes:]");
    }
    compositionLoading_ = false;
}

void MediaPlayerQC::eject() {
    if (deleted()) return;
    if (!composition_.exchange(false)) {
        MediaPlayerText::eject();
        return;
    }
    resetLocalPresets();
    if (Ref<QCCompHolder> holder = holder_.get()) holder->useFile(std::nullopt);
}

void MediaPlayerQC::setPlayerSize(gfx::Size size) {
    if (deleted()) return;
    if (Ref<QCCompHolder> holder = holder_.get()) holder->setSize(size);
    MediaPlayerText::setPlayerSize(size);
}

Ref<KXFrame> MediaPlayerQC::allocAndRenderFrame() {
    if (deleted()) return nullptr;
    if (!composition_) return MediaPlayerText::allocAndRenderFrame();
    Ref<QCCompHolder> holder = holder_.get();
    if (!holder) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    Ref<KXFrame> frame = holder->allocAndRenderFrameSized(fp ? fp->playerSize() : holder->scene()->size());
    if (frame && frame->img()) KXBufferPool::timestampThisBuffer(frame->img());
    return frame;
}

void MediaPlayerQC::setLayerMode(bool flag) {
    MediaPlayerText::setLayerMode(flag);
    if (Ref<QCCompHolder> holder = holder_.get()) holder->setLayerMode(flag);
}

void MediaPlayerQC::setUIItemDescription(const std::string& description) {
    MediaPlayerText::setUIItemDescription(description);
    if (Ref<QCCompHolder> holder = holder_.get()) holder->setUIItemDescription(description);
}

Value MediaPlayerQC::valueAtKeyPath(const std::string& keyPath) {
    return composition_ ? Value() : MediaPlayerText::valueAtKeyPath(keyPath);
}

bool MediaPlayerQC::setValueAtKeyPath(const Value& value, const std::string& keyPath) {
    return composition_ ? true : MediaPlayerText::setValueAtKeyPath(value, keyPath);
}

Ref<Object> MediaPlayerQC::objectAtKeyPath(const std::string& keyPath) {
    if (!composition_) return MediaPlayerText::objectAtKeyPath(keyPath);
    if (keyPath != "filterHolder.uiBuilder") return nullptr;
    Ref<QCCompHolder> holder = holder_.get();
    return holder ? holder->uiBuilder() : nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerQC::fileAttributes() {
    if (!composition_) return MediaPlayerText::fileAttributes();
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("kKXMediaPlayerQCLocalPresetItemAttribute", "QCUIBuilder", "uiBuilderQC");
    if (Ref<QCCompHolder> holder = holder_.get(); !holder || holder->uiBuilder()->keys().empty()) list.resize(1);
    return list;
}

Value MediaPlayerQC::createSnapshot() {
    if (!composition_) return MediaPlayerText::createSnapshot();
    Value snap = MediaPlayer::createSnapshot();
    if (Ref<QCCompHolder> holder = holder_.get()) {
        if (Value panel = holder->uiBuilder()->createSnapshot(); !panel.isNull()) snap.set("uiBuilder", panel);
        if (Value own = holder->createSnapshot(); own.isDictionary()) snap.set("builtInUIItems", own);
    }
    return snap;
}

void MediaPlayerQC::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (!composition_) {
        MediaPlayerText::loadSnapshot(snap);
        return;
    }
    MediaPlayer::loadSnapshot(snap);
    Ref<QCCompHolder> holder = holder_.get();
    if (!holder) return;
    if (snap["uiBuilder"].isDictionary()) holder->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
    if (snap["builtInUIItems"].isDictionary()) holder->loadSnapshot(snap["builtInUIItems"]);
}
