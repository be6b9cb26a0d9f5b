/*
 * Runs an FFGL source plug-in and returns its picture in a new frame each pass. The parameter
 * values sent to the plug-in are also kept by name, so that they can be read by the panel, stored
 * in snapshots and sent again after a size change. A load sets the path, forgets the previous
 * values and then applies the item's attributes. One lock guards the kept values and the loaded
 * flag, and a pass gives nothing while that flag is false.
 */
#include "app/players/sources/ffgl/MediaPlayerFF.h"

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerFF,
                          (SourceKindTraits{.type = SourceType::FFGLSource, .itemTypes = {kxfiletype::FFGLSource}}))

Ref<MediaPlayerFF> MediaPlayerFF::make() {
    Ref<MediaPlayerFF> player = makeObject<MediaPlayerFF>();
    player->finishInit();
    return player;
}

MediaPlayerFF::MediaPlayerFF() { sourceType_ = SourceType::FFGLSource; }

void MediaPlayerFF::finishInit() {
    plugin_ = FFGLPluginUniversal::make();
    // The player owns the panel, so callbacks with a strong reference would keep both alive for
    // good. Once the player is gone, reading gives an empty dictionary and writing does nothing.
    WeakRef<MediaPlayerFF> weak = weakSelf<MediaPlayerFF>();
    panel_ = SourcePanel::make(
        [weak] {
            Ref<MediaPlayerFF> player = weak.lock();
            return player ? player->parameterValues() : Value::dictionary();
        },
        [weak](const Value& values) {
            if (Ref<MediaPlayerFF> player = weak.lock()) player->setParameterValues(values);
        });
    setUpLocalPresets("FPFF");
}

void MediaPlayerFF::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (plugin_) plugin_->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

void MediaPlayerFF::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted() || !plugin_) return;
    if (item) {
        const std::string path = item->filePath();
        if (!path.empty()) {
            plugin_->loadFileAtPath(path, 1);
            {
                std::lock_guard lock(lock_);
                // Success is read back from the plug-in: the file counts as loaded only if the
                // plug-in now reports the path it was asked for.
                loaded_ = plugin_->path() == path;
                // Values of the previous file must go before the attributes are applied, or the
                // next size change would send them to the new plug-in.
                values_ = Value::dictionary();
            }
            loadAttributesFromDictionary(attributes);
            if (!(attributes.isDictionary() && attributes.has("playerSize")))
                if (Ref<FilePlayer> fp = filePlayer()) fp->setPlayerSize(fp->playerSize());
        }
    } else {
        KXLog("\t\terr: ffgl file was nil");
    }
    resetFilePlayerForNewItem();
}

void MediaPlayerFF::eject() {
    if (deleted()) return;
    resetLocalPresets();
    std::lock_guard lock(lock_);
    // The plug-in and the kept values stay as they are; clearing this flag is what ends the
    // picture.
    loaded_ = false;
}

void MediaPlayerFF::setPlayerSize(gfx::Size size) {
    // An unchanged size returns here, which spares the plug-in a restart.
    if (deleted() || !plugin_ || plugin_->size() == size) return;
    // A new size starts the plug-in afresh: its parameters go back in.
    plugin_->setSize(size);
    // The values are fetched under the lock, which is free again before the plug-in is called.
    const Value values = parameterValues();
    for (const auto& [key, value] : values.asDictionary()) plugin_->setVal(value, key);
}

Ref<KXFrame> MediaPlayerFF::allocAndRenderFrame() {
    if (deleted() || !plugin_ || !bufferPool_) return nullptr;
    {
        // The lock covers the flag only, so parameters can still be set while the plug-in renders.
        std::lock_guard lock(lock_);
        if (!loaded_) return nullptr;
    }
    const gfx::Size size = plugin_->size();
    Ref<KXBuffer> fbo = bufferPool_->allocFBO();
    Ref<KXBuffer> depth = bufferPool_->allocDepthSized(size);
    if (!fbo || !depth) {
        KXLog("\t\tERR: BAIL %s", "-[MediaPlayerFF allocAndRenderFrame]");
        return nullptr;
    }
    Ref<KXFrame> frame = KXFrame::make();
    frame->setFbo(fbo);
    frame->setDepth(depth);
    // If the plug-in gives no picture, the frame is still returned, with its buffers but no image.
    if (Ref<KXBuffer> img = plugin_->allocAndRenderABuffer()) frame->setImg(img);
    return frame;
}

Value MediaPlayerFF::parameterValues() const {
    std::lock_guard lock(lock_);
    return values_;
}

void MediaPlayerFF::setParameterValues(const Value& values) {
    if (!plugin_ || !values.isDictionary()) return;
    for (const auto& [key, value] : values.asDictionary()) {
        // One bad entry does not stop the rest: of a number, an array and a string, the array is
        // logged and skipped, and the other two are sent and kept.
        if (!value.isNumber() && !value.isString()) {
            logWrongAttributeType(key);
            continue;
        }
        plugin_->setVal(value, key);
        // Taken anew for each entry, after the plug-in call, so the lock is never held across
        // setVal.
        std::lock_guard lock(lock_);
        values_.set(key, value);
    }
}

Ref<Object> MediaPlayerFF::objectAtKeyPath(const std::string& keyPath) {
    return keyPath == "filterHolder.uiBuilder" ? panel_ : nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerFF::fileAttributes() {
    return SourcePanel::descriptors("kKXMediaPlayerFFLocalPresetItemAttribute", "FFUIBuilder", "uiBuilderFF");
}

Value MediaPlayerFF::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    snap.set("uiBuilder", parameterValues());
    return snap;
}

void MediaPlayerFF::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    MediaPlayer::loadSnapshot(snap);
    // A snapshot without a "uiBuilder" dictionary changes no parameter, as setParameterValues
    // ignores anything else.
    setParameterValues(snap["uiBuilder"]);
}
