#include "app/players/sources/isf/MediaPlayerISF.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerISF,
                          (SourceKindTraits{.type = SourceType::ISFGenerator, .itemTypes = {kxfiletype::ISFGenerator}}))

namespace {

bool isValueInput(int32_t type) {
    return type == ISFGLScene::kBool || type == ISFGLScene::kLong || type == ISFGLScene::kFloat ||
           type == ISFGLScene::kEvent;
}

}  // namespace

Ref<MediaPlayerISF> MediaPlayerISF::make() {
    Ref<MediaPlayerISF> player = makeObject<MediaPlayerISF>();
    player->finishInit();
    return player;
}

MediaPlayerISF::MediaPlayerISF() { sourceType_ = SourceType::ISFGenerator; }

void MediaPlayerISF::finishInit() {
    if (Ref<gl::Context> shared = RenderContext::sharedContext())
        scene_ = ISFGLScene::initWithSharedContext(shared, GLScene::defaultPixelFormat(), {320, 240});
    WeakRef<MediaPlayerISF> weak = weakSelf<MediaPlayerISF>();
    panel_ = SourcePanel::make(
        [weak] {
            Ref<MediaPlayerISF> player = weak.lock();
            return player ? player->inputValues() : Value::dictionary();
        },
        [weak](const Value& values) {
            if (Ref<MediaPlayerISF> player = weak.lock()) player->setInputValues(values);
        });
}

void MediaPlayerISF::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (scene_) scene_->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

bool MediaPlayerISF::hasShader() const {
    std::lock_guard lock(lock_);
    return loaded_;
}

void MediaPlayerISF::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted() || !scene_) return;
    if (item) {
        const std::string path = item->filePath();
        if (!path.empty()) {
            const bool ok = scene_->useFile(path);
            {
                std::lock_guard lock(lock_);
                loaded_ = ok;
            }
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
    if (deleted()) return;
    std::lock_guard lock(lock_);
    loaded_ = false;
}

void MediaPlayerISF::setPlayerSize(gfx::Size size) {
    if (deleted() || !scene_) return;
    scene_->setSize(size);
}

Ref<KXFrame> MediaPlayerISF::allocAndRenderFrame() {
    if (deleted() || !scene_ || !hasShader() || !bufferPool_) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    const gfx::Size size = fp ? fp->playerSize() : gfx::Size{320, 240};
    Ref<KXFrame> frame = KXFrame::make();
    frame->setFbo(bufferPool_->allocFBO());
    frame->setDepth(bufferPool_->allocDepthSized(size));
    Ref<KXBuffer> img = bufferPool_->allocBGRTexSized(size);
    if (img && scene_->renderToBuffer(img, size)) {
        KXBufferPool::timestampThisBuffer(img);
        frame->setImg(img);
    }
    return frame;
}

Value MediaPlayerISF::inputValues() const {
    Value values = Value::dictionary();
    if (!scene_) return values;
    for (const ISFGLScene::Input& input : scene_->inputs()) {
        if (!isValueInput(input.attribType)) continue;
        if (input.attribType == ISFGLScene::kBool)
            values.set(input.attribName, Value(input.value != 0));
        else
            values.set(input.attribName, Value(input.value));
    }
    return values;
}

void MediaPlayerISF::setInputValues(const Value& values) {
    if (!scene_ || !values.isDictionary()) return;
    for (const ISFGLScene::Input& input : scene_->inputs()) {
        if (!isValueInput(input.attribType)) continue;
        const Value& v = values[input.attribName];
        if (v.isNumber())
            scene_->setNSObjectValForInputKey(v, input.attribName);
        else if (!v.isNull())
            logWrongAttributeType(input.attribName);
    }
}

Ref<Object> MediaPlayerISF::objectAtKeyPath(const std::string& keyPath) {
    return keyPath == "filterHolder.uiBuilder" ? panel_ : nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerISF::fileAttributes() {
    return SourcePanel::descriptors("isfLclPrestAttrib", "ISFUIBuilder", "uiBuilderISF");
}

Value MediaPlayerISF::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    snap.set("uiBuilder", inputValues());
    return snap;
}

void MediaPlayerISF::loadSnapshot(const Value& snap) {
    if (snap.isDictionary()) setInputValues(snap["uiBuilder"]);
}
