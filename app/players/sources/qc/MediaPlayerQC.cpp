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

void MediaPlayerQC::finishInit() {
    MediaPlayerText::finishInit();
    if (Ref<gl::Context> shared = RenderContext::sharedContext())
        holder_ = QCCompHolder::initWithFile(std::nullopt, QCCompHolder::kSource, shared, {320, 240});
    if (holder_) holder_->uiBuilder()->setPads(10, 10, 10, 10);
}

void MediaPlayerQC::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (holder_) holder_->prepareToBeDeleted();
    MediaPlayerText::prepareToBeDeleted();
}

void MediaPlayerQC::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    if (!item || item->type() != kxfiletype::QuartzComposer) {
        // A text item leaves no composition behind it.
        if (composition_.exchange(false) && holder_) holder_->useFile(std::nullopt);
        MediaPlayerText::loadFile(item, attributes);
        return;
    }
    compositionLoading_ = true;
    sizeFilePlayer(attributes);
    const std::string path = item->filePath();
    if (!path.empty() && holder_) {
        MediaPlayerText::eject();
        holder_->setType(QCCompHolder::kSource);
        holder_->setFilePlayer(filePlayer());
        holder_->useFile(path);
        composition_ = true;
        loadAttributesFromDictionary(attributes);
        resetFilePlayerForNewItem();
    } else if (!holder_) {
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
    if (holder_) holder_->useFile(std::nullopt);
}

void MediaPlayerQC::setPlayerSize(gfx::Size size) {
    if (deleted()) return;
    if (holder_) holder_->setSize(size);
    MediaPlayerText::setPlayerSize(size);
}

Ref<KXFrame> MediaPlayerQC::allocAndRenderFrame() {
    if (deleted()) return nullptr;
    if (!composition_) return MediaPlayerText::allocAndRenderFrame();
    if (!holder_) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    Ref<KXFrame> frame = holder_->allocAndRenderFrameSized(fp ? fp->playerSize() : holder_->scene()->size());
    if (frame && frame->img()) KXBufferPool::timestampThisBuffer(frame->img());
    return frame;
}

void MediaPlayerQC::setLayerMode(bool flag) {
    MediaPlayerText::setLayerMode(flag);
    if (holder_) holder_->setLayerMode(flag);
}

void MediaPlayerQC::setUIItemDescription(const std::string& description) {
    MediaPlayerText::setUIItemDescription(description);
    if (holder_) holder_->setUIItemDescription(description);
}

Value MediaPlayerQC::valueAtKeyPath(const std::string& keyPath) {
    return composition_ ? Value() : MediaPlayerText::valueAtKeyPath(keyPath);
}

bool MediaPlayerQC::setValueAtKeyPath(const Value& value, const std::string& keyPath) {
    return composition_ ? true : MediaPlayerText::setValueAtKeyPath(value, keyPath);
}

Ref<Object> MediaPlayerQC::objectAtKeyPath(const std::string& keyPath) {
    if (!composition_) return MediaPlayerText::objectAtKeyPath(keyPath);
    if (keyPath == "filterHolder.uiBuilder" && holder_) return holder_->uiBuilder();
    return nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerQC::fileAttributes() {
    if (!composition_) return MediaPlayerText::fileAttributes();
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("kKXMediaPlayerQCLocalPresetItemAttribute", "QCUIBuilder", "uiBuilderQC");
    if (!holder_ || holder_->uiBuilder()->keys().empty()) list.resize(1);
    return list;
}

Value MediaPlayerQC::createSnapshot() {
    if (!composition_) return MediaPlayerText::createSnapshot();
    Value snap = MediaPlayer::createSnapshot();
    if (holder_) {
        if (Value panel = holder_->uiBuilder()->createSnapshot(); !panel.isNull()) snap.set("uiBuilder", panel);
        if (Value own = holder_->createSnapshot(); own.isDictionary()) snap.set("builtInUIItems", own);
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
    if (!holder_) return;
    if (snap["uiBuilder"].isDictionary()) holder_->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
    if (snap["builtInUIItems"].isDictionary()) holder_->loadSnapshot(snap["builtInUIItems"]);
}
