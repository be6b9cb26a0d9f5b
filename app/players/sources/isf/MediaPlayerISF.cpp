#include "app/players/sources/isf/MediaPlayerISF.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerISF,
                          (SourceKindTraits{.type = SourceType::ISFGenerator, .itemTypes = {kxfiletype::ISFGenerator}}))

namespace {
constexpr const char* kPanelKey = "uiBuilderISF";
}

Ref<MediaPlayerISF> MediaPlayerISF::make() {
    Ref<MediaPlayerISF> player = makeObject<MediaPlayerISF>();
    player->finishInit();
    return player;
}

MediaPlayerISF::MediaPlayerISF() { sourceType_ = SourceType::ISFGenerator; }

void MediaPlayerISF::finishInit() {
    if (Ref<gl::Context> shared = RenderContext::sharedContext())
        holder_ = ISFHolder::initWithFile(std::nullopt, shared, {320, 240});
    if (holder_) holder_->uiBuilder()->setPads(10, 10, 10, 10);
    setUpLocalPresets("FPISF");
}

void MediaPlayerISF::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (holder_) holder_->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

bool MediaPlayerISF::hasShader() const { return loaded_.load(); }

void MediaPlayerISF::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted() || !holder_) return;
    if (item) {
        const std::string path = item->filePath();
        if (!path.empty()) {
            holder_->useFile(path, true);
            loaded_ = holder_->lastError().empty();
            loadAttributesFromDictionary(attributes);
            if (!(attributes.isDictionary() && attributes.has("playerSize")))
                if (Ref<FilePlayer> fp = filePlayer()) fp->setPlayerSize(fp->playerSize());
        }
    } else {
        KXLog("\t\terr: isf file was nil");
    }
    resetFilePlayerForNewItem();
}

void MediaPlayerISF::eject() {
    if (deleted() || !holder_) return;
    resetLocalPresets();
    loaded_ = false;
    holder_->useFile(std::nullopt);
}

void MediaPlayerISF::setPlayerSize(gfx::Size size) {
    if (deleted() || !holder_) return;
    holder_->setSize(size);
}

Ref<KXFrame> MediaPlayerISF::allocAndRenderFrame() {
    if (deleted() || !holder_ || !hasShader()) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    const gfx::Size size = fp ? fp->playerSize() : holder_->size();
    Ref<KXFrame> frame = holder_->allocAndRenderFrameSized(size);
    if (frame && frame->img()) KXBufferPool::timestampThisBuffer(frame->img());
    return frame;
}

Value MediaPlayerISF::panelSnapshotOfPlainValues(const Value& values) {
    if (!values.isDictionary() || values.has("items")) return values;
    Value items = Value::dictionary();
    for (const auto& [name, v] : values.asDictionary()) {
        if (name == "KXGridMode" || name == "KXGridSize") return values;  // a panel snapshot
        if (v.isDictionary()) return values;  // element snapshots by key: the builder converts them
        if (v.isNumber() || v.isBool())
            items.set(name, Value::dictionary({{"value", v}}));
        else if (!v.isNull())
            logWrongAttributeType(name);
    }
    return Value::dictionary({{"items", std::move(items)}});
}

void MediaPlayerISF::setValueForAttributeKey(const Value& value, const std::string& key) {
    MediaPlayer::setValueForAttributeKey(key == kPanelKey ? panelSnapshotOfPlainValues(value) : value, key);
}

Ref<Object> MediaPlayerISF::objectAtKeyPath(const std::string& keyPath) {
    if (keyPath == "filterHolder.uiBuilder" && holder_) return holder_->uiBuilder();
    return nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerISF::fileAttributes() {
    return SourcePanel::descriptors("isfLclPrestAttrib", "ISFUIBuilder", kPanelKey);
}

Value MediaPlayerISF::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    if (holder_)
        if (Value panel = holder_->uiBuilder()->createSnapshot(); !panel.isNull()) snap.set("uiBuilder", panel);
    return snap;
}

void MediaPlayerISF::loadSnapshot(const Value& snap) {
    if (deleted() || !holder_ || !snap.isDictionary()) return;
    MediaPlayer::loadSnapshot(snap);
    const Value panel = panelSnapshotOfPlainValues(snap["uiBuilder"]);
    if (panel.isDictionary()) holder_->uiBuilder()->loadSnapshot(panel);
}
