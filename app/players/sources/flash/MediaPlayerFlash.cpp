/*
 * Plays a Flash file as a media source by passing the work to a FlashHolder and wrapping the
 * buffers it renders into frames. The holder is created once, with no file, and stays for the
 * player's life; loadFile and eject only change the file it shows. Its parameter values travel as
 * one dictionary, which item attributes, snapshots and the presets' panel object share. finishInit
 * has to run before anything else, as it creates both the holder and the panel.
 */
#include "app/players/sources/flash/MediaPlayerFlash.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerFlash,
                          (SourceKindTraits{.type = SourceType::Flash, .itemTypes = {kxfiletype::Flash}}))

Ref<MediaPlayerFlash> MediaPlayerFlash::make() {
    // Set up in a second step, once the object is fully constructed and owned by a Ref.
    Ref<MediaPlayerFlash> player = makeObject<MediaPlayerFlash>();
    player->finishInit();
    return player;
}

MediaPlayerFlash::MediaPlayerFlash() { sourceType_ = SourceType::Flash; }

void MediaPlayerFlash::finishInit() {
    flashHolder_ = FlashHolder::initWithFile(std::string(), RenderContext::sharedContext(), {320, 240});
    Ref<FlashHolder> holder = flashHolder_;
    WeakRef<FlashHolder> weak = holder;
    // The panel reaches the holder through a weak reference, so it doesn't keep it alive. Once the
    // holder is gone, reading gives an empty dictionary and writing does nothing.
    panel_ = SourcePanel::make(
        [weak] {
            Ref<FlashHolder> h = weak.lock();
            return h ? h->panelValues() : Value::dictionary();
        },
        [weak](const Value& values) {
            if (Ref<FlashHolder> h = weak.lock()) h->loadPanelValues(values);
        });
    // The key path has to match the one objectAtKeyPath compares with, or the lookup yields
    // nullptr instead of panel_.
    setUpLocalPresets("FPFl", "flashHolder.uiBuilder");
}

// flashHolder_ is shut down but not cleared, which is why loadFile, eject, setPlayerSize and
// allocAndRenderFrame test deleted() as well as the pointer.
void MediaPlayerFlash::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (flashHolder_) flashHolder_->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

void MediaPlayerFlash::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted() || !flashHolder_) return;
    if (!(attributes.isDictionary() && attributes.has("playerSize")))
        if (Ref<FilePlayer> fp = filePlayer()) fp->setPlayerSize(fp->playerSize());
    const std::string path = item ? item->filePath() : std::string();
    // An item without a path leaves the present file in place; only eject clears it.
    if (path.empty()) return;
    // The file goes first, so that the stored panel values in the attributes are meant for it and
    // not for its predecessor.
    flashHolder_->useFile(path);
    loadAttributesFromDictionary(attributes);
    resetFilePlayerForNewItem();
}

void MediaPlayerFlash::eject() {
    if (deleted() || !flashHolder_) return;
    resetLocalPresets();
    flashHolder_->useFile(std::string());
}

void MediaPlayerFlash::setPlayerSize(gfx::Size size) {
    if (deleted() || !flashHolder_) return;
    flashHolder_->setSize(size);
}

Ref<KXFrame> MediaPlayerFlash::allocAndRenderFrame() {
    if (deleted() || !flashHolder_) return nullptr;
    Ref<KXBuffer> buffer = flashHolder_->allocAndRenderBuffer();
    if (!buffer) return nullptr;
    // Without a pool both stay null and take the same failure path as a failed allocation, so a
    // returned frame has image, fbo and depth together.
    Ref<KXBuffer> fbo = bufferPool_ ? bufferPool_->allocFBO() : nullptr;
    Ref<KXBuffer> depth = bufferPool_ ? bufferPool_->allocDepthSized(buffer->size()) : nullptr;
    if (!fbo || !depth) {
        KXLog("\t\terr: couldn't make fbo or depth, %s", "-[MediaPlayerFlash allocAndRenderFrame]");
        return nullptr;
    }
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(buffer);
    frame->setFbo(fbo);
    frame->setDepth(depth);
    return frame;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerFlash::fileAttributes() {
    // No attribute is offered until the holder has controls, so the answer can change after a file
    // has loaded.
    if (!flashHolder_ || flashHolder_->controls().empty()) return {};
    Ref<FileAttributeDescriptor> panel =
        FileAttributeDescriptor::attributeWithKey("uiBuilderQC", "flashHolder.uiBuilder", "Source Controls", 3, {});
    return {FileAttributeDescriptor::attributeWithKey("FlashUIBuilder", "flashHolder.uiBuilder", "Source Controls", 1,
                                                      {panel}, 9)};
}

void MediaPlayerFlash::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (key.empty() || key == "TXTStyleControl") return;
    // The stored panel values come with the load, before the renderer has listed the file's
    // parameters (and so before the panel's attribute exists): the holder keeps them until it
    // has built its panel.
    if (key == "uiBuilderQC" && flashHolder_) {
        // A value of the wrong type is logged and still ends here; the base class doesn't get this
        // key while there is a holder.
        if (value.isDictionary())
            flashHolder_->loadPanelValues(value);
        else
            logWrongAttributeType(key);
        return;
    }
    MediaPlayer::setValueForAttributeKey(value, key);
}

void MediaPlayerFlash::setLayerMode(bool flag) {
    MediaPlayer::setLayerMode(flag);
    if (flashHolder_) flashHolder_->setLayerMode(flag);
}

Ref<Object> MediaPlayerFlash::objectAtKeyPath(const std::string& keyPath) {
    return keyPath == "flashHolder.uiBuilder" ? panel_ : nullptr;
}

Value MediaPlayerFlash::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    if (flashHolder_) snap.set("uiBuilder", flashHolder_->panelValues());
    return snap;
}

void MediaPlayerFlash::loadSnapshot(const Value& snap) {
    MediaPlayer::loadSnapshot(snap);
    // A snapshot without a panel dictionary leaves the holder's present values as they are.
    if (flashHolder_ && snap.isDictionary() && snap["uiBuilder"].isDictionary())
        flashHolder_->loadPanelValues(snap["uiBuilder"]);
}
